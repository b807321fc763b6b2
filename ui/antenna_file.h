// The user's antenna list, kept in the text file "QvAnt.ini": per antenna its
// type, its radius and its phase-centre height in metres, as text. Also the
// reduction of a measured antenna height with those dimensions.
//
// Standard library only; every function is safe on any file content.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace morvex::ui {

constexpr std::size_t MAX_ANTENNAS = 100;
constexpr std::string_view ANTENNA_FILE_NAME = "QvAnt.ini";

struct AntennaEntry {
  std::string type;    // model padded to 16 characters, then the radome code
  std::string radius;  // metres, as text
  std::string height;  // phase-centre height in metres, as text

  bool operator==(const AntennaEntry&) const = default;
};

// The seven antennas of a new antenna file.
std::vector<AntennaEntry> DefaultAntennas();

// The file's entries by its reading rules: "[ANTENNA]" starts an entry whose
// next three lines are type, radius and height; "[END]" stops. Lines before the
// first entry, values past the third and entries past MAX_ANTENNAS are ignored;
// an entry cut short keeps empty texts.
std::vector<AntennaEntry> ParseAntennaText(std::string_view text);
// The file's text for `entries`: four lines per entry, then "[END]".
std::string AntennaFileText(const std::vector<AntennaEntry>& entries);

// "QvAnt.ini" in the process's current directory.
std::filesystem::path AntennaFilePath();

// Reads the file; an error when it exists but cannot be read.
core::Status ReadAntennaFile(const std::filesystem::path& path, std::vector<AntennaEntry>* entries);
// Writes the whole list beside the file and renames it over the old one, so an
// interrupted save leaves the previous list intact. The error names the
// antenna file and the system's reason.
core::Status WriteAntennaFile(const std::filesystem::path& path,
                              const std::vector<AntennaEntry>& entries);
// What a dialog does on opening: writes the default file when there is none,
// then reads the file. When the default cannot be written (a folder that is
// read-only) the default entries are returned without an error: nothing the
// user made is lost, and a save will say where it failed. An error only when
// an existing file cannot be read.
core::Status LoadAntennaFile(const std::filesystem::path& path, std::vector<AntennaEntry>* entries);

// A dimension as the list holds it, read by the rule of typed numbers
// (TypedNumber: "0,19" is 0.19); std::nullopt for text that is no number.
std::optional<double> AntennaNumber(std::string_view text);

enum class SurveyMethod { kToPhaseCenter, kVertical, kSlant };

// Reduces a measured height h (metres) with the dimensions of the last entry
// whose type equals `type` exactly (radius r and phase-centre height p, 0 when
// none matches): to the phase centre h; vertical h - p; slant sqrt(h^2 - r^2)
// - p, or 0 when h does not exceed r. std::nullopt when the method needs a
// dimension that the matching entry holds as no number: the height would
// otherwise silently be reduced by 0.
std::optional<double> ReduceAntennaHeight(double h, SurveyMethod method,
                                          const std::vector<AntennaEntry>& entries,
                                          std::string_view type);

}  // namespace morvex::ui
