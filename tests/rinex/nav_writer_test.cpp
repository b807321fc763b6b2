// Navigation record fields the golden files do not reach.
#include "rinex/nav_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "rinex_fixture.h"

namespace morvex::rinex {
namespace {

using namespace morvex::rinex::testing;

// Writes one record through WriteEphRecord into a fresh file and returns its text. The text is
// empty when the record's system is not chosen.
std::string Record(DecodedInput& in, const core::eph_t& eph, int system) {
  const fs::path path = in.dir() / "record.txt";
  TextWriter out;
  EXPECT_TRUE(out.Open(path).ok());
  WriteEphRecord(out, eph, in.station(), in.settings(), system);
  EXPECT_TRUE(out.Commit().ok());
  return ReadFile(path);
}

TEST(NavigationRecord, UnknownAccuracyAndValuesThatAreNotFinite) {
  DecodedInput in("nav-record");
  in.station().m_rinexVersion = 2.11;
  core::eph_t eph = GpsEphemeris();
  eph.ura_index = 15;
  // The NaN af2 and the infinite TGD each come out as a blank 19-character field (the 19 blanks in
  // the expected lines), never as "nan" or a number.
  eph.af2 = std::numeric_limits<double>::quiet_NaN();
  eph.tgd[0] = std::numeric_limits<double>::infinity();
  eph.fit = 0.0;
  const std::string text = Record(in, eph, core::SYS_GPS);
  EXPECT_NE(text.find(" 5 13  8 15  2  0  0.0 -1.2345678901e-005  0.0000000000e+000" +
                      std::string(19, ' ') + "\r\n"),
            std::string::npos);
  // The line after the orbit lines shows the accuracy, health 0, the blank TGD and the IODC.
  EXPECT_NE(text.find("\r\n     3.2767000000e+004  0.0000000000e+000" + std::string(19, ' ') +
                      "  4.5000000000e+001\r\n"),
            std::string::npos);
  // Fit flag 0: the four-hour fit.
  EXPECT_NE(text.find("\r\n     3.5278200000e+005  4.0000000000e+000\r\n"), std::string::npos);
  EXPECT_EQ(text.find("nan"), std::string::npos);

  // Only GLONASS is chosen now, so the same GPS ephemeris gives an empty text.
  in.settings().outputSystems = core::SYS_GLONASS;  // GPS not chosen: no record
  EXPECT_EQ(Record(in, eph, core::SYS_GPS), "");
}

// RINEX 3.05 alone gives GLONASS records a fourth line.
TEST(NavigationRecord, GlonassStatusLineFrom305) {
  // Only 3.05 of these four versions is expected to add the GLONASS fourth line.
  for (const double version : {3.02, 3.03, 3.04, 3.05}) {
    SCOPED_TRACE(version);
    DecodedInput in("nav-glonass");
    in.station().m_rinexVersion = version;
    const fs::path path = in.dir() / "record.txt";
    TextWriter out;
    ASSERT_TRUE(out.Open(path).ok());
    WriteGephRecord(out, in.station(), in.settings(), GlonassEphemeris(), 1);
    ASSERT_TRUE(out.Commit().ok());
    const std::string text = ReadFile(path);
    const std::string status =
        "      .999999999999E+09  .999999999999E+09  1.5000000000e+001  .999999999999E+09\r\n";
    // Checking the size first keeps compare from receiving a start position past the end of a text
    // shorter than the status line, which would throw.
    const bool has_status = text.size() >= status.size() &&
                            text.compare(text.size() - status.size(), status.size(), status) == 0;
    // The status line must be the very end of the record, and present only from 3.05 on.
    EXPECT_EQ(has_status, version >= 3.05);
  }
}

TEST(NavigationRecord, GpsFitIntervalInHours) {
  // IS-GPS-200 table 20-XII: the flag and the IODC give the interval.
  struct Case {
    double flag;
    int iodc;
    double hours;
  };
  // The boundaries bracket each IODC range. Flag 0 always gives 4 hours. Flag 1 gives 8 for IODC
  // 240 to 247, 14 for 248 to 255 and 496, 26 for 497 to 503 and 1021 to 1023, and 6 otherwise. An
  // unknown flag gives 0.
  const Case cases[] = {{0.0, 45, 4},
                        {0.0, 240, 4},
                        {1.0, 45, 6},
                        {1.0, 239, 6},
                        {1.0, 240, 8},
                        {1.0, 247, 8},
                        {1.0, 248, 14},
                        {1.0, 255, 14},
                        {1.0, 495, 6},
                        {1.0, 496, 14},
                        {1.0, 497, 26},
                        {1.0, 503, 26},
                        {1.0, 504, 6},
                        {1.0, 1020, 6},
                        {1.0, 1021, 26},
                        {1.0, 1023, 26},
                        {1024.0, 250, 14},  // a flag kept as its bit (0x400)
                        {core::FIT_FLAG_UNKNOWN, 250, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flag) + " " + std::to_string(c.iodc));
    // Exact equality holds because every expected interval is a small whole number of hours.
    EXPECT_EQ(GpsFitIntervalHours(c.flag, c.iodc), c.hours);
  }
  // Written as the record's last value.
  DecodedInput in("nav-fit");
  in.station().m_rinexVersion = 2.11;
  core::eph_t eph = GpsEphemeris();
  // Flag 1 with IODC 250 falls in the 248 to 255 range: 14 hours, written as 1.4000000000e+001.
  eph.fit = 1.0;
  eph.iodc = 250;
  EXPECT_NE(
      Record(in, eph, core::SYS_GPS).find("\r\n     3.5278200000e+005  1.4000000000e+001\r\n"),
      std::string::npos);
}

TEST(NavigationRecord, BeidouRecordsInBeidouTime) {
  // The context keeps BeiDou records in GPS time: toc 2013-08-15 02:00:14 GPS
  // is 02:00:00 BDT in BDT week 397 (GPS week 1753 - 1356); toe 352814 s of the
  // GPS week is 352800 s of the BDT week; sent 30 s before toc.
  DecodedInput in("nav-bds");
  core::eph_t eph = BeidouEphemeris();
  // toc and toe are the same instant, 14 s past 02:00:00 GPS. toe_sow is given in GPS seconds to
  // match.
  eph.toc = eph.toe = Gps(2013, 8, 15, 2, 0, 14);
  eph.toe_sow = 352814;
  // Sent at 01:59:44 GPS, that is 352784 s in the GPS week and 352770 s in the BDT week.
  eph.t_trans = Gps(2013, 8, 15, 1, 59, 44);
  const RecordTimes times = NavRecordTimes(eph, core::SYS_BEIDOU);
  EXPECT_EQ(times.week, 397);
  EXPECT_EQ(times.toe_sow, 352800.0);
  EXPECT_EQ(times.transmission, 352770.0);
  for (const double version : {2.11, 3.02}) {
    SCOPED_TRACE(version);
    in.station().m_rinexVersion = version;
    const std::string text = Record(in, eph, core::SYS_BEIDOU);
    // rfind with position 0 equals 0 only when the text starts with the expected record start.
    EXPECT_EQ(text.rfind(version < 3 ? " 5 13  8 15  2  0  0.0" : "C05 2013 08 15 02 00 00", 0), 0u)
        << text;
    EXPECT_NE(text.find(" 3.5280000000e+005"), std::string::npos);  // toe
    EXPECT_NE(text.find(" 3.9700000000e+002"), std::string::npos);  // week
    EXPECT_NE(text.find(" 3.5277000000e+005"), std::string::npos);  // transmission
  }
  // A toe late in the BDT week is early in the next GPS week.
  eph.toe_sow = 6;
  // toe_sow 6 minus the 14 s between the time scales is -8, wrapped by the 604800 s of a week to
  // 604792.
  EXPECT_EQ(NavRecordTimes(eph, core::SYS_BEIDOU).toe_sow, 604792.0);
  // GPS records keep their GPS times.
  const core::eph_t gps = GpsEphemeris();
  EXPECT_EQ(NavRecordTimes(gps, core::SYS_GPS).week, 1753);
  EXPECT_EQ(NavRecordTimes(gps, core::SYS_GPS).toe_sow, 352800.0);
}

// The header lines of a GPS navigation file from "PGM / RUN BY / DATE" on.
std::vector<std::string> NavHeader(DecodedInput& in, double version) {
  // Writes a whole GPS navigation file at the epoch-12 time in the given version, then keeps only
  // its header lines.
  in.station().m_rinexVersion = version;
  const fs::path path = in.dir() / "nav.txt";
  TextWriter out;
  EXPECT_TRUE(out.Open(path).ok());
  WriteGpsNavFile(out, in.station(), in.settings(), EpochAt(12));
  EXPECT_TRUE(out.Commit().ok());
  const std::string text = ReadFile(path);
  std::vector<std::string> lines;
  // The text is split at CRLF, and the split stops at the END OF HEADER label found at column 60.
  for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(text.substr(start, end - start));
    if (lines.back().find("END OF HEADER") == 60) break;
  }
  return std::vector<std::string>(lines.begin() + 3, lines.end());  // after the comment
}

TEST(NavigationHeader, IonosphereAndUtcOnlyWhenDecoded) {
  DecodedInput in("nav-header");
  // Labels take columns 61 to 80, padded with blanks to 20 characters.
  const std::string end = std::string(60, ' ') + "END OF HEADER       ";
  // Nothing decoded them: no invented zeros; the leap seconds from the table.
  const std::string leap16 = "    16" + std::string(54, ' ') + "LEAP SECONDS        ";
  // Nothing is marked decoded, so both versions hold only the leap seconds and the end of the
  // header.
  EXPECT_EQ(NavHeader(in, 2.11), (std::vector<std::string>{leap16, end}));
  EXPECT_EQ(NavHeader(in, 3.02), (std::vector<std::string>{leap16, end}));

  // The values of a recorded IONUTC log (GPS week 1860, 2015).
  core::CStation& st = in.station();
  const double alpha[4] = {1.024454832077026e-08, 2.235174179077148e-08, -5.96046447753906e-08,
                           -1.192092895507812e-07};
  const double beta[4] = {94208.0, 98304.0, -131072.0, -524288.0};
  for (int i = 0; i < 4; ++i) {
    st.m_ionAlpha[i] = alpha[i];
    st.m_ionBeta[i] = beta[i];
  }
  st.m_utcParams[0] = -1.862645149230957e-09;
  st.m_utcParams[1] = -2.664535259e-15;
  st.m_utcParams[2] = 405504;
  st.m_utcParams[3] = 1860;
  // 17 from the log replaces the 16 from the table.
  st.m_navLeapSeconds = 17;
  // Both flags mark the ionosphere and UTC values as decoded, which lets the header lines be
  // written.
  st.m_ionKnown = st.m_utcKnown = true;
  const std::string leap17 = "    17" + std::string(54, ' ') + "LEAP SECONDS        ";
  // RINEX 2 writes each value in 12 characters rounded to four decimals, for example
  // 1.024454832077026e-08 as 1.0245E-008. A minus sign fills the blank between fields.
  EXPECT_EQ(NavHeader(in, 2.11),
            (std::vector<std::string>{
                "   1.0245E-008 2.2352E-008-5.9605E-008-1.1921E-007          ION ALPHA           ",
                "   9.4208E+004 9.8304E+004-1.3107E+005-5.2429E+005          ION BETA            ",
                "    -1.8626451492e-009 -2.6645352590e-015   405504     1860 DELTA-UTC: A0,A1,T,W",
                leap17, end}));
  // RINEX 3 writes the same coefficients with GPSA and GPSB prefixes. A0 and A1 are shortened to
  // fit, and T and W are written as integers.
  EXPECT_EQ(NavHeader(in, 3.02),
            (std::vector<std::string>{
                "GPSA  1.0245E-008 2.2352E-008-5.9605E-008-1.1921E-007       IONOSPHERIC CORR    ",
                "GPSB  9.4208E+004 9.8304E+004-1.3107E+005-5.2429E+005       IONOSPHERIC CORR    ",
                "GPUT -1.862645149E-009-2.66453526E-015 405504 1860          TIME SYSTEM CORR    ",
                leap17, end}));
}

TEST(NavigationRecord, SystemIdentifiers) {
  // The identifier is the system letter and a two-digit number.
  EXPECT_STREQ(SystemPrnText(core::SYS_GPS, 5).data(), "G05");
  EXPECT_STREQ(SystemPrnText(core::SYS_BEIDOU, 35).data(), "C35");
  // SBAS 120 becomes S20 and QZSS 193 becomes J01. An unknown system, 64, gives an empty text.
  EXPECT_STREQ(SystemPrnText(core::SYS_SBAS, 120).data(), "S20");
  EXPECT_STREQ(SystemPrnText(core::SYS_QZSS, 193).data(), "J01");
  EXPECT_STREQ(SystemPrnText(64, 1).data(), "");
}

}  // namespace
}  // namespace morvex::rinex
