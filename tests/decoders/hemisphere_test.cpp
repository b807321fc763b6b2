// The Hemisphere decoder: message framing, observations (message 96) and GPS
// ephemerides from raw subframe words (message 95).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/station.h"
#include "decoders/hemisphere_decoder.h"
#include "gnss/time.h"
#include "tests/decoders/stream_decode_util.h"
#include "tests/support/gps_subframe_builder.h"
#include "tests/support/hemisphere_stream_builder.h"

namespace morvex {
namespace {

using decoders::HemisphereDecoder;
using testing::HemisphereChannel;
using testing::HemisphereStreamBuilder;

constexpr int WEEK = 2300;
constexpr double C = 299792458.0;
constexpr double L1 = 0.19029367279836487;
constexpr double RANGE_TOLERANCE_M = 1e-6;

std::vector<core::Obs_Data> Decode(core::CStation& st, const HemisphereStreamBuilder& b,
                                   std::size_t piece = 0) {
  return testing::DecodeWith<HemisphereDecoder>(st, b.Bytes(), piece);
}

HemisphereChannel Channel(int prn, double psr) {
  HemisphereChannel c;
  c.prn = prn;
  c.snr_count = 200;
  c.psr_m = psr;
  c.phase_m = psr + 0.5;
  c.doppler_count = -4096;
  return c;
}

core::eph_t Ephemeris(int iode) {
  core::eph_t e;
  e.iode = iode;
  e.iodc = iode;
  e.t_trans = gnss::GpsWeekToTime(WEEK, 3600);
  e.toc = gnss::GpsWeekToTime(WEEK, 7200);
  e.toe_sow = 7200;
  e.sqrt_a = 5153.5;
  e.e = 0.01;
  return e;
}

TEST(HemisphereObservations, ChannelValues) {
  HemisphereChannel no_phase = Channel(7, 2.2e7);
  no_phase.phase_valid = false;
  no_phase.snr_count = 0;
  HemisphereChannel minus_two = Channel(120, 3.8e7);
  minus_two.doppler_count = -2;  // word B 0xFFFFFFE0 with the phase bit clear
  minus_two.phase_valid = false;
  const std::vector<HemisphereChannel> channels = {
      Channel(5, 2.1e7), {}, Channel(40, 2.3e7), no_phase, minus_two};
  HemisphereStreamBuilder b;
  b.AddObservations(WEEK, 100.0004, channels);
  core::CStation st;
  const auto epochs = Decode(st, b);
  ASSERT_EQ(epochs.size(), 1u);
  const core::Obs_Data& r = epochs[0];
  ASSERT_EQ(r.n, 3);  // the empty channel and PRN 40 (neither GPS nor SBAS) are skipped
  EXPECT_EQ(static_cast<double>(r.epoch.tow), 100.0004);  // the epoch keeps the receiver's time
  // The 0.4 ms beyond the whole millisecond are a clock offset in every range.
  const double clock_m = (100.0 - 100.0004) * C;
  const core::Obs_Sat& a = r.sat[0];
  EXPECT_EQ(a.sat, 5);
  EXPECT_NEAR(a.p[0], 2.1e7 - clock_m, RANGE_TOLERANCE_M);
  // The stored phase has the file's sign reversed: the offset that the range
  // loses, the stored phase gains, so both move alike in the file.
  EXPECT_NEAR(a.l[0], (2.1e7 + 0.5 + clock_m) / L1, RANGE_TOLERANCE_M / L1);
  // -(-4096 / 4096) m/s: a negative count beside a set phase bit is not moved by one.
  EXPECT_FLOAT_EQ(a.d[0], static_cast<float>(1.0 / L1));
  EXPECT_EQ(a.snr[0], 52);  // 10 log10(0.8192 * 200) + 30 = 52.1
  EXPECT_EQ(a.code[0], core::CODE_1C);
  EXPECT_EQ(static_cast<double>(a.p[1]), 0.0);
  EXPECT_EQ(r.sat[1].sat, 7);
  EXPECT_EQ(static_cast<double>(r.sat[1].l[0]), 0.0);
  EXPECT_EQ(r.sat[1].snr[0], 0);
  EXPECT_EQ(r.sat[2].sat, core::SatelliteNumber(120, core::SYS_SBAS));
  EXPECT_FLOAT_EQ(r.sat[2].d[0], static_cast<float>(2.0 / 4096.0 / L1));
}

TEST(HemisphereEphemeris, SubframeWordsBecomeAnEphemeris) {
  const core::eph_t in = Ephemeris(21);
  const testing::GpsSubframeSet set = testing::EncodeGpsSubframes(in);
  std::uint32_t swapped[3][10];
  const auto w1 = testing::ToGpsWords(set.sf1), w2 = testing::ToGpsWords(set.sf2),
             w3 = testing::ToGpsWords(set.sf3);
  for (int k = 0; k < 10; ++k) {
    // Subframe 2 in the first slot: the set is out of order.
    swapped[0][k] = w2[static_cast<std::size_t>(k)];
    swapped[1][k] = w1[static_cast<std::size_t>(k)];
    swapped[2][k] = w3[static_cast<std::size_t>(k)] | 0xC000003Fu;  // parity and spare bits
  }
  HemisphereStreamBuilder b;
  b.AddObservations(WEEK, 3600, std::vector<HemisphereChannel>{Channel(5, 2.1e7)});
  b.AddEphemeris(5, in);
  b.AddEphemeris(5, in);  // repeat
  b.AddEphemeris(33, Ephemeris(22));
  b.AddMessage(testing::HEMISPHERE_MSG_EPHEMERIS, testing::HemisphereEphemerisData(6, swapped));
  core::CStation st;
  Decode(st, b);
  ASSERT_EQ(st.m_gpsEphNum, 1);
  const core::eph_t& e = st.m_gpsEph[4];
  EXPECT_EQ(e.iode, 21);
  EXPECT_EQ(e.week, WEEK);  // the 10-bit week next to the observations' week
  EXPECT_DOUBLE_EQ(e.toe_sow, 7200);
  EXPECT_DOUBLE_EQ(e.sqrt_a, 5153.5);
}

TEST(HemisphereFraming, DamageCostsOnlyTheDamagedMessage) {
  auto stream = [] {
    HemisphereStreamBuilder b;
    for (int k = 0; k < 5; ++k) {
      b.AddObservations(WEEK, 10.0 + k, std::vector<HemisphereChannel>{Channel(5, 2.1e7 + k)});
    }
    return b;
  };
  const HemisphereStreamBuilder intact = stream();
  const std::size_t at = intact.MessageOffsets()[2];
  const std::size_t end = intact.MessageOffsets()[3];
  struct Case {
    const char* name;
    std::size_t offset;  // byte incremented
  };
  const Case cases[] = {
      {"sync", at + 1},  {"length", at + 6}, {"length above 320", at + 7},
      {"data", at + 20}, {"sum", end - 4},   {"CR LF", end - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HemisphereStreamBuilder damaged = stream();
    damaged.IncrementByte(c.offset);
    core::CStation st;
    const auto epochs = Decode(st, damaged);
    std::vector<double> tows;
    for (const auto& e : epochs) tows.push_back(static_cast<double>(e.epoch.tow));
    EXPECT_EQ(tows, (std::vector<double>{10, 11, 13, 14}));
  }
  // "$$BIN": the second "$" starts the message.
  HemisphereStreamBuilder b;
  const std::uint8_t stray[] = {'$', '$', 'B', '$'};
  b.AddBytes(stray);
  b.AddBytes(intact.Bytes());
  core::CStation st;
  EXPECT_EQ(Decode(st, b).size(), 5u);
}

TEST(HemisphereFraming, CutAtEveryOffsetAndDecodedInPieces) {
  HemisphereStreamBuilder b;
  b.AddEphemeris(5, Ephemeris(21));
  for (int k = 0; k < 3; ++k) {
    b.AddObservations(WEEK, 10.0 + k, std::vector<HemisphereChannel>{Channel(5, 2.1e7)});
  }
  const std::vector<std::uint8_t>& all = b.Bytes();
  const auto& offsets = b.MessageOffsets();
  for (std::size_t cut = 0; cut <= all.size(); ++cut) {
    std::size_t whole = 0;
    for (std::size_t k = 1; k < offsets.size(); ++k) {
      const std::size_t end_of = k + 1 < offsets.size() ? offsets[k + 1] : all.size();
      if (end_of <= cut) ++whole;
    }
    core::CStation st;
    const std::span<const std::uint8_t> part(all.data(), cut);
    ASSERT_EQ(testing::DecodeWith<HemisphereDecoder>(st, part).size(), whole) << cut;
  }
  for (std::size_t piece : {1u, 7u, 331u, 332u, 333u}) {
    core::CStation st;
    EXPECT_EQ(Decode(st, b, piece).size(), 3u) << piece;
    EXPECT_EQ(st.m_gpsEphNum, 1) << piece;
  }
}

}  // namespace
}  // namespace morvex
