#include "conversion/convert.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "conversion/approx_position.h"
#include "conversion/container.h"
#include "conversion/format_recognition.h"
#include "conversion/qc_files.h"
#include "core/files.h"
#include "core/os_files.h"
#include "core/path_text.h"
#include "core/station.h"
#include "decoders/hemisphere.h"
#include "decoders/novatel.h"
#include "decoders/point_records.h"
#include "decoders/trimble.h"
#include "rinex/obs_header.h"
#include "rinex/output.h"
#include "rinex/reader/reader.h"

namespace morvex::conversion {

using namespace core;

namespace {

// What the drivers do after decoding, shared by the container and the
// single-board files.
enum class Driver { kContainer, kSingleBoard };

void Refuse(const ConversionHooks& hooks, ConversionResult& result, std::string_view message) {
  result.status = ConversionStatus::kRefused;
  result.message = std::string(message);
  if (hooks.refusal != nullptr) hooks.refusal->Refuse(message);
}

// Runs the board's decoder on the open input; `points`, when given, sees
// every byte it reads.
void RunDecoder(CStaPos& station, FileRun& run, decoders::PointRecordScanner* points) {
  switch (station.m_format) {
    case FORMAT_NOVATEL:
      decoders::DecodeNovatelStream(station, run, points);
      break;
    case FORMAT_TRIMBLE:
      decoders::DecodeTrimbleStream(station, run, points);
      break;
    case FORMAT_HEMISPHERE:
      decoders::DecodeHemisphereStream(station, run, points);
      break;
    default:
      break;
  }
}

// Steps after the header (container) or after opening (single board). Returns
// with result.status set when the file ends early.
void ConvertRawInput(CStaPos& station, FileRun& run, Driver driver, const ConversionHooks& hooks,
                     ConversionResult& result) {
  // Containers of every board are scanned for site occupations; plain
  // Trimble files are not. The scan reads what the decoder reads, in the same
  // pass over the file.
  const bool scan = driver == Driver::kContainer || station.m_format != FORMAT_TRIMBLE;
  decoders::PointRecordScanner points(station);
  RunDecoder(station, run, scan ? &points : nullptr);
  if (scan) points.Finish();
  if (run.m_ioStatus.ok()) {
    Status written = station.m_epochFile.FinishWriting();
    if (!written.ok()) run.m_ioStatus = std::move(written);
  }
  if (CancelRequested(run)) return;
  if (!run.m_ioStatus.ok()) return;

  if (driver == Driver::kSingleBoard && station.m_gpsEphNum == 0) {
    Refuse(hooks, result, REFUSAL_NO_GPS);
    return;
  }
  if (station.m_epochsDecoded < 1) {
    Refuse(hooks, result, REFUSAL_NO_GNSS);
    return;
  }
  // The list shows the height that goes into the header, which the user's
  // delta H replaces.
  ConversionSettings& settings = *run.m_settings;
  station.m_resultAntHeight = rinex::HeaderAntennaHeight(station, settings);
  station.m_resultEpochs = station.m_epochsDecoded;
  station.m_resultGpsEph = station.m_gpsEphNum;

  if (station.m_approxPos[0] == 0.0 && station.m_approxPos[1] == 0.0 &&
      station.m_approxPos[2] == 0.0) {
    ComputeApproxPosition(station, run);
    if (CancelRequested(run)) return;
  }
  // The file's settings keep the position it was converted with; without a
  // position of its own the file keeps the one the user gave.
  const double* position = station.m_approxPos;
  if (driver == Driver::kContainer && position[0] != 0.0 && position[1] != 0.0 &&
      position[2] != 0.0) {
    settings.approxX = station.m_approxPos[0];
    settings.approxY = station.m_approxPos[1];
    settings.approxZ = station.m_approxPos[2];
  }
  std::unique_ptr<ConversionQualityCheck> quality;
  if (settings.qualityCheck) {
    quality = std::make_unique<ConversionQualityCheck>(station);
    run.m_epochObserver = quality.get();
  }
  rinex::WriteRinexFiles(station, run);
  run.m_epochObserver = nullptr;
  if (quality != nullptr && run.m_ioStatus.ok() && !run.m_cancelled) {
    result.quality = quality->report();
  }
}

Status OpenInput(CStation& station) {
  errno = 0;
  station.m_rawFile.reset(core::OpenFile(station.m_inputPath, "rb"));
  if (!station.m_rawFile) {
    return Status::Error("Cannot open " + PathError(core::PathToUtf8(station.m_inputPath),
                                                    errno != 0 ? errno : ENOENT));
  }
  return Status::Ok();
}

// What a finished file's result says beside its figures: data the
// conversion left out and checks it could not make.
std::string FinishedNotes(const CStation& station) {
  std::string notes;
  auto add = [&notes](const std::string& note) {
    if (!notes.empty()) notes += "; ";
    notes += note;
  };
  if (station.m_epochsOutOfOrder > 0) {
    const int n = station.m_epochsOutOfOrder;
    add(std::to_string(n) + (n == 1 ? " epoch" : " epochs") +
        " dropped: not later than the last epoch written");
  }
  if (station.m_checksumsUnverified) add("checksums not verified");
  return notes;
}

void FillResult(const CStation& station, const FileRun& run, ConversionResult& result) {
  result.gpsEph = station.m_resultGpsEph;
  result.gloEph = station.m_gloEphNum;
  result.bdsEph = station.m_bdsEphNum;
  result.epochs = station.m_resultEpochs;
  // A refused file shows no figures.
  result.epochsDecoded = result.status == ConversionStatus::kRefused ? station.m_resultEpochs
                                                                     : station.m_epochsDecoded;
  result.antHeight = station.m_resultAntHeight;
  result.outputs = run.m_outputs;
  if (result.status == ConversionStatus::kFinished) result.message = FinishedNotes(station);
}

// A finished file names what its input held and the conversion could not keep.
void NoteWhatWasNotKept(const CStation& station, ConversionResult& result) {
  if (result.status != ConversionStatus::kFinished) return;
  result.notKept = station.m_notKept.Phrases();
  for (const std::string& phrase : result.notKept) {
    if (!result.message.empty()) result.message += "; ";
    result.message += phrase;
  }
}

// The container's header lines, then its board's data.
void ConvertContainer(CStaPos& station, FileRun& run, const ConversionHooks& hooks,
                      ConversionResult& result) {
  const ContainerHeader header = ReadContainerHeader(station.m_rawFile.get());
  if (header.board == 0) {
    Refuse(hooks, result, REFUSAL_ZRB);
    return;
  }
  station.m_format = header.board;
  if (!header.receiverId.empty()) station.m_receiverId = header.receiverId;
  station.m_antennaHeight = header.antennaHeight;
  ConvertRawInput(station, run, Driver::kContainer, hooks, result);
}

// Refuses an input that is no regular file before anything is opened or
// created for it: a FIFO would block and a device never ends.
bool CheckInput(const std::filesystem::path& path, const ConversionHooks& hooks,
                ConversionResult& result) {
  const std::string reason = NotRegularFileReason(path);
  if (reason.empty()) return true;
  Refuse(hooks, result, reason);
  return false;
}

bool IsReadOnlyError(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == EROFS;
}

// The folder for the temporary epoch file when the input's folder is read-only.
std::filesystem::path FallbackEpochFolder(const CStation& station, const FileRun& run) {
  return RinexFolderOf(station.m_inputPath, run.m_outputDir);
}

// A conversion killed in the middle (kill -9, a power cut) leaves its
// temporary epoch file behind, as large as the input's epochs: a later
// conversion of the same input removes those that no living process holds.
void RemoveAbandonedEpochFiles(const CStation& station, const FileRun& run,
                               const std::filesystem::path& temporary) {
  const std::string stem = core::PathToUtf8(temporary.stem());
  const std::string suffix = core::PathToUtf8(temporary.extension());
  RemoveAbandonedFiles(temporary.parent_path().empty() ? "." : temporary.parent_path(), stem,
                       suffix);
  RemoveAbandonedFiles(FallbackEpochFolder(station, run), stem, suffix);
}

// Creates the temporary epoch file beside the input under a name no other
// conversion uses. When the input's folder cannot take it (read-only), it
// goes to the output folder; *made_folder is then set if that folder had to
// be made for it, so that it can be removed again if nothing is written.
bool OpenEpochFile(CStation& station, const FileRun& run, const std::filesystem::path& temporary,
                   const ConversionHooks& hooks, ConversionResult& result,
                   std::filesystem::path* made_folder) {
  int error_number = 0;
  Status created = station.m_epochFile.CreateUnique(temporary, &error_number);
  if (!created.ok() && IsReadOnlyError(error_number)) {
    const std::filesystem::path folder = FallbackEpochFolder(station, run);
    std::error_code error;
    const bool existed = std::filesystem::is_directory(folder, error);
    if (existed || std::filesystem::create_directories(folder, error)) {
      Status beside_output = station.m_epochFile.CreateUnique(folder / temporary.filename());
      if (beside_output.ok()) {
        if (!existed) *made_folder = folder;
        return true;
      }
      if (!existed) std::filesystem::remove(folder, error);
    }
  }
  if (!created.ok()) {
    Refuse(hooks, result, created.message());
    return false;
  }
  return true;
}

// A RINEX input: read, nothing written. It is finished only when the input
// itself gave what its kind holds.
void ConvertRinexInput(CStaPos& station, FileRun& run, const std::filesystem::path& path,
                       const ConversionHooks& hooks, ConversionResult& result) {
  station.m_format = FORMAT_RINEX;
  const rinex::RinexInputOutcome outcome = rinex::ReadRinexInput(path, station, run);
  FillResult(station, run, result);
  result.epochs = station.m_epochsDecoded;
  result.gpsEph = station.m_gpsEphNum;
  const bool anyEphemeris =
      station.m_gpsEphNum > 0 || station.m_gloEphNum > 0 || station.m_bdsEphNum > 0;
  const std::string name = core::PathToUtf8(path);
  if (CancelRequested(run)) {
    result.status = ConversionStatus::kCancelled;
    result.message = "Cancelled";
  } else if (!outcome.refused.ok()) {
    Refuse(hooks, result, outcome.refused.message());
  } else if (!run.m_ioStatus.ok()) {
    result.status = ConversionStatus::kFailed;
    result.message = run.m_ioStatus.message();
  } else if (outcome.inputType == ' ') {
    result.status = ConversionStatus::kSkipped;
    result.message = "Not converted: " + name +
                     " is not a RINEX file (no \"RINEX VERSION / TYPE\" in its header)";
  } else if (outcome.inputType == 'O' && station.m_epochsDecoded == 0) {
    result.status = ConversionStatus::kSkipped;
    result.message = "Not converted: " + name + " holds no observation epochs";
  } else if ((outcome.inputType == 'N' || outcome.inputType == 'G') && !anyEphemeris) {
    result.status = ConversionStatus::kSkipped;
    result.message = "Not converted: " + name + " holds no ephemerides that are read";
  } else if (outcome.inputType != 'O' && outcome.inputType != 'N' && outcome.inputType != 'G') {
    result.status = ConversionStatus::kSkipped;
    result.message = "Not converted: " + name + " is a RINEX file of type '" +
                     std::string(1, outcome.inputType) + "', which is not read";
  }
  NoteWhatWasNotKept(station, result);
}

}  // namespace

std::string_view StatusName(ConversionStatus status) {
  switch (status) {
    case ConversionStatus::kFinished:
      return "finished";
    case ConversionStatus::kRefused:
      return "refused";
    case ConversionStatus::kFailed:
      return "failed";
    case ConversionStatus::kCancelled:
      return "cancelled";
    case ConversionStatus::kSkipped:
      return "skipped";
  }
  return "failed";
}

int ClassifyPath(const std::filesystem::path& path, std::string* kind) {
  const std::string text = core::PathToUtf8(path);
  std::string last = text.size() >= 3 ? text.substr(text.size() - 3) : text;
  for (char& c : last) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (kind != nullptr) *kind = last;
  if (last == "NOV") return FORMAT_NOVATEL;
  if (last == "BD9") return FORMAT_TRIMBLE;
  if (last == "RAW") return FORMAT_HEMISPHERE;
  return FORMAT_RINEX;
}

ConversionResult ConvertFile(const std::filesystem::path& path, ConversionSettings& settings,
                             const ConversionHooks& hooks) {
  ConversionResult result;
  std::string kind;
  int format = ClassifyPath(path, &kind);

  CStaPos station;
  station.m_progressView = hooks.progress;
  FileRun run;
  run.m_settings = &settings;
  run.m_cancel = hooks.cancel;
  run.m_outputDir = hooks.outputDir;
  run.m_fileThreads = hooks.fileThreads;
  run.m_runOutputs = hooks.runOutputs;

  if (kind == "SRF" || kind == "SP3") {
    result.status = ConversionStatus::kSkipped;
    result.message = "Not converted: " + kind + " files are recognised but not converted";
    return result;
  }

  bool checked = false;
  if (format == FORMAT_RINEX && kind != "ZRB") {
    if (!CheckInput(path, hooks, result)) return result;
    checked = true;
    // The name names no format; the first bytes may (".gps", ".dat" and
    // ".log" of NovAtel's tools). What they do not name is read as RINEX.
    format = RecognizeFileFormat(path);
    if (format == FORMAT_RINEX) {
      ConvertRinexInput(station, run, path, hooks, result);
      return result;
    }
  }

  station.m_inputPath = path;
  if (kind == "ZRB") {
    station.m_isContainer = true;
  } else {
    station.m_format = format;
  }
  const std::filesystem::path temporary = TemporaryEpochPath(path);
  if (temporary.empty()) {
    result.status = ConversionStatus::kSkipped;
    result.message = "Not converted: the file name has no extension";
    return result;
  }

  MarkerNameFromPath(path, &station.m_markerName);
  if (!checked && !CheckInput(path, hooks, result)) return result;
  // The input is opened before the temporary file so that a missing input
  // leaves nothing behind.
  Status opened = OpenInput(station);
  if (!opened.ok()) {
    result.status = ConversionStatus::kFailed;
    result.message = opened.message();
    return result;
  }
  RemoveAbandonedEpochFiles(station, run, temporary);
  std::filesystem::path madeFolder;
  if (!OpenEpochFile(station, run, temporary, hooks, result, &madeFolder)) return result;
  station.m_epochFile.WriteInBackground(run.m_fileThreads >= 2);

  if (station.m_isContainer) {
    ConvertContainer(station, run, hooks, result);
  } else {
    ConvertRawInput(station, run, Driver::kSingleBoard, hooks, result);
  }

  station.m_rawFile.reset();
  station.m_epochFile.CloseAndRemove();
  if (!madeFolder.empty()) {
    std::error_code ignored;
    std::filesystem::remove(madeFolder, ignored);  // only while it is empty
  }

  if (CancelRequested(run)) {
    result.status = ConversionStatus::kCancelled;
    result.message = "Cancelled";
  } else if (!run.m_ioStatus.ok()) {
    result.status = ConversionStatus::kFailed;
    result.message = run.m_ioStatus.message();
  }
  FillResult(station, run, result);
  NoteWhatWasNotKept(station, result);
  return result;
}

}  // namespace morvex::conversion
