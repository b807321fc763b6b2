// GPS legacy navigation (LNAV) subframes 1 to 3 into an eph_t, and the rule
// by which a decoded GPS ephemeris enters the conversion context. Shared by
// the NovAtel and Hemisphere decoders.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/records.h"

namespace morvex::core {
class CStation;
}

namespace morvex::decoders {

// The value of pi that IS-GPS-200 (20.3.3.4.3.3) gives for semicircle
// quantities, deliberately not the full-precision constant.
constexpr double GPS_PI = 3.1415926535898;

// A subframe packed as the ten 24-bit data fields of its ten words, parity
// removed, word 1 first, most significant bit first.
constexpr std::size_t GPS_SUBFRAME_BYTES = 30;
using PackedSubframe = std::span<const std::uint8_t, GPS_SUBFRAME_BYTES>;

// How the 10-bit week of subframe 1 becomes a full week. A reference week of
// 0 means "the computer clock's current GPS week" (gnss::ResolveGpsWeek);
// otherwise the week nearest to the given full week is taken.
struct GpsWeekReference {
  int week = 0;
};

// Decodes the subframe whose id (HOW bits 20..22) is 1, 2 or 3 into eph and
// returns that id; 0 for any other id (eph untouched) or, for subframe 3,
// when its IODE disagrees with the IODE and IODC already in eph.
int DecodeGpsSubframe(core::eph_t* eph, PackedSubframe subframe, GpsWeekReference ref = {});
int DecodeGpsSubframe1(core::eph_t* eph, PackedSubframe subframe, GpsWeekReference ref = {});
int DecodeGpsSubframe2(core::eph_t* eph, PackedSubframe subframe);
int DecodeGpsSubframe3(core::eph_t* eph, PackedSubframe subframe);

// Subframes 1, 2 and 3 in that order into eph; false when any slot holds
// another subframe or the issues of data disagree.
bool DecodeGpsSubframeSet(core::eph_t* eph, PackedSubframe sf1, PackedSubframe sf2,
                          PackedSubframe sf3, GpsWeekReference ref = {});

// Ten 30-bit words, each right-aligned in a 32-bit container (bits 29..6
// data, 5..0 parity), into the packed form.
void PackGpsWords(const std::uint32_t words[10], std::uint8_t out[GPS_SUBFRAME_BYTES]);

constexpr int EPH_STORED = 2;
constexpr int EPH_REPEAT = 0;

// Stores eph as the PRN's latest ephemeris and appends it to the list unless
// it repeats the stored IODE. prn must be 1..32. Returns EPH_STORED or
// EPH_REPEAT.
int AcceptGpsEphemeris(core::CStation& station, int prn, const core::eph_t& eph);

// Moves a time of week (s) by a whole week so that it lies within half a week
// of toe_sow, counting the week change in *week (IS-GPS-200 20.3.3.4.3,
// "end/start of week crossovers").
void ApplyWeekCrossing(double toe_sow, double* tow, int* week);

}  // namespace morvex::decoders
