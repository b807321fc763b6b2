/*
 * Checks how ephemeris logs in a binary receiver stream become station records: raw GPS subframes,
 * decoded GPS values, GLONASS, the IONUTC ionosphere and UTC log, and BeiDou in two layouts. Each
 * test sets the header week and seconds with At before adding logs. It then decodes the bytes into
 * a fresh CStation through DecodeBytes and reads the per-system arrays (indexed by PRN or slot
 * minus one), their counters and their lists. Repeats, out-of-range numbers and non-finite values
 * are expected to leave the counters unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/station.h"
#include "gnss/time.h"
#include "tests/decoders/novatel_test_util.h"
#include "tests/support/novatel_stream_builder.h"

namespace morvex {
namespace {

using testing::NovatelStreamBuilder;

constexpr double TIME_TOLERANCE_S = 1e-9;

// Builds a GPS record with both a and sqrt_a set and toe equal to toc. IODE and IODC come from the
// argument, so callers can make records that are, or are not, repeats of one another.
core::eph_t GpsEphemeris(int iode) {
  // PRN 1 of the recorded 2013 file (GPSEPHEMA), week 1761.
  core::eph_t e;
  e.iode = iode;
  e.iodc = iode;
  e.week = 1761;
  e.toe_sow = 324000.0;
  e.toc = gnss::GpsWeekToTime(1761, 324000.0);
  e.toe = e.toc;
  e.t_trans = gnss::GpsWeekToTime(1761, 317610.0);
  e.a = 2.656042496e+07;
  e.sqrt_a = std::sqrt(e.a);
  e.delta_n = 5.016994692e-09;
  e.m0 = 2.202551220e+00;
  e.e = 2.4175213184e-03;
  e.omega = 4.0835285082e-01;
  e.cuc = -4.284083843e-07;
  e.cus = 6.416812539e-06;
  e.crc = 2.55187500e+02;
  e.crs = -8.93750000e+00;
  e.cic = -7.264316082e-08;
  e.cis = 2.793967724e-08;
  e.i0 = 9.6044927450e-01;
  e.idot = -7.500312418e-12;
  e.omega0 = 2.438194543e+00;
  e.omega_dot = -8.18712674e-09;
  e.tgd[0] = 8.381903172e-09;
  e.af0 = 8.32425e-05;
  e.af1 = 3.75167e-12;
  e.ura_index = 0;
  return e;
}

core::CStation& Decode(core::CStation& station, const NovatelStreamBuilder& b) {
  testing::DecodeBytes(station, b.Bytes());
  return station;
}

TEST(NovatelRawEphem, SubframesBecomeAnEphemerisInTheFramesWeek) {
  NovatelStreamBuilder b;
  // The 10-bit week (737) is resolved against the header's full week, so a
  // 2013 file decodes to 2013 whatever the computer clock says.
  b.At(1761, 317640).AddRawEphem(12, GpsEphemeris(46));
  core::CStation station;
  Decode(station, b);
  ASSERT_EQ(station.m_gpsEphNum, 1);
  const core::eph_t& e = station.m_gpsEph[11];
  EXPECT_EQ(e.sat, 12);
  EXPECT_EQ(e.iode, 46);
  EXPECT_EQ(e.week, 1761);
  EXPECT_NEAR(gnss::TimeDiff(e.toe, gnss::GpsWeekToTime(1761, 324000.0)), 0.0, TIME_TOLERANCE_S);
  // sqrt_a passes through the subframe's scaled integer, so it is compared within one least
  // significant bit of that field, 2^-19.
  EXPECT_NEAR(e.sqrt_a, std::sqrt(2.656042496e+07), std::ldexp(1.0, -19));

  // The nearest week of the frame's era, early weeks included (the clock's
  // rule would put 1999-2000 data 1024 weeks later).
  struct Era {
    int header_week, expected_week;
  };
  // Header weeks 1024 and 2048 both give raw week 0, while 1036 and 1048 give 12 and 24. Each case
  // expects exactly the header week back, so the week is resolved from the header alone.
  for (const Era era : {Era{1024, 1024}, Era{1036, 1036}, Era{1048, 1048}, Era{1560, 1560},
                        Era{2048, 2048}, Era{2300, 2300}}) {
    SCOPED_TRACE(era.header_week);
    core::eph_t eph = GpsEphemeris(46);
    eph.week = era.header_week;
    eph.toc = eph.toe = gnss::GpsWeekToTime(era.header_week, 324000.0);
    eph.t_trans = gnss::GpsWeekToTime(era.header_week, 317610.0);
    NovatelStreamBuilder w;
    w.At(era.header_week, 317640).AddRawEphem(12, eph);
    core::CStation dated;
    Decode(dated, w);
    ASSERT_EQ(dated.m_gpsEphNum, 1);
    EXPECT_EQ(dated.m_gpsEph[11].week, era.expected_week);
  }

  // Out-of-range PRNs and a body shorter than three subframes are ignored.
  NovatelStreamBuilder bad;
  // One PRN lies below the valid range and one above it, so neither log may be stored.
  bad.At(1761, 317640).AddRawEphem(0, GpsEphemeris(47)).AddRawEphem(33, GpsEphemeris(48));
  NovatelStreamBuilder full;
  full.At(1761, 317640).AddRawEphem(3, GpsEphemeris(49));
  // The body is cut from a valid PRN 3 log. The first 28 bytes of the stream are the header and
  // the last four end the log, so dropping five leaves the body one byte short of the three
  // subframes.
  const std::vector<std::uint8_t> body(full.Bytes().begin() + 28, full.Bytes().end() - 5);
  bad.AddLog(testing::NOVATEL_RAWEPHEM, body);
  core::CStation other;
  Decode(other, bad);
  EXPECT_EQ(other.m_gpsEphNum, 0);
}

TEST(NovatelGpsEphem, EngineeringValuesFillTheRecord) {
  core::eph_t in = GpsEphemeris(46);
  in.ura_index = 3;
  NovatelStreamBuilder b;
  // Same PRN and IODE twice: the second log must leave the count at 1 and add nothing to the list.
  b.At(1761, 317610).AddGpsEphem(1, in).AddGpsEphem(1, in);  // the second is a repeat
  core::CStation station;
  Decode(station, b);
  ASSERT_EQ(station.m_gpsEphNum, 1);
  ASSERT_EQ(station.m_gpsEphList.size(), 1u);
  const core::eph_t& e = station.m_gpsEphList[0];
  EXPECT_EQ(e.sat, 1);
  EXPECT_EQ(e.iode, 46);
  EXPECT_EQ(e.iodc, 46);
  EXPECT_EQ(e.week, 1761);
  EXPECT_EQ(e.ura_index, 3);
  EXPECT_EQ(e.a, 2.656042496e+07);
  EXPECT_EQ(e.sqrt_a, std::sqrt(2.656042496e+07));
  EXPECT_EQ(e.toe_sow, 324000.0);
  // toc_sow stays zero; the clock epoch is carried only as the instant toc.
  EXPECT_EQ(e.toc_sow, 0.0);
  EXPECT_EQ(e.m0, in.m0);
  EXPECT_EQ(e.omega_dot, in.omega_dot);
  EXPECT_EQ(e.tgd[0], in.tgd[0]);
  EXPECT_EQ(e.af1, in.af1);
  EXPECT_EQ(e.fit, core::FIT_FLAG_UNKNOWN);  // the log carries no fit interval flag
  EXPECT_NEAR(gnss::TimeDiff(e.toe, gnss::GpsWeekToTime(1761, 324000.0)), 0.0, TIME_TOLERANCE_S);
  EXPECT_NEAR(gnss::TimeDiff(e.toc, gnss::GpsWeekToTime(1761, 324000.0)), 0.0, TIME_TOLERANCE_S);
  EXPECT_NEAR(gnss::TimeDiff(e.t_trans, gnss::GpsWeekToTime(1761, 317610.0)), 0.0,
              TIME_TOLERANCE_S);
}

TEST(NovatelGpsEphem, TransmissionBeforeTheWeekOfToeKeepsItsInstant) {
  // Sent Saturday 23:00 of week 1761; toe Sunday 02:00 of week 1762.
  core::eph_t in = GpsEphemeris(50);
  // 601200 s is 6 x 86400 + 82800, Saturday 23:00, three hours before toe at week 1762, 7200 s.
  // The header stays in week 1761, yet the record must take toe's week 1762 while t_trans keeps
  // its instant in week 1761.
  in.week = 1762;
  in.toe_sow = 7200.0;
  in.toc = gnss::GpsWeekToTime(1762, 7200.0);
  in.t_trans = gnss::GpsWeekToTime(1761, 601200.0);
  NovatelStreamBuilder b;
  b.At(1761, 601200).AddGpsEphem(2, in);
  core::CStation station;
  Decode(station, b);
  ASSERT_EQ(station.m_gpsEphNum, 1);
  const core::eph_t& e = station.m_gpsEph[1];
  EXPECT_EQ(e.week, 1762);
  EXPECT_NEAR(gnss::TimeDiff(e.toe, gnss::GpsWeekToTime(1762, 7200.0)), 0.0, TIME_TOLERANCE_S);
  EXPECT_NEAR(gnss::TimeDiff(e.t_trans, gnss::GpsWeekToTime(1761, 601200.0)), 0.0,
              TIME_TOLERANCE_S);
}

TEST(NovatelGpsEphem, ValuesThatAreNotNumbersDropTheLog) {
  core::eph_t in = GpsEphemeris(46);
  // A NaN eccentricity makes the whole log unusable, so nothing is stored and the counter stays 0.
  in.e = std::numeric_limits<double>::quiet_NaN();
  NovatelStreamBuilder b;
  b.At(1761, 317610).AddGpsEphem(1, in);
  core::CStation station;
  Decode(station, b);
  EXPECT_EQ(station.m_gpsEphNum, 0);
}

core::geph_t GloEphemeris(int slot, int channel, double toe_sow, double tof_sow, int health) {
  core::geph_t g;
  // Satellites are numbered 32 + slot here; the decoded record is expected to keep that number, so
  // slot 10 gives 42.
  g.sat = 32 + slot;
  g.freq_channel = channel;
  g.iode = 45;
  g.health = health;
  g.age = 2;
  g.toe = gnss::GpsWeekToTime(1860, toe_sow);
  g.tof = gnss::GpsWeekToTime(1860, tof_sow);
  g.pos[0] = 1.2e7;
  g.pos[1] = -1.9e7;
  g.pos[2] = 8.0e6;
  g.vel[0] = 1200.5;
  g.acc[2] = -2.8e-6;
  g.tau_n = 1.2e-4;
  g.gamma_n = 1.8e-12;
  return g;
}

TEST(NovatelGloEphemeris, FillsTheRecordAndPlacesTheFrameTimeNearToe) {
  // toe 202517 s of week 1860 (Tuesday 08:15:17 GPS) with a frame of the same
  // day; frames whose GLONASS time of day (Moscow, 10783 s ahead) lies on the
  // other side of midnight from toe, one day back and one day forward.
  struct Case {
    double toe, tof;
  };
  // Case 1: the frame is 750 s before toe. Case 2: toe is 173800 s (early Tuesday) and the frame
  // 162000 s (Monday 21:00). Case 3: toe is 258900 s (Tuesday 23:55) and the frame 259800 s
  // (Wednesday 00:10). In each case tof must come back as the frame's own GPS instant.
  const Case cases[] = {{202517.0, 201767.0},
                        {172800.0 + 1000.0, 172800.0 - 10800.0},
                        {259200.0 - 300.0, 259200.0 + 600.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tof);
    NovatelStreamBuilder b;
    b.At(1860, c.toe).AddGloEphemeris(GloEphemeris(10, -7, c.toe, c.tof, 0), 10783);
    core::CStation station;
    Decode(station, b);
    ASSERT_EQ(station.m_gloEphNum, 1);
    const core::geph_t& g = station.m_gloEph[9];
    EXPECT_EQ(g.sat, 42);
    EXPECT_EQ(g.freq_channel, -7);
    EXPECT_EQ(g.iode, 45);
    EXPECT_EQ(g.age, 2);
    EXPECT_EQ(g.pos[1], -1.9e7);
    EXPECT_EQ(g.vel[0], 1200.5);
    EXPECT_EQ(g.acc[2], -2.8e-6);
    EXPECT_EQ(g.tau_n, 1.2e-4);
    EXPECT_EQ(g.gamma_n, 1.8e-12);
    EXPECT_NEAR(gnss::TimeDiff(g.toe, gnss::GpsWeekToTime(1860, c.toe)), 0.0, TIME_TOLERANCE_S);
    EXPECT_NEAR(gnss::TimeDiff(g.tof, gnss::GpsWeekToTime(1860, c.tof)), 0.0, TIME_TOLERANCE_S);
  }
}

TEST(NovatelGloEphemeris, RepeatsNeedTheSameToeAndHealth) {
  NovatelStreamBuilder b;
  b.At(1860, 202517);
  // Slot 3 is stored, repeated with only tof changed, then stored again after a health change and
  // again for a new toe. Slots 4 and 27 add two more, giving 5, and the last slot-3 record (health
  // 1) is the one left in m_gloEph[2].
  b.AddGloEphemeris(GloEphemeris(3, 5, 202500.0, 202400.0, 0));
  b.AddGloEphemeris(GloEphemeris(3, 5, 202500.0, 202430.0, 0));   // repeat
  b.AddGloEphemeris(GloEphemeris(3, 5, 202500.0, 202460.0, 1));   // health changed
  b.AddGloEphemeris(GloEphemeris(3, 5, 204300.0, 204200.0, 1));   // new toe
  b.AddGloEphemeris(GloEphemeris(4, 5, 204300.0, 204200.0, 1));   // other slot
  b.AddGloEphemeris(GloEphemeris(27, 5, 204300.0, 204200.0, 0));  // a spare
  core::CStation station;
  Decode(station, b);
  EXPECT_EQ(station.m_gloEphNum, 5);
  EXPECT_EQ(station.m_gloEphList.size(), 5u);
  EXPECT_EQ(station.m_gloEph[2].health, 1);
  EXPECT_EQ(station.m_gloEph[3].sat, 36);
  EXPECT_EQ(station.m_gloEph[26].sat, core::SatelliteNumber(27, core::SYS_GLONASS));

  // Slots outside 1..27 and channels beyond +13 are not GLONASS satellites.
  NovatelStreamBuilder bad;
  // Slot 28, slot 0 and channel 14 are each rejected, so no record is stored.
  bad.At(1860, 202517).AddGloEphemeris(GloEphemeris(28, 0, 202500.0, 202400.0, 0));
  bad.AddGloEphemeris(GloEphemeris(0, 0, 202500.0, 202400.0, 0));
  bad.AddGloEphemeris(GloEphemeris(5, 14, 202500.0, 202400.0, 0));
  core::CStation other;
  Decode(other, bad);
  EXPECT_EQ(other.m_gloEphNum, 0);
}

// An IONUTC body (message 8) with the values of the recorded 2015 log.
std::vector<std::uint8_t> IonUtcBody(std::uint32_t week, std::int32_t leap, double a0) {
  // Writes four alpha and then four beta terms. a0, the following double, 405504 and the week then
  // land in m_utcParams[0], [1], [2] and [3], and the leap-second count goes in the third field of
  // the last group.
  testing::LeWriter b;
  for (double v : {1.024454832077026e-08, 2.235174179077148e-08, -5.96046447753906e-08,
                   -1.192092895507812e-07, 94208.0, 98304.0, -131072.0, -524288.0}) {
    b.F64(v);
  }
  b.U32(week).U32(405504).F64(a0).F64(-2.664535259e-15);
  b.U32(1851).U32(3).U32(static_cast<std::uint32_t>(leap)).U32(17).U32(0);
  return b.Bytes();
}

TEST(NovatelIonUtc, KeepsTheBroadcastIonosphereAndUtcParameters) {
  struct Case {
    const char* name;
    std::uint32_t logged_week;
    std::int32_t leap;
    double a0;
    bool kept;
    int week;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // An eight-bit week is resolved against header week 1860. 1860 mod 256 = 68 gives 1860; 1790 mod
  // 256 = 254 gives 1790 (70 weeks back) rather than 2046 (186 ahead). A NaN a0 or a leap-second
  // count of -3 drops both the ionosphere and the UTC values.
  const Case cases[] = {
      {"full week", 1860, 17, -1.862645149230957e-09, true, 1860},
      {"week in eight bits", 1860 % 256, 17, -1.862645149230957e-09, true, 1860},
      {"eight bits across a 256-week boundary", 1790 % 256, 17, 0.0, true, 1790},
      {"not finite", 1860, 17, nan, false, 0},
      {"leap seconds out of range", 1860, -3, 0.0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NovatelStreamBuilder b;
    b.At(1860, 201570.21).AddLog(8, IonUtcBody(c.logged_week, c.leap, c.a0));
    core::CStation station;
    Decode(station, b);
    EXPECT_EQ(station.m_ionKnown, c.kept);
    EXPECT_EQ(station.m_utcKnown, c.kept);
    if (!c.kept) continue;
    EXPECT_EQ(station.m_ionAlpha[0], 1.024454832077026e-08);
    EXPECT_EQ(station.m_ionAlpha[3], -1.192092895507812e-07);
    EXPECT_EQ(station.m_ionBeta[1], 98304.0);
    EXPECT_EQ(station.m_ionBeta[3], -524288.0);
    EXPECT_EQ(station.m_utcParams[0], c.a0);
    EXPECT_EQ(station.m_utcParams[1], -2.664535259e-15);
    EXPECT_EQ(station.m_utcParams[2], 405504.0);
    EXPECT_EQ(station.m_utcParams[3], c.week);
    EXPECT_EQ(station.m_navLeapSeconds, 17);
  }
}

core::eph_t BdsEphemeris(double toc_sow) {
  core::eph_t e;
  // BeiDou week 0 starts at GPS week 1356 and BDT runs 14 s behind GPS time. The record is
  // expected in GPS time, so toc 14400 s of BDT week 500 becomes 14414 s of GPS week 1856.
  e.week = 1356 + 500;  // BeiDou week 500
  e.toc_sow = toc_sow;
  e.iode = 1;
  e.iodc = 2;
  e.ura_index = 2;
  e.health = 0;
  e.tgd[0] = 5.3e-9;
  e.tgd[1] = -2.1e-9;
  e.sqrt_a = 6493.4;
  e.e = 6.1e-4;
  e.i0 = 0.96;
  e.omega0 = -1.2;
  e.omega = 2.1;
  e.m0 = 0.3;
  e.delta_n = 4.1e-9;
  e.omega_dot = -6.9e-9;
  e.idot = 1.1e-10;
  e.crc = 180.5;
  e.crs = 30.25;
  e.cuc = 1.5e-6;
  e.cus = 9.5e-6;
  e.cic = -2.1e-8;
  e.cis = 3.7e-8;
  e.af0 = -3.5e-4;
  e.af1 = 1.2e-11;
  e.af2 = 0.0;
  return e;
}

TEST(NovatelBdsEphemeris, BothLayoutsFillTheRecord) {
  for (std::uint16_t id : {testing::NOVATEL_BDSEPHEMERIS, testing::NOVATEL_BDSEPHEMERIS_1696}) {
    SCOPED_TRACE(id);
    NovatelStreamBuilder b;
    b.At(1856, 10000).AddBdsEphemeris(7, BdsEphemeris(14400.0), id);
    core::CStation station;
    Decode(station, b);
    ASSERT_EQ(station.m_bdsEphNum, 1);
    const core::eph_t& e = station.m_bdsEph[6];
    EXPECT_EQ(e.sat, 7);  // the BeiDou PRN
    // BDT week 500, 14400 s is GPS week 1856, 14414 s: the context keeps GPS time.
    EXPECT_EQ(e.week, 1856);
    EXPECT_EQ(e.toc_sow, 14414.0);
    EXPECT_EQ(e.toe_sow, 14414.0);
    EXPECT_EQ(e.iode, 1);
    EXPECT_EQ(e.iodc, 2);
    EXPECT_EQ(e.ura_index, 2);
    EXPECT_EQ(e.tgd[0], 5.3e-9);
    // The BDSEPHEMERIS layout is expected to fill only the first group delay, leaving tgd[1] at 0;
    // the 1696 layout fills both.
    EXPECT_EQ(e.tgd[1], id == testing::NOVATEL_BDSEPHEMERIS ? 0.0 : -2.1e-9);
    EXPECT_EQ(e.sqrt_a, 6493.4);
    EXPECT_EQ(e.a, 6493.4 * 6493.4);
    EXPECT_EQ(e.e, 6.1e-4);
    EXPECT_EQ(e.omega, 2.1);
    EXPECT_EQ(e.delta_n, 4.1e-9);
    EXPECT_EQ(e.m0, 0.3);
    EXPECT_EQ(e.omega0, -1.2);
    EXPECT_EQ(e.omega_dot, -6.9e-9);
    EXPECT_EQ(e.i0, 0.96);
    EXPECT_EQ(e.idot, 1.1e-10);
    EXPECT_EQ(e.cuc, 1.5e-6);
    EXPECT_EQ(e.cus, 9.5e-6);
    EXPECT_EQ(e.crc, 180.5);
    EXPECT_EQ(e.crs, 30.25);
    EXPECT_EQ(e.cic, -2.1e-8);
    EXPECT_EQ(e.cis, 3.7e-8);
    EXPECT_EQ(e.af0, -3.5e-4);
    EXPECT_EQ(e.af1, 1.2e-11);
    EXPECT_NEAR(gnss::TimeDiff(e.toc, gnss::GpsWeekToTime(1856, 14414.0)), 0.0, TIME_TOLERANCE_S);
    EXPECT_NEAR(gnss::TimeDiff(e.toe, e.toc), 0.0, TIME_TOLERANCE_S);
    EXPECT_NEAR(gnss::TimeDiff(e.t_trans, e.toc), 0.0, TIME_TOLERANCE_S);
  }
  // 8 s before the end of BDT week 500 is 6 s into GPS week 1857.
  NovatelStreamBuilder late;
  // Example: 604792 + 14 = 604806 s, past the 604800 s week, so the record moves to week 1857 at 6
  // s.
  late.At(1856, 600000).AddBdsEphemeris(7, BdsEphemeris(604792.0));
  core::CStation station;
  Decode(station, late);
  ASSERT_EQ(station.m_bdsEphNum, 1);
  EXPECT_EQ(station.m_bdsEph[6].week, 1857);
  EXPECT_EQ(station.m_bdsEph[6].toc_sow, 6.0);
  EXPECT_EQ(station.m_bdsEph[6].toe_sow, 6.0);
}

TEST(NovatelBdsEphemeris, RepeatsAndMismatchedTimesAreDropped) {
  NovatelStreamBuilder b;
  b.At(1856, 0);
  b.AddBdsEphemeris(3, BdsEphemeris(0.0));  // first of its PRN, toc at week start
  b.AddBdsEphemeris(3, BdsEphemeris(0.0));  // repeat
  // The same PRN with a new toc in the other layout is stored. PRN 64 is refused and PRN 63 kept,
  // so the count is 3 and PRN 3 ends with toc 3600 + 14 = 3614 s.
  b.AddBdsEphemeris(3, BdsEphemeris(3600.0), testing::NOVATEL_BDSEPHEMERIS_1696);
  b.AddBdsEphemeris(64, BdsEphemeris(3600.0));  // no BeiDou PRN 64
  b.AddBdsEphemeris(63, BdsEphemeris(3600.0));  // BeiDou-3's last
  core::CStation station;
  Decode(station, b);
  EXPECT_EQ(station.m_bdsEphNum, 3);
  EXPECT_EQ(station.m_bdsEph[2].toc_sow, 3614.0);
  EXPECT_EQ(station.m_bdsEph[62].sat, 63);

  // toe differing from toc drops the log.
  NovatelStreamBuilder odd;
  odd.At(1856, 0).AddBdsEphemeris(4, BdsEphemeris(7200.0));
  std::vector<std::uint8_t> bytes = odd.Bytes();
  // Strips the 28 header bytes and the four that end the log, leaving a body that can be edited
  // and sent again with AddLog.
  std::vector<std::uint8_t> body(bytes.begin() + 28, bytes.end() - 4);
  // Flipping bit 4 of this byte moves toe away from toc, which should drop the log.
  body[64] ^= 0x10;  // toe of the 1583 layout
  NovatelStreamBuilder changed;
  changed.At(1856, 0).AddLog(testing::NOVATEL_BDSEPHEMERIS, body);
  core::CStation other;
  Decode(other, changed);
  EXPECT_EQ(other.m_bdsEphNum, 0);
}

}  // namespace
}  // namespace morvex
