#include "decoders/gps_subframe.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "core/station.h"
#include "decoders/common/bit_reader.h"
#include "gnss/time.h"
#include "tests/support/gps_subframe_builder.h"

namespace morvex {
namespace {

using decoders::GpsWeekReference;
using testing::EncodeGpsSubframes;
using testing::GpsSubframeSet;
using testing::PutBits;

constexpr double TIME_TOLERANCE_S = 1e-9;

// A plausible GPS ephemeris in engineering units (values of a 2013 broadcast).
core::eph_t SampleEphemeris(int week, double toe_sow, double trans_sow) {
  core::eph_t e;
  e.iode = 46;
  e.iodc = 0x12E;  // low byte 46
  e.ura_index = 2;
  e.health = 0;
  e.l2_codes = 1;
  e.l2p_flag = 1;
  e.week = week;
  e.toe_sow = toe_sow;
  e.toc = gnss::GpsWeekToTime(week, toe_sow);
  e.t_trans = gnss::GpsWeekToTime(week, trans_sow);
  e.sqrt_a = 5153.659;
  e.e = 2.4175213184e-03;
  e.i0 = 0.96044927450;
  e.omega0 = 2.438194543;
  e.omega = 0.40835285082;
  e.m0 = 2.202551220;
  e.delta_n = 5.016994692e-09;
  e.omega_dot = -8.18712674e-09;
  e.idot = -7.500312418e-12;
  e.crc = 255.1875;
  e.crs = -8.9375;
  e.cuc = -4.284083843e-07;
  e.cus = 6.416812539e-06;
  e.cic = -7.264316082e-08;
  e.cis = 2.793967724e-08;
  e.af0 = 8.32425e-05;
  e.af1 = 3.75167e-12;
  e.af2 = 0.0;
  e.tgd[0] = 8.381903172e-09;
  return e;
}

bool DecodeSet(core::eph_t* eph, const GpsSubframeSet& s, int reference_week) {
  return decoders::DecodeGpsSubframeSet(eph, s.sf1, s.sf2, s.sf3, GpsWeekReference{reference_week});
}

TEST(ExtractBits, ReadsMostSignificantBitFirstAcrossBytes) {
  const std::array<std::uint8_t, 5> buf = {0x8B, 0x12, 0x34, 0xF0, 0x01};
  struct Case {
    int position, width;
    std::uint32_t expected;
  };
  const Case cases[] = {{0, 8, 0x8B},    {0, 1, 1},           {1, 3, 0},       {4, 8, 0xB1},
                        {8, 16, 0x1234}, {0, 32, 0x8B1234F0}, {28, 12, 0x001}, {24, 4, 0xF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(decoders::ExtractBits(buf, c.position, c.width), c.expected);
  }
  // Signed fields take their top bit as the sign: 0xF0 as 8 bits is -16.
  EXPECT_EQ(decoders::ExtractSignedBits(buf, 24, 8), -16);
  EXPECT_EQ(decoders::ExtractSignedBits(buf, 8, 8), 0x12);
  EXPECT_EQ(decoders::ExtractSignedBits(buf, 0, 32), static_cast<std::int32_t>(0x8B1234F0u));
}

TEST(GpsSubframes, DecodeEveryFieldWithinItsResolution) {
  const core::eph_t in = SampleEphemeris(1761, 324000.0, 317610.0);
  core::eph_t out;
  ASSERT_TRUE(DecodeSet(&out, EncodeGpsSubframes(in), 1761));

  EXPECT_EQ(out.iode, 46);
  EXPECT_EQ(out.iodc, 0x12E);
  EXPECT_EQ(out.ura_index, 2);
  EXPECT_EQ(out.l2_codes, 1);
  EXPECT_EQ(out.l2p_flag, 1);
  EXPECT_EQ(out.week, 1761);
  EXPECT_EQ(out.toe_sow, 324000.0);
  EXPECT_EQ(out.toc_sow, 0.0);  // left to the caller
  EXPECT_EQ(out.sat, 0);
  EXPECT_NEAR(gnss::TimeDiff(out.toe, gnss::GpsWeekToTime(1761, 324000.0)), 0.0, TIME_TOLERANCE_S);
  EXPECT_NEAR(gnss::TimeDiff(out.toc, gnss::GpsWeekToTime(1761, 324000.0)), 0.0, TIME_TOLERANCE_S);
  EXPECT_NEAR(gnss::TimeDiff(out.t_trans, gnss::GpsWeekToTime(1761, 317610.0)), 0.0,
              TIME_TOLERANCE_S);

  // Half the least significant bit of each field (IS-GPS-200 tables 20-I, 20-III).
  const double pi = 3.1415926535898;
  struct Field {
    const char* name;
    double got, want, half_lsb;
  };
  const Field fields[] = {
      {"sqrt_a", out.sqrt_a, in.sqrt_a, std::ldexp(1.0, -20)},
      {"e", out.e, in.e, std::ldexp(1.0, -33)},
      {"i0", out.i0, in.i0, std::ldexp(pi, -32)},
      {"omega0", out.omega0, in.omega0, std::ldexp(pi, -32)},
      {"omega", out.omega, in.omega, std::ldexp(pi, -32)},
      {"m0", out.m0, in.m0, std::ldexp(pi, -32)},
      {"delta_n", out.delta_n, in.delta_n, std::ldexp(pi, -43)},
      {"omega_dot", out.omega_dot, in.omega_dot, std::ldexp(pi, -43)},
      {"idot", out.idot, in.idot, std::ldexp(pi, -43)},
      {"crc", out.crc, in.crc, std::ldexp(1.0, -6)},
      {"crs", out.crs, in.crs, std::ldexp(1.0, -6)},
      {"cuc", out.cuc, in.cuc, std::ldexp(1.0, -30)},
      {"cus", out.cus, in.cus, std::ldexp(1.0, -30)},
      {"cic", out.cic, in.cic, std::ldexp(1.0, -30)},
      {"cis", out.cis, in.cis, std::ldexp(1.0, -30)},
      {"af0", out.af0, in.af0, std::ldexp(1.0, -32)},
      {"af1", out.af1, in.af1, std::ldexp(1.0, -44)},
      {"tgd", out.tgd[0], in.tgd[0], std::ldexp(1.0, -32)},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    // The decimal constants C33 and C43 sit a little below their powers of
    // two, which adds a relative 1e-15 on top of the rounding.
    EXPECT_NEAR(f.got, f.want, f.half_lsb * 1.000001 + std::fabs(f.want) * 1e-14);
  }
  EXPECT_DOUBLE_EQ(out.a, out.sqrt_a * out.sqrt_a);
}

TEST(GpsSubframes, ScaleFactorsAreTheInterfaceValues) {
  GpsSubframeSet s = EncodeGpsSubframes(SampleEphemeris(1761, 324000.0, 317610.0));
  PutBits(s.sf2, 88, 32, 0x40000000u);   // M0 = 2^30 * 2^-31 semicircles = pi/2
  PutBits(s.sf2, 136, 32, 0x40000000u);  // e = 2^30 * C33
  PutBits(s.sf1, 192, 8, 0xFFu);         // af2 = -1 * C55
  core::eph_t out;
  ASSERT_TRUE(DecodeSet(&out, s, 1761));
  EXPECT_EQ(out.m0, 3.1415926535898 / 2.0);
  EXPECT_EQ(out.e, 1073741824.0 * 1.164153218269348e-10);
  EXPECT_EQ(out.af2, -2.775557561562891e-17);
}

TEST(GpsSubframes, RejectsSetsOutOfOrderOrWithMismatchedIssues) {
  const GpsSubframeSet good = EncodeGpsSubframes(SampleEphemeris(1761, 324000.0, 317610.0));
  core::eph_t eph;
  EXPECT_FALSE(decoders::DecodeGpsSubframeSet(&eph, good.sf2, good.sf1, good.sf3, {1761}));
  EXPECT_FALSE(decoders::DecodeGpsSubframeSet(&eph, good.sf1, good.sf3, good.sf2, {1761}));

  // IODE of subframe 3 agrees with subframe 2 but not with the IODC low byte.
  GpsSubframeSet s = good;
  PutBits(s.sf1, 168, 8, 47);
  EXPECT_FALSE(DecodeSet(&eph, s, 1761));
  s = good;
  PutBits(s.sf3, 216, 8, 47);
  EXPECT_FALSE(DecodeSet(&eph, s, 1761));

  // A subframe id outside 1..3 changes nothing.
  s = good;
  PutBits(s.sf1, 43, 3, 4);
  core::eph_t untouched;
  untouched.iode = 99;
  EXPECT_EQ(decoders::DecodeGpsSubframe(&untouched, s.sf1, {1761}), 0);
  EXPECT_EQ(untouched.iode, 99);
}

TEST(GpsSubframes, ToeEarlyInNextWeekMovesTheWeekOn) {
  // Sent on Saturday 22:00 of week 1761, toe Sunday 04:00 of week 1762.
  core::eph_t in = SampleEphemeris(1761, 0.0, 597600.0);
  in.toe_sow = 14400.0;
  in.toc = gnss::GpsWeekToTime(1762, 14400.0);
  core::eph_t out;
  ASSERT_TRUE(DecodeSet(&out, EncodeGpsSubframes(in), 1761));
  EXPECT_EQ(out.week, 1762);
  EXPECT_NEAR(gnss::TimeDiff(out.toe, gnss::GpsWeekToTime(1762, 14400.0)), 0.0, TIME_TOLERANCE_S);
  EXPECT_NEAR(gnss::TimeDiff(out.toc, gnss::GpsWeekToTime(1762, 14400.0)), 0.0, TIME_TOLERANCE_S);
  // The transmission keeps its instant (-7200 s of week 1762).
  EXPECT_NEAR(gnss::TimeDiff(out.t_trans, gnss::GpsWeekToTime(1761, 597600.0)), 0.0,
              TIME_TOLERANCE_S);
}

TEST(GpsSubframes, FitFlagIsStoredAsOneNotHours) {
  GpsSubframeSet s = EncodeGpsSubframes(SampleEphemeris(1761, 324000.0, 317610.0));
  PutBits(s.sf2, 232, 1, 1);
  core::eph_t out;
  ASSERT_TRUE(DecodeSet(&out, s, 1761));
  EXPECT_EQ(out.fit, 1.0);
}

TEST(GpsSubframes, TenBitWeekResolvesNearTheReferenceWeek) {
  // Raw week 0 while the current week is 2100 is week 2048.
  core::eph_t in = SampleEphemeris(2048, 324000.0, 317610.0);
  core::eph_t out;
  ASSERT_TRUE(DecodeSet(&out, EncodeGpsSubframes(in), 2100));
  EXPECT_EQ(out.week, 2048);
  EXPECT_EQ(gnss::ResolveGpsWeek(0, 2100), 2048);
  // Without a reference the computer clock decides; the result is a full
  // week that keeps the raw week modulo 1024.
  ASSERT_TRUE(DecodeSet(&out, EncodeGpsSubframes(in), 0));
  EXPECT_EQ(out.week % 1024, 0);
  EXPECT_GE(out.week, 2048);
}

TEST(PackGpsWords, KeepsTheTwentyFourDataBitsOfEachWord) {
  const GpsSubframeSet s = EncodeGpsSubframes(SampleEphemeris(1761, 324000.0, 317610.0));
  std::array<std::uint32_t, 10> words = testing::ToGpsWords(s.sf2);
  // Parity and the two spare top bits are not data.
  for (std::uint32_t& w : words) w |= 0xC000002Au;
  std::array<std::uint8_t, 30> packed{};
  decoders::PackGpsWords(words.data(), packed.data());
  EXPECT_EQ(packed, s.sf2);

  const std::uint32_t one[10] = {0x3FFFFFC0u, 0x00000040u, 0x20000000u};
  decoders::PackGpsWords(one, packed.data());
  EXPECT_EQ(packed[0], 0xFF);
  EXPECT_EQ(packed[2], 0xFF);
  EXPECT_EQ(packed[5], 0x01);
  EXPECT_EQ(packed[6], 0x80);
}

TEST(AcceptGpsEphemeris, IodeChangeIsTheOnlyWayIn) {
  core::CStation station;
  core::eph_t eph = SampleEphemeris(1761, 324000.0, 317610.0);
  eph.iode = 0;  // the first ephemeris of a PRN is stored even with IODE 0
  EXPECT_EQ(decoders::AcceptGpsEphemeris(station, 5, eph), decoders::EPH_STORED);
  EXPECT_EQ(decoders::AcceptGpsEphemeris(station, 5, eph), decoders::EPH_REPEAT);
  eph.toe_sow += 7200.0;  // a new toe with the same IODE is still a repeat
  EXPECT_EQ(decoders::AcceptGpsEphemeris(station, 5, eph), decoders::EPH_REPEAT);
  eph.iode = 1;
  EXPECT_EQ(decoders::AcceptGpsEphemeris(station, 5, eph), decoders::EPH_STORED);
  EXPECT_EQ(decoders::AcceptGpsEphemeris(station, 6, eph), decoders::EPH_STORED);

  EXPECT_EQ(station.m_gpsEphNum, 3);
  ASSERT_EQ(station.m_gpsEphList.size(), 3u);
  EXPECT_EQ(station.m_gpsEphList[1].sat, 5);
  EXPECT_EQ(station.m_gpsEphList[2].sat, 6);
  EXPECT_EQ(station.m_gpsEph[4].iode, 1);
  EXPECT_EQ(station.m_gpsEph[4].toe_sow, 331200.0);
}

}  // namespace
}  // namespace morvex
