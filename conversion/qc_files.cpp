/*
 * Builds the check's inputs from a station context and runs the check in two ways. During a
 * conversion, ConversionQualityCheck takes each written epoch and later turns the finished report
 * into file texts beside the observation file. For an existing RINEX file, CheckRinexFile reads
 * the file, reads its epochs once more with the check's own reader, feeds each epoch to a
 * QualityCheck, then writes the JSON and HTML reports. The NavSet built from the station must
 * outlive the check, because the inputs keep only its address.
 */
#include "conversion/qc_files.h"

#include "conversion/approx_position.h"
#include "conversion/qc_report.h"
#include "conversion/qc_rinex.h"
#include "core/files.h"
#include "core/path_text.h"
#include "core/station.h"
#include "rinex/reader/reader.h"

namespace morvex::conversion {

QcInputs QcInputsOf(const core::CStation& station, const gnss::NavSet& nav) {
  QcInputs inputs;
  inputs.fileName = core::PathToUtf8(station.m_inputPath.filename());
  inputs.nav = &nav;
  const bool fromRinex = station.m_format == core::FORMAT_RINEX;
  inputs.readFromRinex = fromRinex;
  // Files read from RINEX take the position their header states; other inputs take the station's
  // approximate position as their header position.
  const double* header = fromRinex ? station.m_hdrApproxPos : station.m_approxPos;
  // Elevations from the header's position, else from the one computed.
  for (int k = 0; k < 3; ++k) {
    inputs.headerPosition[k] = header[k];
    // The fallback is per coordinate: a coordinate left at zero in the header is taken from the
    // station's approximate position.
    inputs.position[k] = header[k] != 0 ? header[k] : station.m_approxPos[k];
  }
  // Slots count from 1 and are stored at slot - 1, so every entry up to GLONASS_SLOT_COUNT
  // replaces the -128 the constructor put there.
  for (int slot = 1; slot <= core::GLONASS_SLOT_COUNT; ++slot) {
    inputs.glonassChannel[static_cast<std::size_t>(slot - 1)] = core::GlonassChannel(station, slot);
  }
  return inputs;
}

ConversionQualityCheck::ConversionQualityCheck(const core::CStaPos& station,
                                               const QcOptions& options) {
  // m_nav is a member declared before m_check, so the NavSet whose address the inputs keep is
  // destroyed only after the check.
  BuildNavSet(station, &m_nav);
  QcInputs inputs = QcInputsOf(station, m_nav);
  inputs.interval_s = 0;  // the epochs written tell it, decimated or not
  m_check = std::make_unique<QualityCheck>(inputs, options);
}

ConversionQualityCheck::~ConversionQualityCheck() = default;

void ConversionQualityCheck::Observe(const core::Obs_Epoch& epoch,
                                     std::span<const core::ObsEntry> entries) {
  // What the check throws (out of memory) fails the file when its report is
  // asked for; the conversion itself goes on.
  if (m_error) return;
  try {
    m_check->Observe(epoch, entries);
  } catch (...) {
    // Kept for Files to rethrow; from here on every later epoch is dropped by the test above.
    m_error = std::current_exception();
  }
}

std::vector<std::pair<std::filesystem::path, std::string>> ConversionQualityCheck::Files(
    const std::filesystem::path& observation) {
  // A check that failed gives no report: Finish is not called and the caller sees the original
  // exception.
  if (m_error) std::rethrow_exception(m_error);
  auto report = std::make_shared<QcReport>(m_check->Finish());
  // The name from QcInputsOf is the conversion's input; the report names the observation file
  // actually written.
  report->fileName = core::PathToUtf8(observation.filename());
  m_report = report;
  return QcFileTexts(*report, QcBasePath(observation.parent_path(), observation));
}

QcFileResult CheckRinexFile(const std::filesystem::path& input,
                            const std::filesystem::path& outputDir, const QcOptions& options,
                            const core::CancelToken* cancel) {
  QcFileResult result;
  const std::string reason = core::NotRegularFileReason(input);
  if (!reason.empty()) {
    result.status = ConversionStatus::kRefused;
    result.message = reason;
    return result;
  }
  core::CStaPos station;
  core::FileRun run;
  run.m_cancel = cancel;
  station.m_format = core::FORMAT_RINEX;
  const rinex::RinexInputOutcome outcome = rinex::ReadRinexInput(input, station, run);
  const std::string name = core::PathToUtf8(input);
  // Cancellation is tested before the outcome, so a read cut short is reported as cancelled rather
  // than refused or failed.
  if (core::CancelRequested(run)) {
    result.status = ConversionStatus::kCancelled;
    result.message = "Cancelled";
    return result;
  }
  if (!outcome.refused.ok()) {
    result.status = ConversionStatus::kRefused;
    result.message = outcome.refused.message();
    return result;
  }
  if (!run.m_ioStatus.ok()) {
    result.status = ConversionStatus::kFailed;
    result.message = run.m_ioStatus.message();
    return result;
  }
  // An input type of ' ' means the reader did not take the file for RINEX; any other type but 'O',
  // or an observation file without epochs, is skipped.
  if (outcome.inputType != 'O' || station.m_obsList.empty()) {
    result.status = ConversionStatus::kSkipped;
    result.message = outcome.inputType == ' '
                         ? "Not checked: " + name + " is not a RINEX file"
                         : "Not checked: " + name + " holds no observation epochs";
    return result;
  }

  // The epochs are read once more by the check's own reader, which keeps
  // every band the header lists.
  QcRinexObservations observations(station.m_rawFile.get());
  if (!observations.ReadHeader()) {
    result.status = ConversionStatus::kFailed;
    result.message = "Cannot read " + name + " again for the quality check";
    return result;
  }
  gnss::NavSet nav;
  BuildNavSet(station, &nav);
  QcInputs inputs = QcInputsOf(station, nav);
  // The band slots of the QcObservation epochs follow this reader's own header types, not the
  // conversion record's three slots.
  inputs.bandsBySystem = observations.bands();
  QualityCheck check(inputs, options);
  core::GnssTime time;
  std::vector<QcObservation> epoch;
  for (long i = 0; observations.Next(&time, &epoch); ++i) {
    // Cancellation is polled every 1000 epochs, the first one included.
    if (i % 1000 == 0 && core::CancelRequested(run)) {
      result.status = ConversionStatus::kCancelled;
      result.message = "Cancelled";
      return result;
    }
    check.Observe(time, epoch);
  }
  // Next returning false ends the loop both at the end of the file and on a read error; the status
  // tells the two apart.
  if (!observations.status().ok()) {
    result.status = ConversionStatus::kFailed;
    result.message = "Cannot read " + name + ": " + observations.status().message();
    return result;
  }
  result.report = check.Finish();
  const std::filesystem::path folder = outputDir.empty() ? input.parent_path() : outputDir;
  std::error_code error;
  // The folder is created only for an explicit output folder; beside the input, `error` stays
  // clear.
  if (!outputDir.empty()) std::filesystem::create_directories(outputDir, error);
  if (error) {
    result.status = ConversionStatus::kFailed;
    result.message =
        "Cannot create the folder " + core::PathError(core::PathToUtf8(outputDir), error.value());
    return result;
  }
  // result.report is kept even when writing fails.
  core::Status written = WriteQcFiles(result.report, QcBasePath(folder, input), &result.outputs);
  if (!written.ok()) {
    result.status = ConversionStatus::kFailed;
    result.message = written.message();
  }
  return result;
}

}  // namespace morvex::conversion
