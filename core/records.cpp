/*
 * Derives two lookup tables from SATELLITE_BLOCKS at compile time, one from satellite number to
 * system, PRN and identifier number and one from system code to block. These make each conversion
 * between letters, codes, PRNs and satellite numbers an array access or a short scan. Also clears
 * and copies epoch records and maps code texts and URA metres to their indices.
 */
#include "core/records.h"

#include <cstring>

namespace morvex::core {

namespace {

// System, identifier and identifier number of each satellite number
// 0..MaxSatellites, so that the lookups made for every observation of a file
// need not walk the blocks.
struct SatelliteIdentity {
  int system = SYS_NONE;
  int prn = 0;
  int id_number = 0;
};
// From the blocks: GPS takes numbers 1..32, GLONASS 33..59, Galileo 60..95, QZSS 96..105, BeiDou
// 106..168 and SBAS 169..207. QZSS PRN 193 becomes number 96 with identifier number 1. Entry 0
// keeps SYS_NONE.
constexpr std::array<SatelliteIdentity, MaxSatellites + 1> SATELLITE_IDENTITIES = [] {
  std::array<SatelliteIdentity, MaxSatellites + 1> table{};
  for (const SatelliteBlock& block : SATELLITE_BLOCKS) {
    for (int prn = block.first_prn; prn <= block.last_prn; ++prn) {
      table[static_cast<std::size_t>(block.first_sat + prn - block.first_prn)] = {
          block.system, prn, prn - block.id_offset};
    }
  }
  return table;
}();

// Index of a system code's block, by code (codes are single bits up to 32);
// -1 for every other code.
constexpr int SYSTEM_CODE_LIMIT = SYS_BEIDOU + 1;
// Only the six single-bit codes up to 32 get a block; a combination such as 3 stays -1.
constexpr std::array<std::int8_t, SYSTEM_CODE_LIMIT> BLOCK_OF_CODE = [] {
  std::array<std::int8_t, SYSTEM_CODE_LIMIT> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < SATELLITE_BLOCKS.size(); ++i) {
    table[static_cast<std::size_t>(SATELLITE_BLOCKS[i].system)] = static_cast<std::int8_t>(i);
  }
  return table;
}();

}  // namespace

// SYSTEM_ORDER (G R E J S C) differs from the block order (G R E J C S), so this index is no block
// index.
int SystemIndex(int system) {
  for (std::size_t i = 0; i < SYSTEM_ORDER.size(); ++i) {
    if (SYSTEM_ORDER[i] == system) return static_cast<int>(i);
  }
  return -1;
}

int SystemOfLetter(char letter) {
  for (std::size_t i = 0; i < SYSTEM_LETTERS.size(); ++i) {
    if (SYSTEM_LETTERS[i] == letter) return SYSTEM_ORDER[i];
  }
  return SYS_NONE;
}

char SystemLetter(int system) {
  const int index = SystemIndex(system);
  return index < 0 ? '?' : SYSTEM_LETTERS[static_cast<std::size_t>(index)];
}

int SatelliteNumber(int prn, int system) {
  // Codes outside 1..32 are rejected before the table is indexed. GLONASS slot 7 gives 33 + 7 - 1
  // = 39.
  if (system <= 0 || system >= SYSTEM_CODE_LIMIT) return 0;
  const int index = BLOCK_OF_CODE[static_cast<std::size_t>(system)];
  if (index < 0) return 0;
  const SatelliteBlock& block = SATELLITE_BLOCKS[static_cast<std::size_t>(index)];
  if (prn < block.first_prn || prn > block.last_prn) return 0;
  return block.first_sat + prn - block.first_prn;
}

int SatelliteSystem(int sat) {
  if (sat < 1 || sat > MaxSatellites) return SYS_NONE;
  return SATELLITE_IDENTITIES[static_cast<std::size_t>(sat)].system;
}

int SatellitePrn(int sat) {
  if (sat < 1 || sat > MaxSatellites) return 0;
  return SATELLITE_IDENTITIES[static_cast<std::size_t>(sat)].prn;
}

int SatelliteIdNumber(int sat) {
  if (sat < 1 || sat > MaxSatellites) return 0;
  return SATELLITE_IDENTITIES[static_cast<std::size_t>(sat)].id_number;
}

int SatelliteOfIdNumber(int number, int system) {
  constexpr int TWO_DIGITS = 100;
  // Numbers below 100 are read as identifier numbers, so SBAS 20 becomes PRN 120 and satellite
  // 169, while 193 passes as a PRN. A negative number falls through and gives 0.
  if (number >= 0 && number < TWO_DIGITS) number += BlockOfSystem(system).id_offset;
  return SatelliteNumber(number, system);
}

Obs_Data EmptyObsData() {
  Obs_Data data;
  // Obs_Data's members have no initialisers, so the whole record, reserved bytes included, is
  // cleared byte by byte.
  std::memset(static_cast<void*>(&data), 0, sizeof data);
  return data;
}

void ToSatObs(const Obs_Data& data, satobs_t* out) {
  // A count outside 0..64 is clamped, so a damaged record never reads past sat[]. Every entry gets
  // the epoch's time.
  const int n = data.n < 0 ? 0 : (data.n > MAX_EPOCH_SATELLITES ? MAX_EPOCH_SATELLITES : data.n);
  const GnssTime time = data.epoch.time;
  for (int i = 0; i < n; ++i) {
    const Obs_Sat& s = data.sat[i];
    satobs_t& o = out[i];
    o.time = time;
    o.sat = s.sat;
    o.reserved = s.reserved1;
    for (int f = 0; f < 3; ++f) {
      o.snr[f] = s.snr[f];
      o.lli[f] = s.lli[f];
      o.code[f] = s.code[f];
      o.l[f] = s.l[f];
      o.p[f] = s.p[f];
      o.d[f] = s.d[f];
    }
  }
}

const std::array<ObsCode, OBS_CODE_COUNT> ObsCodeTable = {{
    {"", 0},   {"1C", 1}, {"1P", 1}, {"1W", 1}, {"1Y", 1}, {"1M", 1}, {"1N", 1}, {"1S", 1},
    {"1L", 1}, {"1E", 1}, {"1A", 1}, {"1B", 1}, {"1X", 1}, {"1Z", 1}, {"2C", 2}, {"2D", 2},
    {"2S", 2}, {"2L", 2}, {"2X", 2}, {"2P", 2}, {"2W", 2}, {"2Y", 2}, {"2M", 2}, {"2N", 2},
    {"5I", 3}, {"5Q", 3}, {"5X", 3}, {"7I", 5}, {"7Q", 5}, {"7X", 5}, {"6A", 4}, {"6B", 4},
    {"6C", 4}, {"6X", 4}, {"6Z", 4}, {"6S", 4}, {"6L", 4}, {"8L", 6}, {"8Q", 6}, {"8X", 6},
    {"2I", 2}, {"2Q", 2}, {"6I", 4}, {"6Q", 4}, {"3I", 3}, {"3Q", 3}, {"3X", 3}, {"", 0},
}};

int FindObsCode(std::string_view text) {
  // Indexes 0 and 47 hold empty text and are skipped, so an empty text yields 0; "5Q" yields 25.
  for (int i = 1; i < OBS_CODE_COUNT - 1; ++i) {
    if (text == ObsCodeTable[i].text) return i;
  }
  return 0;
}

int UraToIndex(double metres) {
  // The first index whose accuracy reaches the value wins: 5.0 m gives 3 (6.85 m). Above 6144 m,
  // or for NaN, the result is 15.
  for (int i = 0; i < static_cast<int>(UraTable.size()); ++i) {
    if (UraTable[i] >= metres) return i;
  }
  return 15;
}

}  // namespace morvex::core
