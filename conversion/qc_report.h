// The quality check's report as files: NAME.qc.json (the figures, for
// programs; schema in docs/qc.md) and NAME.qc.html (one self-contained page
// with inline SVG plots, for people). Both are made here so that the command
// line and the desktop program give the same report.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "conversion/qc.h"
#include "core/status.h"

namespace morvex::conversion {

// Version of the JSON layout; raised when a field changes meaning.
constexpr int QC_JSON_SCHEMA = 1;

// The report as a JSON object (no line breaks inside values).
std::string QcJson(const QcReport& report);
// The report as one HTML page with inline SVG, no external resources.
std::string QcHtml(const QcReport& report);

// Where the report of an observation file goes: its name with ".gz", then
// ".rnx" or ".crx", left off ("ESBC00DNK_R_20201770000_01D_30S_MO",
// "site2130.21O"), in `folder`; ".qc.json" and ".qc.html" are added.
std::filesystem::path QcBasePath(const std::filesystem::path& folder,
                                 const std::filesystem::path& observation);

// The two files of a report: BASE.qc.json and BASE.qc.html with their text.
std::vector<std::pair<std::filesystem::path, std::string>> QcFileTexts(
    const QcReport& report, const std::filesystem::path& base);

// Writes BASE.qc.json and BASE.qc.html, each under a temporary name renamed
// when complete; the paths written are appended to `written`.
core::Status WriteQcFiles(const QcReport& report, const std::filesystem::path& base,
                          std::vector<std::string>* written);

}  // namespace morvex::conversion
