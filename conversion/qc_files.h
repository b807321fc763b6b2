// The quality check wired to files: the inputs it takes from a conversion's
// context, and the check of an existing RINEX observation file with its
// navigation companions ("morvex qc").
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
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
// Built once the context's ephemerides and position are known. Observe and
// Files are called on the conversion's thread; the epochs are copied in
// batches to a thread of the check's own, so that the writer does not wait
// for the check.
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
  struct Batch {
    std::vector<core::Obs_Epoch> epochs;
    std::vector<std::size_t> starts;  // first entry of each epoch
    core::ObsEntries entries;
  };
  void Hand(bool last);
  void Check();

  gnss::NavSet m_nav;
  std::unique_ptr<QualityCheck> m_check;
  std::shared_ptr<const QcReport> m_report;
  Batch m_filling;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Batch> m_queue;  // waiting for the check's thread, oldest first
  std::vector<Batch> m_free;  // checked, kept with their memory for reuse
  bool m_done = false;        // no batch follows those queued
  std::exception_ptr m_error;
  std::thread m_thread;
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
