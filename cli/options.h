// The options of "morvex convert" and the settings they make. Each option's
// value is checked here, before any file is touched; a value that is none
// throws CLI::ValidationError naming the option, which CLI11 reports as a
// usage error.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"

namespace morvex::cli {

// Files converted at once unless --jobs says otherwise: the number of cores.
int DefaultJobs();

struct ConvertOptions {
  std::string version = "2.10";
  std::string systems = "GRC";
  std::string types = "CLDS";
  std::vector<std::string> bands = {"L1", "L2"};
  std::string outputDir;
  bool json = false;
  bool headerTexts = false;
  std::optional<std::string> markerName, observer, agency, runBy, receiverNumber, receiverType,
      receiverVersion, antennaNumber, antennaType, approxXyz, antennaDelta;
  std::vector<std::string> comments;
  bool longNames = false;
  std::optional<std::string> country;
  bool hatanaka = false;
  bool gzip = false;
  bool qc = false;  // the quality check in the same pass
  std::optional<double> interval;
  std::optional<std::string> start, end;
  std::vector<std::string> files;
  std::optional<std::string> manifest;  // FILE, or - for standard input
  std::optional<long> manifestLine;     // only this line of the manifest, from 1
  int jobs = DefaultJobs();
  int fileThreads = 0;  // --format-threads, for measurements: 0 chooses
};

// The "convert" subcommand of `app`, its options bound to `o`.
CLI::App* AddConvertCommand(CLI::App& app, ConvertOptions& o);

// Input files are required on the command line unless a --manifest is given.
// Required, they are kept from the options that take lists ("-b L1 L2 a.NOV"
// leaves a.NOV a file); with a manifest they may be left out.
void LetManifestNameTheFiles(CLI::App& convert, int argc, const char* const* argv);

// The settings of every file of the run; throws CLI::ValidationError.
core::ConversionSettings SettingsFromOptions(const ConvertOptions& o);

}  // namespace morvex::cli
