/*
 * Builds the observation-type lists kept in the settings, one per system of SYSTEM_ORDER, from a
 * table of the code numbers each input format is taken to deliver plus any further codes seen in
 * the file. BuildObservationTypes collects each system's code numbers and passes them to
 * AddSystemObservationTypes. That function filters them by output system, band and kind. It then
 * writes RINEX 3 types into the system's own list, or RINEX 2 types, shortened by ToRinex2Type,
 * into the merged list 0. The version text, parsed by RinexVersionNumber, decides which of the two
 * forms is written.
 */
#include "rinex/obs_types.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "core/records.h"

namespace morvex::rinex {

namespace {

using core::SYS_BEIDOU;
using core::SYS_GLONASS;
using core::SYS_GPS;
using core::SYS_QZSS;
using core::SYS_SBAS;

// Rows 0..3 are the four named formats; every other format number shares row 4.
constexpr int FORMAT_ROWS = 5;  // RINEX input, NovAtel, BD950/970, Hemisphere, any other
constexpr int SYSTEMS = 6;      // SYSTEM_ORDER: G R E J S C

// Code numbers of the observation code table per format and system.
constexpr int RINEX_GPS[] = {1,  2,  3,  4,  5,  6,  7,  8,  14, 15, 16,
                             17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
constexpr int RINEX_GLO[] = {1, 2, 14, 19};
constexpr int NOVATEL_GPS[] = {1, 15, 19, 18, 25};
constexpr int NOVATEL_GLO[] = {1, 19, 14};
constexpr int GALILEO[] = {11, 1, 25, 28, 38};
constexpr int QZSS[] = {1, 18, 25};
constexpr int SBAS[] = {1, 24};
constexpr int NOVATEL_BDS[] = {1, 19};
constexpr int TRIMBLE_GPS_BDS[] = {1, 2, 15, 19};
constexpr int TRIMBLE_GLO[] = {1, 2, 15};
constexpr int HEMISPHERE_GPS[] = {1, 19};
constexpr int ONLY_1C[] = {1};

// Rows are formats, columns follow SYSTEM_ORDER. An empty span means the format is taken to
// deliver nothing for that system, so the system gets types only from codes seen in the file.
const std::span<const int> FORMAT_CODE_LISTS[FORMAT_ROWS][SYSTEMS] = {
    {RINEX_GPS, RINEX_GLO, {}, {}, {}, {}},
    {NOVATEL_GPS, NOVATEL_GLO, GALILEO, QZSS, SBAS, NOVATEL_BDS},
    {TRIMBLE_GPS_BDS, TRIMBLE_GLO, GALILEO, QZSS, SBAS, TRIMBLE_GPS_BDS},
    {HEMISPHERE_GPS, {}, {}, {}, ONLY_1C, {}},
    {ONLY_1C, ONLY_1C, {}, {}, ONLY_1C, {}},
};

constexpr char KIND_LETTERS[] = {'C', 'L', 'D', 'S'};
constexpr int MAX_CODE = 46;  // code numbers of the table that name a signal

// Compares NUL-terminated texts, so a two-character RINEX 2 type (NUL at index 2) matches only
// another two-character type.
bool InList(const core::ConversionSettings& settings, int list, const std::array<char, 4>& type) {
  for (int j = 0; j < settings.ObsTypeCounts[list]; ++j) {
    if (std::strcmp(settings.ObsTypeLists[list][j].data(), type.data()) == 0) return true;
  }
  return false;
}

void Append(core::ConversionSettings& settings, int list, const std::array<char, 4>& type) {
  int& count = settings.ObsTypeCounts[list];
  // Types beyond MAX_OBS_TYPES are dropped without notice.
  if (count < core::MAX_OBS_TYPES) settings.ObsTypeLists[list][count++] = type;
}

}  // namespace

double RinexVersionNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc()) return 0.0;
  return value;
}

std::span<const int> FormatCodeList(int format, int system_index) {
  if (system_index < 0 || system_index >= SYSTEMS) return {};
  // Negative or out-of-range formats fall to the last row; for example, format 7 uses row 4.
  const int row = (format >= 0 && format < FORMAT_ROWS - 1) ? format : FORMAT_ROWS - 1;
  return FORMAT_CODE_LISTS[row][system_index];
}

std::string_view Rinex3CodeText(int code, int system, double version) {
  if (code < 1 || code > MAX_CODE) return {};
  if (system == SYS_BEIDOU) {
    switch (code) {
      case core::CODE_1C:
      case core::CODE_1P:
        // B1I is band 2 in RINEX 3.01 ("2I"); RINEX 3.02 named it band 1
        // ("1I"); RINEX 3.03 went back to band 2 (its table of BDS observation
        // codes and its revision notes), and 3.04 and 3.05 keep "2I".
        return version >= 3.02 && version < 3.03 ? "1I" : "2I";
      case core::CODE_2P:
      case core::CODE_2D:
        return "7I";
      default:
        break;
    }
  }
  // Every other system, and the other BeiDou codes, use the table's text for the code number.
  return core::ObsCodeTable[static_cast<std::size_t>(code)].text;
}

void ToRinex2Type(std::array<char, 4>& type, int system, double version) {
  const char kind = type[0];
  const std::string_view code(type.data() + 1, 2);
  // The letter forms (CA, CB, ...) exist only from 2.12 on; earlier versions fall through to the
  // plain truncation below.
  if (version >= 2.12) {
    char letter = 0;
    const bool gps_like = system == SYS_GPS || system == SYS_QZSS;
    if (code == "1C" && (gps_like || system == SYS_SBAS || system == SYS_BEIDOU)) {
      letter = 'A';
    } else if ((code == "1S" || code == "1L" || code == "1X") && gps_like) {
      letter = 'B';
    } else if ((code == "2S" || code == "2L" || code == "2X") &&
               (gps_like || system == SYS_BEIDOU)) {
      letter = 'C';
    } else if (code == "1C" && system == SYS_GLONASS) {
      letter = 'A';
    } else if (code == "2C" && system == SYS_GLONASS) {
      letter = 'D';
    }
    if (letter != 0) {
      type = {kind, letter, '\0', '\0'};
      return;
    }
  }
  // Without a letter form, the code loses its attribute: "C2W" becomes "P2", and "L1C" becomes
  // "L1" by ending the text after the band.
  const std::string_view whole(type.data(), 3);
  if (whole == "C2P" || whole == "C2W" || whole == "C2Y" || whole == "C2N" || whole == "C2D") {
    type = {'P', '2', '\0', '\0'};
    return;
  }
  type[2] = '\0';
}

void AddSystemObservationTypes(core::ConversionSettings& settings, std::span<const int> codes,
                               int system_index) {
  if (system_index < 0 || system_index >= SYSTEMS) return;
  // The list is cleared even when the system is not output or has no codes, leaving it empty.
  settings.ObsTypeCounts[system_index] = 0;
  const double version = RinexVersionNumber(settings.versionText);
  const int system = core::SYSTEM_ORDER[static_cast<std::size_t>(system_index)];
  if ((settings.outputSystems & system) == 0 || codes.empty()) return;

  for (const int code : codes) {
    if (code < 1 || code > MAX_CODE) continue;
    const core::ObsCode& entry = core::ObsCodeTable[static_cast<std::size_t>(code)];
    // The band of the stored code decides, so a renamed BeiDou code keeps the
    // user's choice of L1 (B1) and L2 (B2).
    if ((settings.frequencies & (1 << (entry.band - 1))) == 0) continue;
    for (int k = 0; k < 4; ++k) {
      // Bit k of obsKinds selects KIND_LETTERS[k], that is C, L, D, S for bits 0 to 3.
      if ((settings.obsKinds & (1 << k)) == 0) continue;
      if (KIND_LETTERS[k] == 'C' && entry.text[1] == 'N') continue;  // no pseudorange on N
      std::array<char, 4> type = {KIND_LETTERS[k], entry.text[0], entry.text[1], '\0'};
      if (IsRinex3(version)) {
        const std::string_view text = Rinex3CodeText(code, system, version);
        type[1] = text[0];
        type[2] = text[1];
        // Two stored codes can name one BeiDou signal; it is listed once.
        if (!InList(settings, system_index, type)) Append(settings, system_index, type);
      } else {
        ToRinex2Type(type, system, version);
        // In RINEX 2 all systems share list 0, so equal short types from two systems (GPS and
        // GLONASS "C1") appear once.
        if (!InList(settings, 0, type)) Append(settings, 0, type);
      }
    }
  }
}

void BuildObservationTypes(core::ConversionSettings& settings, int format,
                           std::span<const std::uint64_t> seen) {
  for (int i = 0; i < SYSTEMS; ++i) {
    const std::span<const int> listed = FormatCodeList(format, i);
    std::vector<int> codes(listed.begin(), listed.end());
    // Systems beyond the end of `seen` count as having no extra codes.
    const std::uint64_t found = static_cast<std::size_t>(i) < seen.size() ? seen[i] : 0;
    for (int code = 1; code <= MAX_CODE; ++code) {
      // Bit c stands for code c; bit 0 is never read.
      const bool occurs = (found >> code & 1u) != 0;
      if (occurs && std::find(listed.begin(), listed.end(), code) == listed.end()) {
        codes.push_back(code);
      }
    }
    AddSystemObservationTypes(settings, codes, i);
  }
}

}  // namespace morvex::rinex
