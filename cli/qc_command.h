// The quality check on the command line: the headline figures a converted
// file's row gains with "convert --qc", and "morvex qc FILE...", which checks
// existing RINEX observation files.
#pragma once

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "conversion/qc.h"

namespace morvex::cli {

// "QC: 99.1 % of epochs, 97.3 % above 10 deg, 1520 observations per slip,
// MP1 0.312 m, MP2 0.398 m" (with its line end), indented under a row.
std::string QcSummaryLine(const conversion::QcReport& report);
// The headline figures as a JSON object.
nlohmann::json QcHeadline(const conversion::QcReport& report);

struct QcCommandOptions {
  std::vector<std::string> files;
  std::string outputDir;
  bool json = false;
  double elevationMask_deg = 10.0;
  double gapIntervals = 10.0;
};

// Adds the "qc" subcommand, whose options land in `options`.
CLI::App* AddQcCommand(CLI::App& app, QcCommandOptions& options);
// Checks every file; exit status 0 when every file was checked, 1 otherwise.
int RunQc(const QcCommandOptions& options);

}  // namespace morvex::cli
