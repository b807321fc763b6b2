// The quality check wired to files: the inputs it takes from a conversion's
// context, and the check of an existing RINEX observation file with its
// navigation companions ("morvex qc").
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "conversion/convert.h"
#include "conversion/qc.h"
#include "core/epoch_observer.h"
#include "gnss/navset.h"

namespace morvex::core {
class CStation;
class CStaPos;
}  // namespace morvex::core

namespace morvex::conversion {

// What the check needs of a context whose ephemerides, position and epochs
// are known; `nav` (built from the context, BuildNavSet) must outlive the check.
QcInputs QcInputsOf(const core::CStation& station, const gnss::NavSet& nav);

// The check of a conversion's observation file while it is written: it sees
// the epochs written and adds its report files to the file's output set.
// Built once the context's ephemerides and position are known. Observe is
// called in file order, from one thread at a time (the observation writer
// shows it the epochs on a thread of its own while it formats them); Files
// on the conversion's thread once the writer has shown it the last.
class ConversionQualityCheck : public core::EpochObserver {
 public:
  ConversionQualityCheck(const core::CStaPos& station, const QcOptions& options = {});
  ~ConversionQualityCheck() override;
  void Observe(const core::Obs_Epoch& epoch, std::span<const core::ObsEntry> entries) override;
  std::vector<std::pair<std::filesystem::path, std::string>> Files(
      const std::filesystem::path& observation) override;
  // The report, once Files has been called; null before.
  std::shared_ptr<const QcReport> report() const { return m_report; }

 private:
  gnss::NavSet m_nav;
  std::unique_ptr<QualityCheck> m_check;
  std::shared_ptr<const QcReport> m_report;
  std::exception_ptr m_error;  // what the check threw; it then sees no more epochs
};

struct QcFileResult {
  ConversionStatus status = ConversionStatus::kFinished;
  std::string message;               // why it was not checked; empty when it was
  std::vector<std::string> outputs;  // report files written
  QcReport report;
};

// Reads a RINEX observation file (2.x or 3.x) and its navigation companions
// (rinex/reader.h) and writes its report as BASE.qc.json and BASE.qc.html
// into `outputDir` (empty: beside the input).
QcFileResult CheckRinexFile(const std::filesystem::path& input,
                            const std::filesystem::path& outputDir, const QcOptions& options = {},
                            const core::CancelToken* cancel = nullptr);

}  // namespace morvex::conversion
