/*
 * Formats one ConversionResult for the command line, either as a fixed-width table row or as a
 * single-line JSON object, with StatusText giving the Status column. Both forms add the QC
 * headline figures when result.quality is set, and list each output file.
 */
#include "cli/report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/exit_status.h"
#include "cli/qc_command.h"

namespace morvex::cli {

using conversion::ConversionResult;
using conversion::ConversionStatus;

// Only a finished file's text differs from its message: it is "Finish" alone, or "Finish
// (message)" when there is a message. The return after the switch covers a status value outside
// the listed cases.
std::string StatusText(const ConversionResult& result) {
  switch (result.status) {
    case ConversionStatus::kFinished:
      // What the input held and the conversion could not keep follows.
      return result.message.empty() ? "Finish" : "Finish (" + result.message + ")";
    case ConversionStatus::kRefused:
      return result.message;
    case ConversionStatus::kSkipped:
    case ConversionStatus::kFailed:
    case ConversionStatus::kCancelled:
      return result.message;
  }
  return result.message;
}

std::string TableHeader() {
  char line[256];
  std::snprintf(line, sizeof line, "%-40s %13s %15s %7s %7s %7s %10s  %s\n", "File Name",
                "Epoch Decoded", "Epoch Converted", "GPS Eph", "GLO Eph", "BDS Eph", "Ant.Height",
                "Status");
  return line;
}

// A name longer than 40 characters is kept whole and pushes the figures right. A shorter name is
// padded to 40 so the columns line up under TableHeader.
std::string TableRow(const std::string& file, const ConversionResult& result) {
  char figures[160];
  std::snprintf(figures, sizeof figures, " %13d %15d %7d %7d %7d %10.3f  ", result.epochsDecoded,
                result.epochs, result.gpsEph, result.gloEph, result.bdsEph, result.antHeight);
  char name[64];
  std::snprintf(name, sizeof name, "%-40s", file.c_str());
  std::string row = file.size() > 40 ? file : std::string(name);
  row += figures;
  row += StatusText(result);
  row += '\n';
  if (result.quality != nullptr) row += QcSummaryLine(*result.quality);
  // Each output path gets its own line, indented under the row and after any QC line.
  for (const auto& output : result.outputs) row += "    " + output + "\n";
  return row;
}

std::string JsonLine(const std::string& file, const ConversionResult& result) {
  nlohmann::json j;
  j["file"] = file;
  j["status"] = std::string(conversion::StatusName(result.status));
  j["message"] = result.message;
  j["retry"] = RetryMayHelp(result);
  j["epochs"] = result.epochs;
  j["epochsDecoded"] = result.epochsDecoded;
  j["gpsEph"] = result.gpsEph;
  j["gloEph"] = result.gloEph;
  j["bdsEph"] = result.bdsEph;
  j["antHeight"] = result.antHeight;
  j["outputs"] = result.outputs;
  j["notKept"] = result.notKept;
  // The qc object is present only when a quality report was made.
  if (result.quality != nullptr) j["qc"] = QcHeadline(*result.quality);
  // Paths and header texts are bytes; replace what is not UTF-8 rather than fail.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace morvex::cli
