#include "gnss/sp3_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "gnss/ephemeris.h"
#include "tests/gnss/esbc_broadcast.h"

namespace morvex::gnss {
namespace {

// A small SP3-d file typed by hand: two epochs and a damaged one, every kind
// of satellite identifier, bad-value markers, records without deviations, and
// velocity, correlation and comment lines that the reader passes over.
constexpr const char* HAND_TYPED = R"(#dP2020  6 25  0  0  0.00000000       3 ORBIT IGS14 FIT  TST
## 2111 345600.00000000   900.00000000 59025 0.0000000000000
+    6   G01G02R01E05J01S20  0  0  0  0  0  0  0  0  0  0  0
++         2  2  2  2  2  2  0  0  0  0  0  0  0  0  0  0  0
%c M  cc GPS ccc cccc cccc cccc cccc ccccc ccccc ccccc ccccc
%c cc cc ccc ccc cccc cccc cccc cccc ccccc ccccc ccccc ccccc
%f  1.2500000  1.025000000  0.00000000000  0.000000000000000
%f  0.0000000  0.000000000  0.00000000000  0.000000000000000
%i    0    0    0    0      0      0      0      0         0
%i    0    0    0    0      0      0      0      0         0
/* hand-typed test orbit
*  2020  6 25  0  0  0.00000000
PG01 -15093.451346  -6209.283463  20501.963521    -23.658211  7  6  8 120
EP  55  55  55     222   1234567 -1234567   5999999      -30       21 -1230000
VG01  -2345.678901 -12345.678901   1234.567890      0.123456 10 10 10 111
EV  55  55  55     222   1234567 -1234567   5999999      -30       21 -1230000
PG02      0.000000  13456.123456  22001.654321    100.000000  5  5  5  99
PR01  12000.500000 -18000.250000   9500.125000 999999.999999  9  9  9    
PE05  20000.000000  15000.000000 -10000.000000     -5.500000
PJ01 -33000.000000  25000.000000  21000.000000      0.000000             
PS20  30000.000000 -25000.000000      1.000000      1.000000
PX01      1.000000      1.000000      1.000000      1.000000
*  2020 13 25  0  7  0.00000000
PG01 -11111.111111 -11111.111111 -11111.111111     11.111111
*  2020  6 25  0 15  0.00000000
PG01 -14000.000000  -7000.000000  21000.000000    -23.600000
EOF
*  2020  6 25  0 30  0.00000000
PG01 -13000.000000  -8000.000000  22000.000000    -23.500000
)";

const int G01 = 1, G02 = 2, R01 = core::SatelliteNumber(1, core::SYS_GLONASS),
          E05 = core::SatelliteNumber(5, core::SYS_GALILEO),
          J01 = core::SatelliteNumber(193, core::SYS_QZSS),
          S20 = core::SatelliteNumber(120, core::SYS_SBAS);

TEST(PreciseSp3Reader, ReadsAHandTypedFile) {
  NavSet nav;
  const core::Status status = ReadSp3Text(HAND_TYPED, "hand.sp3", &nav);
  ASSERT_TRUE(status.ok()) << status.message();
  // The damaged epoch (month 13) and everything after "EOF" are left out.
  ASSERT_EQ(nav.peph.size(), 2u);
  const core::peph_t& first = nav.peph[0];
  EXPECT_EQ(TimeDiff(first.time, GpsWeekToTime(2111, 345600.0)), 0.0);
  EXPECT_EQ(TimeDiff(nav.peph[1].time, GpsWeekToTime(2111, 346500.0)), 0.0);
  EXPECT_EQ(first.index, 0);

  // G01: km to m, microseconds to s; deviations 1.25^n mm and 1.025^n ps.
  EXPECT_DOUBLE_EQ(first.pos[G01 - 1][0], -15093451.346);
  EXPECT_DOUBLE_EQ(first.pos[G01 - 1][1], -6209283.463);
  EXPECT_DOUBLE_EQ(first.pos[G01 - 1][2], 20501963.521);
  EXPECT_NEAR(first.pos[G01 - 1][3], -23.658211e-6, 1e-18);
  EXPECT_FLOAT_EQ(first.std[G01 - 1][0], 4.76837158e-3f);   // 1.25^7 mm
  EXPECT_FLOAT_EQ(first.std[G01 - 1][1], 3.81469727e-3f);   // 1.25^6 mm
  EXPECT_FLOAT_EQ(first.std[G01 - 1][2], 5.96046448e-3f);   // 1.25^8 mm
  EXPECT_NEAR(first.std[G01 - 1][3], 19.35815e-12, 1e-16);  // 1.025^120 ps

  // Bad or absent values become 0: a zero coordinate takes the whole position
  // (its deviations too), a 999999.999999 clock is no clock.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(first.pos[G02 - 1][i], 0.0);
    EXPECT_EQ(first.std[G02 - 1][i], 0.0f);
  }
  EXPECT_DOUBLE_EQ(first.pos[G02 - 1][3], 100e-6);
  EXPECT_EQ(first.pos[R01 - 1][0], 12000500.0);
  EXPECT_EQ(first.pos[R01 - 1][3], 0.0);
  EXPECT_EQ(first.std[R01 - 1][3], 0.0f);
  EXPECT_EQ(first.pos[J01 - 1][2], 21000000.0);
  // A clock of 0.000000 is a clock: not the 0 of "none", and 0 to a picosecond.
  EXPECT_NE(first.pos[J01 - 1][3], 0.0);
  EXPECT_LT(std::fabs(first.pos[J01 - 1][3]), 1e-300);
  // Deviations left blank are unknown (0).
  EXPECT_EQ(first.pos[E05 - 1][2], -10000000.0);
  EXPECT_EQ(first.std[E05 - 1][0], 0.0f);
  EXPECT_EQ(first.std[J01 - 1][0], 0.0f);
  // SBAS S20 is PRN 120.
  EXPECT_EQ(first.pos[S20 - 1][2], 1000.0);
  // The second epoch holds G01 only.
  EXPECT_EQ(nav.peph[1].pos[G01 - 1][0], -14000000.0);
  EXPECT_EQ(nav.peph[1].pos[G02 - 1][1], 0.0);
}

TEST(PreciseSp3Reader, EpochsInTheFileTimeSystemBecomeGpsTime) {
  struct Case {
    const char* system;
    double gps_minus_file_s;
  };
  // 2020: GPS - UTC = 18 s; GLONASS time = UTC + 3 h; TAI - GPS = 19 s; GPS - BDT = 14 s.
  const Case cases[] = {{"GPS", 0.0},      {"GAL", 0.0},   {"QZS", 0.0},  {"UTC", 18.0},
                        {"GLO", -10782.0}, {"TAI", -19.0}, {"BDT", 14.0}, {"ccc", 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    std::string text = HAND_TYPED;
    text.replace(text.find("GPS ccc"), 3, c.system);
    NavSet nav;
    ASSERT_TRUE(ReadSp3Text(text, "t.sp3", &nav).ok());
    EXPECT_EQ(TimeDiff(nav.peph[0].time, GpsWeekToTime(2111, 345600.0)), c.gps_minus_file_s);
  }
}

TEST(PreciseSp3Reader, RefusesWhatItCannotRead) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  std::string unknown_system = HAND_TYPED;
  unknown_system.replace(unknown_system.find("GPS ccc"), 3, "XYZ");
  std::string sp3a = HAND_TYPED;
  sp3a[1] = 'a';
  const Case cases[] = {
      {"empty", "", "f.sp3: not an SP3-c or SP3-d orbit file"},
      {"SP3-a", sp3a, "f.sp3: not an SP3-c or SP3-d orbit file"},
      {"RINEX",
       "     3.04           N: GNSS NAV DATA    M: MIXED            RINEX VERSION / TYPE\n",
       "f.sp3: not an SP3-c or SP3-d orbit file"},
      {"time system", unknown_system, "f.sp3: unknown time system \"XYZ\""},
      {"no epochs", "#cP2020  6 25  0  0  0.00000000       0 ORBIT IGS14 FIT  TST\nEOF\n",
       "f.sp3: no epoch records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavSet nav;
    nav.peph.resize(1);
    const core::Status status = ReadSp3Text(c.text, "f.sp3", &nav);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), c.message);
    EXPECT_EQ(nav.peph.size(), 1u);  // unchanged
  }
  NavSet nav;
  const core::Status missing = ReadSp3File("/nonexistent/dir/x.sp3", &nav);
  EXPECT_EQ(missing.message(), "Cannot open /nonexistent/dir/x.sp3: No such file or directory");
}

// A value counts only when its whole field is there; the file may start
// after blank lines but must end with EOF.
TEST(PreciseSp3Reader, CutLinesBlankLinesAndTheEnd) {
  const std::string g01 =
      "PG01 -15093.451346  -6209.283463  20501.963521    -23.658211  7  6  8 120";
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    bool position;
    double clock_s;  // 0: none
  };
  auto with_g01 = [&g01](const std::string& line) {
    std::string text = HAND_TYPED;
    text.replace(text.find(g01), g01.size(), line);
    return text;
  };
  std::string no_end = HAND_TYPED;
  no_end.resize(no_end.find("EOF"));
  const Case cases[] = {
      {"whole line", with_g01(g01), true, true, -23.658211e-6},
      {"cut in z at column 38", with_g01(g01.substr(0, 38)), true, false, 0.0},
      {"cut after z", with_g01(g01.substr(0, 46)), true, true, 0.0},
      {"cut in the clock", with_g01(g01.substr(0, 55)), true, true, 0.0},
      {"cut after the clock", with_g01(g01.substr(0, 60)), true, true, -23.658211e-6},
      {"blank lines first", "\n  \r\n" + std::string(HAND_TYPED), true, true, -23.658211e-6},
      {"no EOF line", no_end, false, false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavSet nav;
    const core::Status status = ReadSp3Text(c.text, "f.sp3", &nav);
    ASSERT_EQ(status.ok(), c.ok) << status.message();
    if (!c.ok) {
      EXPECT_EQ(status.message(), "f.sp3: cut short (no EOF line)");
      EXPECT_TRUE(nav.peph.empty());
      continue;
    }
    const double* g = nav.peph.at(0).pos[G01 - 1];
    EXPECT_EQ(g[2], c.position ? 20501963.521 : 0.0);
    EXPECT_NEAR(g[3], c.clock_s, 1e-18);
    EXPECT_EQ(g[3] == 0.0, c.clock_s == 0.0);
  }
}

TEST(PreciseSp3Reader, SecondFileMergesItsEpochsInTimeOrder) {
  // The next file repeats 00:15 (with G02) and adds 00:30 and an earlier 23:45.
  constexpr const char* NEXT = R"(#cP2020  6 24 23 45  0.00000000       3 ORBIT IGS14 FIT  TST
%c G  cc GPS ccc cccc cccc cccc cccc ccccc ccccc ccccc ccccc
*  2020  6 25  0 15  0.00000000
PG01 -14999.000000  -7999.000000  21999.000000    -99.000000
PG02  10000.000000  13000.000000  22000.000000     50.000000
*  2020  6 25  0 30  0.00000000
PG01 -13000.000000  -8000.000000  22000.000000    -23.500000
*  2020  6 24 23 45  0.00000000
PG01 -16000.000000  -5000.000000  20000.000000    -23.700000
EOF
)";
  NavSet nav;
  ASSERT_TRUE(ReadSp3Text(HAND_TYPED, "day1.sp3", &nav).ok());
  ASSERT_TRUE(ReadSp3Text(NEXT, "day2.sp3", &nav).ok());
  ASSERT_EQ(nav.peph.size(), 4u);
  const double expected_sow[4] = {344700.0, 345600.0, 346500.0, 347400.0};
  const int expected_index[4] = {1, 0, 0, 1};
  for (int j = 0; j < 4; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(TimeDiff(nav.peph[j].time, GpsWeekToTime(2111, expected_sow[j])), 0.0);
    EXPECT_EQ(nav.peph[j].index, expected_index[j]);
  }
  // 00:15 keeps the first file's G01 and gains the position of G02, which it
  // lacked; G02's clock belongs to the other file's clock datum and stays out.
  const core::peph_t& merged = nav.peph[2];
  EXPECT_EQ(merged.pos[G01 - 1][0], -14000000.0);
  EXPECT_NEAR(merged.pos[G01 - 1][3], -23.6e-6, 1e-18);
  EXPECT_EQ(merged.pos[G02 - 1][0], 10000000.0);
  EXPECT_EQ(merged.pos[G02 - 1][3], 0.0);
}

TEST(PreciseSp3Reader, FileOfARealOrbitInterpolatesToIt) {
  // A day's SP3 file written from the broadcast orbits of the ESBC file (6 h,
  // 900 s): read back from disk, the orbit and clock match the broadcast ones.
  constexpr double POSITION_TOLERANCE_M = 0.01;  // the file's 1 mm digits plus interpolation
  const CEphemeris ephemeris;
  const GnssTime start = GpsWeekToTime(testdata::ESBC_GPS_WEEK, 345600.0 - 3 * 3600.0);
  std::string text = "#dP2020  6 24 21  0  0.00000000      25 ORBIT IGS14 FIT  TST\n";
  text += "%c G  cc GPS ccc cccc cccc cccc cccc ccccc ccccc ccccc ccccc\n";
  char line[128];
  for (int j = 0; j < 25; ++j) {
    const GnssTime t = TimeAdd(start, 900.0 * j);
    const Calendar c = TimeToCalendar(t);
    std::snprintf(line, sizeof line, "*  %4.0f %2.0f %2.0f %2.0f %2.0f %11.8f\n", c[0], c[1], c[2],
                  c[3], c[4], c[5]);
    text += line;
    for (const auto& record : testdata::ESBC_GPS_RECORDS) {
      const core::eph_t eph = testdata::EsbcEphemeris(record);
      double pos[3], bias = 0.0, var = 0.0;
      ASSERT_TRUE(ephemeris.KeplerPosition(t, eph, pos, &bias, &var));
      std::snprintf(line, sizeof line, "PG%02d%14.6f%14.6f%14.6f%14.6f\n", eph.sat, pos[0] / 1000,
                    pos[1] / 1000, pos[2] / 1000, ephemeris.KeplerClock(t, eph) * 1e6);
      text += line;
    }
  }
  text += "EOF\n";
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("morvex_sp3_" + std::to_string(::getpid()) + ".sp3");
  std::ofstream(path) << text;
  NavSet nav;
  const core::Status status = ReadSp3File(path.string(), &nav);
  std::filesystem::remove(path);
  ASSERT_TRUE(status.ok()) << status.message();
  ASSERT_EQ(nav.peph.size(), 25u);

  for (const auto& record : testdata::ESBC_GPS_RECORDS) {
    const core::eph_t eph = testdata::EsbcEphemeris(record);
    SCOPED_TRACE(eph.sat);
    const GnssTime t = TimeAdd(start, 10 * 900.0 + 333.3);
    double rs[6], dts[2], var = 0.0, truth[3], bias = 0.0;
    ASSERT_EQ(ephemeris.PrecisePosition(t, eph.sat, nav, rs, dts, &var), 1);
    ASSERT_TRUE(ephemeris.KeplerPosition(t, eph, truth, &bias, &var));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rs[i], truth[i], POSITION_TOLERANCE_M);
    EXPECT_NEAR(dts[0], bias, 1e-10);  // 1 ps digits, relativistic term as in the orbit test
  }
}

// The real IGS final orbit of 2017-02-14 (tests/data/igs19362.sp3c, 15 min,
// starting with a blank line): each record left out in turn is
// interpolated from the others. Inside the file (five records on each side)
// no satellite is off by more than 8.6 mm.
TEST(PreciseSp3Reader, RealIgsOrbitInterpolatesEachRecordLeftOut) {
  constexpr double LEAVE_ONE_OUT_MAX_M = 0.0087;
  NavSet nav;
  const core::Status status =
      ReadSp3File((std::filesystem::path(MORVEX_TEST_DATA) / "igs19362.sp3c").string(), &nav);
  ASSERT_TRUE(status.ok()) << status.message();
  ASSERT_EQ(nav.peph.size(), 96u);
  const CEphemeris ephemeris;
  double worst = 0.0;
  int compared = 0;
  for (std::size_t k = 5; k + 5 < nav.peph.size(); ++k) {
    NavSet without = nav;
    without.peph.erase(without.peph.begin() + static_cast<std::ptrdiff_t>(k));
    const core::peph_t& left_out = nav.peph[k];
    for (int sat = 1; sat <= 32; ++sat) {
      const double* truth = left_out.pos[sat - 1];
      if (truth[0] == 0.0) continue;
      double rs[3], dts = 0.0, pvar = 0.0, cvar = 0.0;
      ASSERT_EQ(ephemeris.PreciseOrbit(left_out.time, sat, without, rs, &dts, &pvar, &cvar), 1)
          << k << " " << sat;
      const double d[3] = {rs[0] - truth[0], rs[1] - truth[1], rs[2] - truth[2]};
      worst = std::max(worst, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
      ++compared;
    }
  }
  RecordProperty("leave_one_out_max_mm", std::to_string(worst * 1000.0));
  EXPECT_GT(compared, 80 * 30);
  EXPECT_LT(worst, LEAVE_ONE_OUT_MAX_M);
}

}  // namespace
}  // namespace morvex::gnss
