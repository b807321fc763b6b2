// Conversion of one input file into RINEX files.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/qc.h"
#include "core/platform.h"
#include "core/run_outputs.h"
#include "core/settings.h"

namespace morvex::conversion {

using core::CancelToken;
using core::ConversionSettings;
using core::ProgressSink;
using core::RefusalReport;

// The refusals of a whole file, as the file list shows them.
constexpr std::string_view REFUSAL_ZRB = "Cannot Analyze ZRB Files Imported!";
constexpr std::string_view REFUSAL_NO_GNSS = "Cannot Do Convertion Without GNSS Observations!";
constexpr std::string_view REFUSAL_NO_GPS = "Cannot Do Convertion Without GPS Observations!";

enum class ConversionStatus {
  kFinished,   // RINEX written (or a RINEX input read)
  kRefused,    // one of the refusals above, an input that is no regular file,
               // or no temporary file
  kFailed,     // an input or output file could not be read or written
  kCancelled,  // the caller cancelled; nothing half-done is left
  kSkipped,    // nothing recognised or nothing to convert: SRF, SP3, no
               // extension, not RINEX, a RINEX file without epochs
};

std::string_view StatusName(ConversionStatus status);

struct ConversionResult {
  int gpsEph = 0;
  int gloEph = 0;
  int bdsEph = 0;
  int epochs = 0;         // written (read, for a RINEX input)
  int epochsDecoded = 0;  // decoded; more than `epochs` with a time window or decimation
  double antHeight = 0;
  ConversionStatus status = ConversionStatus::kFinished;
  // Refusal text or failure reason; for a finished file what it left out or
  // could not check ("3 epochs dropped: ...", "checksums not verified"),
  // empty when nothing.
  std::string message;
  std::vector<std::string> outputs;  // RINEX files written
  // What the input held and the conversion could not keep, one phrase each
  // ("12 Galileo E6 observations not kept"); only for a finished file, whose
  // message then names them too, joined by "; ".
  std::vector<std::string> notKept;
  // The quality check of the observation file written (settings.qualityCheck);
  // null without one.
  std::shared_ptr<const QcReport> quality;
};

// Everything a front end lends to one conversion. All pointers may be null.
struct ConversionHooks {
  ProgressSink* progress = nullptr;
  RefusalReport* refusal = nullptr;
  const CancelToken* cancel = nullptr;
  // Folder for the RINEX files; empty means "Rinex" beside the input.
  std::filesystem::path outputDir;
  // Threads of the file (FileRun::m_fileThreads): 2 lets helper threads use
  // a second core; 1 when other files are converted at the same time.
  int fileThreads = 2;
  // The files of the run the conversion belongs to (core/run_outputs.h): a
  // set with long names that another input of the run wrote is not replaced.
  core::RunOutputs* runOutputs = nullptr;
};

// Converts one file with its own settings copy, which keeps what the
// conversion stores in it (approximate position, marker name, receiver number).
// The format is the one the name's last three characters give (ClassifyPath);
// a name that gives none is recognised by the file's first bytes
// (RecognizeFileFormat), and read as RINEX when they are no raw data.
ConversionResult ConvertFile(const std::filesystem::path& path, ConversionSettings& settings,
                             const ConversionHooks& hooks = {});

// Format index of a path by its last three characters, case-folded: 1 NOV,
// 2 BD9, 3 RAW, 0 anything else. `kind` receives the upper-cased last three.
int ClassifyPath(const std::filesystem::path& path, std::string* kind = nullptr);

}  // namespace morvex::conversion
