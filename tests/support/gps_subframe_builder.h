// Builds GPS LNAV subframes 1 to 3 (IS-GPS-200 20.3.3) from an ephemeris in
// engineering units, in the packed 30-byte form (ten 24-bit fields, parity
// removed) and as 30-bit words in 32-bit containers.
#pragma once

#include <array>
#include <cstdint>

#include "core/records.h"

namespace morvex::testing {

using PackedGpsSubframe = std::array<std::uint8_t, 30>;

struct GpsSubframeSet {
  PackedGpsSubframe sf1{}, sf2{}, sf3{};
};

// Subframes carrying eph: the 10-bit week and TOW count come from t_trans,
// toc from eph.toc, toe from eph.toe_sow; each field is rounded to its LSB.
GpsSubframeSet EncodeGpsSubframes(const core::eph_t& eph);

// Writes `width` bits of `value` at bit `position` (MSB first) of a packed
// subframe; for tests that need odd field values.
void PutBits(PackedGpsSubframe& sf, int position, int width, std::uint64_t value);

// The ten words of a packed subframe, data in bits 29..6, parity bits 0.
std::array<std::uint32_t, 10> ToGpsWords(const PackedGpsSubframe& sf);

}  // namespace morvex::testing
