/*
 * Packs a GPS ephemeris into LNAV subframes 1 to 3 as 240 data bits in 30 bytes, each 24-bit word
 * taking three bytes with parity left out. PutBits writes a field MSB first at a bit offset in
 * that packed layout, so word k starts at bit 24k. EncodeGpsSubframes scales each value to integer
 * counts of its LSB through Raw and places it with PutBits. ToGpsWords then spreads the packed
 * words into 30-bit words.
 */
#include "tests/support/gps_subframe_builder.h"

#include <cmath>

#include "gnss/time.h"

namespace morvex::testing {

namespace {

constexpr double PI = 3.1415926535898;  // the value IS-GPS-200 gives
constexpr double P2_5 = 1.0 / 32.0;
constexpr double P2_19 = 1.0 / 524288.0;
constexpr double P2_29 = 1.0 / 536870912.0;
constexpr double P2_31 = 1.0 / 2147483648.0;
constexpr double P2_33 = P2_31 / 4.0;
constexpr double P2_43 = P2_33 / 1024.0;
constexpr double P2_55 = P2_43 / 4096.0;

// Rounds to the nearest LSB count; a negative count becomes its 64-bit two's complement, and
// PutBits keeps only the low bits. Example: af2 = -3·2^-55 gives -3, written in 8 bits as 0xFD.
std::uint64_t Raw(double value, double scale) {
  return static_cast<std::uint64_t>(std::llround(value / scale));
}

// Word 0 starts with the preamble; word 1 (bits 24..47) holds the 17-bit TOW count and the 3-bit
// subframe id at bits 43..45.
void PutHow(PackedGpsSubframe& sf, int id, int tow_count) {
  PutBits(sf, 0, 8, 0x8B);  // TLM preamble
  PutBits(sf, 24, 17, static_cast<std::uint64_t>(tow_count));
  PutBits(sf, 43, 3, static_cast<std::uint64_t>(id));
}

}  // namespace

void PutBits(PackedGpsSubframe& sf, int position, int width, std::uint64_t value) {
  // Bit i of the field goes to bit position + i, found in byte p/8 at bit 7 - p%8 counted from the
  // byte's top. Example: position 48, width 10 fills all of byte 6 and the top two bits of byte 7.
  for (int i = 0; i < width; ++i) {
    const int p = position + i;
    const unsigned bit = (value >> (width - 1 - i)) & 1u;
    // Zero bits are cleared as well, so a field can be rewritten over earlier bits.
    const auto mask = static_cast<std::uint8_t>(1u << (7 - p % 8));
    if (bit != 0) {
      sf[p / 8] = static_cast<std::uint8_t>(sf[p / 8] | mask);
    } else {
      sf[p / 8] = static_cast<std::uint8_t>(sf[p / 8] & ~mask);
    }
  }
}

GpsSubframeSet EncodeGpsSubframes(const core::eph_t& eph) {
  GpsSubframeSet s;
  int trans_week = 0;
  const double trans_sow = gnss::TimeToGpsWeek(eph.t_trans, &trans_week);
  // The TOW count is in 6-second units, e.g. 7200 s gives 1200; subframes 2 and 3 get 1201 and
  // 1202.
  const int tow_count = static_cast<int>(std::floor(trans_sow / 6.0));
  const double toc_sow = gnss::TimeToGpsWeek(eph.toc);

  PutHow(s.sf1, 1, tow_count);
  // Only the 10-bit week is sent, e.g. week 2111 is written as 63.
  PutBits(s.sf1, 48, 10, static_cast<std::uint64_t>(trans_week % 1024));
  PutBits(s.sf1, 58, 2, static_cast<std::uint64_t>(eph.l2_codes));
  PutBits(s.sf1, 60, 4, static_cast<std::uint64_t>(eph.ura_index));
  PutBits(s.sf1, 64, 6, static_cast<std::uint64_t>(eph.health));
  // The 10-bit IODC is split: its top 2 bits go here and its low 8 bits go in word 8.
  PutBits(s.sf1, 70, 2, static_cast<std::uint64_t>(eph.iodc >> 8));
  PutBits(s.sf1, 72, 1, static_cast<std::uint64_t>(eph.l2p_flag));
  PutBits(s.sf1, 160, 8, Raw(eph.tgd[0], P2_31));
  PutBits(s.sf1, 168, 8, static_cast<std::uint64_t>(eph.iodc & 0xFF));
  // toc is sent in 16-second units, e.g. 7200 s becomes 450.
  PutBits(s.sf1, 176, 16, Raw(toc_sow, 16.0));
  PutBits(s.sf1, 192, 8, Raw(eph.af2, P2_55));
  PutBits(s.sf1, 200, 16, Raw(eph.af1, P2_43));
  PutBits(s.sf1, 216, 22, Raw(eph.af0, P2_31));

  PutHow(s.sf2, 2, tow_count + 1);
  PutBits(s.sf2, 48, 8, static_cast<std::uint64_t>(eph.iode));
  PutBits(s.sf2, 56, 16, Raw(eph.crs, P2_5));
  // Dividing by PI as well as the LSB turns radian values into semicircle counts.
  PutBits(s.sf2, 72, 16, Raw(eph.delta_n, P2_43 * PI));
  PutBits(s.sf2, 88, 32, Raw(eph.m0, P2_31 * PI));
  PutBits(s.sf2, 120, 16, Raw(eph.cuc, P2_29));
  PutBits(s.sf2, 136, 32, Raw(eph.e, P2_33));
  PutBits(s.sf2, 168, 16, Raw(eph.cus, P2_29));
  PutBits(s.sf2, 184, 32, Raw(eph.sqrt_a, P2_19));
  PutBits(s.sf2, 216, 16, Raw(eph.toe_sow, 16.0));
  // Any nonzero fit value sets the fit interval flag.
  PutBits(s.sf2, 232, 1, eph.fit != 0.0 ? 1u : 0u);

  PutHow(s.sf3, 3, tow_count + 2);
  PutBits(s.sf3, 48, 16, Raw(eph.cic, P2_29));
  PutBits(s.sf3, 64, 32, Raw(eph.omega0, P2_31 * PI));
  PutBits(s.sf3, 96, 16, Raw(eph.cis, P2_29));
  PutBits(s.sf3, 112, 32, Raw(eph.i0, P2_31 * PI));
  PutBits(s.sf3, 144, 16, Raw(eph.crc, P2_5));
  PutBits(s.sf3, 160, 32, Raw(eph.omega, P2_31 * PI));
  PutBits(s.sf3, 192, 24, Raw(eph.omega_dot, P2_43 * PI));
  PutBits(s.sf3, 216, 8, static_cast<std::uint64_t>(eph.iode));
  PutBits(s.sf3, 224, 14, Raw(eph.idot, P2_43 * PI));
  return s;
}

std::array<std::uint32_t, 10> ToGpsWords(const PackedGpsSubframe& sf) {
  std::array<std::uint32_t, 10> words{};
  for (int k = 0; k < 10; ++k) {
    const std::uint32_t data = static_cast<std::uint32_t>(sf[3 * k]) << 16 |
                               static_cast<std::uint32_t>(sf[3 * k + 1]) << 8 | sf[3 * k + 2];
    // The 24 data bits move to bits 29..6; parity bits 5..0 and bits 31..30 stay zero.
    words[k] = data << 6;
  }
  return words;
}

}  // namespace morvex::testing
