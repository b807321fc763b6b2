/*
 * Turns a conversion::QcReport into text and JSON, and runs the qc subcommand. QcSummaryLine and
 * QcHeadline are shared: RunQc uses them for each checked file, and the convert table and JSON
 * lines in report.cpp use them for a converted file's quality. AddQcCommand binds the parsed
 * options into a QcCommandOptions, which RunQc then reads. RunQc checks the files one after
 * another, prints a table entry or one JSON object for each, and counts the files that did not
 * finish. A negative figure is treated as unknown throughout.
 */
#include "cli/qc_command.h"

#include <cstdio>
#include <iostream>

#include "conversion/qc_files.h"

namespace morvex::cli {

namespace {

// Formats one double with a printf format, or returns `unknown` when the value is negative. For
// example, 97.34 with "%.1f %%" gives "97.3 %", and -1 with unknown "- %" gives "- %". The 64-byte
// buffer cuts off anything longer.
std::string Figure(double value, const char* format, const char* unknown) {
  if (value < 0) return unknown;
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Applies the same negative-is-unknown rule for JSON, so a reader sees null instead of the
// negative value.
nlohmann::json KnownOrNull(double value) {
  return value < 0 ? nlohmann::json(nullptr) : nlohmann::json(value);
}

}  // namespace

std::string QcSummaryLine(const conversion::QcReport& r) {
  if (!r.hasEpochs) return "    QC: no epochs\n";
  // Completeness and the mask print empty text when negative, but the above-mask figure prints "-
  // %", giving for example "QC: 99.1 % of epochs, - % above 10 deg, ".
  std::string line = "    QC: " + Figure(r.completeness_pct, "%.1f %% of epochs", "") + ", " +
                     Figure(r.completenessAboveMask_pct, "%.1f %%", "- %") + " above " +
                     Figure(r.elevationMask_deg, "%.0f deg", "") + ", ";
  // observationsPerSlip is printed only when slips were found; with zero slips the text is "no
  // slip".
  line += r.slips > 0 ? std::to_string(r.observationsPerSlip) + " observations per slip"
                      : std::string("no slip");
  // Counts take singular or plural, so 1 gives "1 gap" while 0 and 2 give "0 gaps" and "2 gaps".
  line += ", MP1 " + Figure(r.mp1Rms_m, "%.3f m", "-") + ", MP2 " +
          Figure(r.mp2Rms_m, "%.3f m", "-") + ", " + std::to_string(r.gaps.size()) +
          (r.gaps.size() == 1 ? " gap" : " gaps") + ", " + std::to_string(r.clockJumps.size()) +
          (r.clockJumps.size() == 1 ? " clock jump" : " clock jumps") + "\n";
  return line;
}

// Unlike the text line, completeness and the mask are written as they are, even when negative.
// hasEpochs is not consulted, and observationsPerSlip is null when there were no slips.
nlohmann::json QcHeadline(const conversion::QcReport& r) {
  nlohmann::json j;
  j["completenessPct"] = r.completeness_pct;
  j["completenessAboveMaskPct"] = KnownOrNull(r.completenessAboveMask_pct);
  j["elevationMaskDeg"] = r.elevationMask_deg;
  j["epochsExpected"] = r.epochsExpected;
  j["epochsPresent"] = r.epochsPresent;
  j["gaps"] = r.gaps.size();
  j["slips"] = r.slips;
  j["observationsPerSlip"] =
      r.slips > 0 ? nlohmann::json(r.observationsPerSlip) : nlohmann::json(nullptr);
  j["mp1RmsM"] = KnownOrNull(r.mp1Rms_m);
  j["mp2RmsM"] = KnownOrNull(r.mp2Rms_m);
  j["clockJumps"] = r.clockJumps.size();
  return j;
}

// The Range checks reject --mask outside 0..89 and --gap outside 1..1e6 at parse time.
// capture_default_str shows the struct defaults in the help.
CLI::App* AddQcCommand(CLI::App& app, QcCommandOptions& o) {
  CLI::App* qc = app.add_subcommand(
      "qc",
      "Check the quality of RINEX observation files (2.x, 3.x; plain, Compact RINEX\n"
      ".crx .yyD, gzipped .gz) with their navigation companions (found by name as for\n"
      "conversion): completeness, gaps, cycle slips, multipath, signal strength, clock\n"
      "jumps. Writes NAME.qc.json and NAME.qc.html beside each file unless --output-dir\n"
      "is given. Exit status: 0 when every file was checked, 1 when any was not (a\n"
      "damaged or cut file among them), 2 for a usage error.");
  qc->add_option("-o,--output-dir", o.outputDir,
                 "Folder for the reports instead of beside each file");
  qc->add_flag("--json", o.json, "Print one JSON object per file instead of the table");
  qc->add_option("--mask", o.elevationMask_deg,
                 "Elevation mask in degrees for the completeness above the mask")
      ->check(CLI::Range(0.0, 89.0))
      ->capture_default_str();
  qc->add_option("--gap", o.gapIntervals,
                 "A pause longer than this many intervals is listed as a gap")
      ->check(CLI::Range(1.0, 1e6))
      ->capture_default_str();
  qc->add_option("files", o.files, "RINEX observation files")->required();
  return qc;
}

// A file that does not finish counts as unchecked but does not stop the loop, so the remaining
// files are still checked and reported.
int RunQc(const QcCommandOptions& o) {
  conversion::QcOptions options;
  options.elevationMask_deg = o.elevationMask_deg;
  options.gapIntervals = o.gapIntervals;
  int unchecked = 0;
  for (const std::string& file : o.files) {
    const conversion::QcFileResult result = conversion::CheckRinexFile(file, o.outputDir, options);
    const bool checked = result.status == conversion::ConversionStatus::kFinished;
    unchecked += !checked;
    if (o.json) {
      nlohmann::json j;
      j["file"] = file;
      // A finished file reads "checked" rather than its status name.
      j["status"] = std::string(checked ? "checked" : conversion::StatusName(result.status));
      j["message"] = result.message;
      j["outputs"] = result.outputs;
      if (checked) j["qc"] = QcHeadline(result.report);
      // The replace handler substitutes bytes that are not UTF-8 in paths or messages instead of
      // throwing.
      std::cout << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
      continue;
    }
    // An unchecked file shows its message in place of "checked", and only a checked file gets the
    // summary line.
    std::cout << file << ": " << (checked ? std::string("checked") : result.message) << "\n";
    if (checked) std::cout << QcSummaryLine(result.report);
    for (const std::string& output : result.outputs) std::cout << "    " << output << "\n";
  }
  std::cout << std::flush;
  // For example, three files with one cut file return 1.
  return unchecked == 0 ? 0 : 1;
}

}  // namespace morvex::cli
