// Navigation record fields the golden files do not reach.
#include "rinex/nav_writer.h"

#include <gtest/gtest.h>

#include <limits>

#include "rinex_fixture.h"

namespace morvex::rinex {
namespace {

using namespace morvex::rinex::testing;

std::string Record(DecodedInput& in, const core::eph_t& eph, int system) {
  const fs::path path = in.dir() / "record.txt";
  TextWriter out;
  EXPECT_TRUE(out.Open(path).ok());
  WriteEphRecord(out, eph, in.station(), system);
  EXPECT_TRUE(out.Commit().ok());
  return ReadFile(path);
}

TEST(NavigationRecord, UnknownAccuracyAndValuesThatAreNotFinite) {
  DecodedInput in("nav-record");
  in.station().m_rinexVersion = 2.11;
  core::eph_t eph = GpsEphemeris();
  eph.ura_index = 15;
  eph.af2 = std::numeric_limits<double>::quiet_NaN();
  eph.tgd[0] = std::numeric_limits<double>::infinity();
  eph.fit = 0.0;
  const std::string text = Record(in, eph, core::SYS_GPS);
  EXPECT_NE(text.find(" 5 13  8 15  2  0  0.0 -1.2345678901e-005  0.0000000000e+000" +
                      std::string(19, ' ') + "\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("\r\n     3.2767000000e+004  0.0000000000e+000" + std::string(19, ' ') +
                      "  4.5000000000e+001\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("\r\n     3.5278200000e+005  0.0000000000e+000\r\n"), std::string::npos);
  EXPECT_EQ(text.find("nan"), std::string::npos);

  in.settings().outputSystems = core::SYS_GLONASS;  // GPS not chosen: no record
  EXPECT_EQ(Record(in, eph, core::SYS_GPS), "");
}

TEST(NavigationRecord, SystemIdentifiers) {
  EXPECT_STREQ(SystemPrnText(core::SYS_GPS, 5).data(), "G05");
  EXPECT_STREQ(SystemPrnText(core::SYS_BEIDOU, 35).data(), "C35");
  EXPECT_STREQ(SystemPrnText(core::SYS_SBAS, 120).data(), "S20");
  EXPECT_STREQ(SystemPrnText(core::SYS_QZSS, 193).data(), "J01");
  EXPECT_STREQ(SystemPrnText(64, 1).data(), "");
}

}  // namespace
}  // namespace morvex::rinex
