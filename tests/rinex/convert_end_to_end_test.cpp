// A NovAtel file made with the test-stream builder from the same observations
// as the golden cases converts through ConvertFile and through `morvex
// convert` into the same observation files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "conversion/convert.h"
#include "rinex_fixture.h"
#include "tests/support/novatel_stream_builder.h"

namespace morvex::rinex {
namespace {

using namespace morvex::rinex::testing;
using morvex::testing::NovatelObservation;
using morvex::testing::NovatelStreamBuilder;

// Each epoch of the stream is placed by an offset in seconds from TOW_02_01_00 in this one GPS
// week. Second 12 is the mixed epoch, and seconds 13 to 15 are the single-GPS ones.
constexpr int WEEK = 1753;
// 4 * 86400 s puts the time on the fifth day of the week, and 7260 s adds 2 h 1 min. That gives
// 352860 s, which is 60 s after the 352800 s of 02:00:00.
constexpr double TOW_02_01_00 = 4 * 86400.0 + 7260.0;  // 2013-08-15 02:01:00 GPS

// Builds one logged observation from its system, PRN, signal and measured values. All other fields
// keep the builder's defaults.
NovatelObservation Obs(int system, int prn, int signal, double p, double adr, float doppler,
                       float cn0) {
  NovatelObservation o;
  o.system = system;
  o.prn = prn;
  o.signal = signal;
  o.psr_m = p;
  o.adr_cycles = adr;
  o.doppler_hz = doppler;
  o.cn0_dbhz = cn0;
  // Only GLONASS satellites get channel 1; every other system gets 0. That channel is what the
  // GLONASS SLOT / FRQ # header check at the end finds for both R01 and R27.
  o.glonass_channel = system == core::SYS_GLONASS ? 1 : 0;
  return o;
}

// The epochs of MixedEpoch(12) and SingleGpsEpoch(13..15) as a receiver logs
// them, with the ephemerides of the fixture.
NovatelStreamBuilder Stream() {
  NovatelStreamBuilder b;
  // The ephemerides are logged at second 11, so in the file they come before the first observation
  // epoch at second 12.
  b.At(WEEK, TOW_02_01_00 + 11);
  b.AddGpsEphem(5, GpsEphemeris());
  b.AddGloEphemeris(GlonassEphemeris());
  core::eph_t bds = BeidouEphemeris();
  // 352800 s is four days plus 7200 s, the 02:00:00 of the C05 record that the 3.02 navigation
  // file is checked for.
  bds.toc_sow = 352800;
  b.AddBdsEphemeris(5, bds);
  NovatelObservation gps_l1 = Obs(core::SYS_GPS, 5, 0, 20000000.123, -105000000.5, -1234.5f, 45);
  gps_l1.parity_known = false;  // logged as LLI 2
  // One epoch with two signals each for GPS PRN 5, GLONASS slot 1 and BeiDou PRN 5, six
  // observations in all.
  const std::vector<NovatelObservation> mixed = {
      gps_l1,
      Obs(core::SYS_GPS, 5, 9, 20000005.5, -81818181.25, -961.75f, 38),
      Obs(core::SYS_GLONASS, 1, 0, 19500000.25, -104200000.75, 500.25f, 42),
      Obs(core::SYS_GLONASS, 1, 5, 19500003.75, -81044444.5, 389.125f, 35),
      Obs(core::SYS_BEIDOU, 5, 0, 37000000.5, -192600000.25, 10.5f, 40),
      Obs(core::SYS_BEIDOU, 5, 1, 37000002.25, -148900000.5, 8.25f, 39)};
  // At sets the time of the following log and returns the builder, so the epoch is appended with
  // AddRange in the same expression.
  b.At(WEEK, TOW_02_01_00 + 12).AddRange(mixed);
  for (int second = 13; second <= 15; ++second) {
    // The pseudorange steps by 100 m a second: second 13 gives 20000100, and second 15 gives
    // 20000300. Phase, Doppler and C/N0 are zero.
    NovatelObservation only = Obs(core::SYS_GPS, 5, 0, 20000000.0 + 100.0 * (second - 12), 0, 0, 0);
    only.phase_locked = false;
    b.At(WEEK, TOW_02_01_00 + second).AddRange(std::vector<NovatelObservation>{only});
  }
  // Returned by value, so a test can append more epochs before writing its own file.
  return b;
}

// Lines that depend on the clock and on the positioning of the simulated
// ranges are compared by their label only.
std::string WithoutVaryingLines(const std::string& text) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    // A header label sits at column 60. For such a line only the label is kept, so "...APPROX
    // POSITION XYZ" becomes "APPROX POSITION XYZ" on both sides of the comparison.
    if (line.find("PGM / RUN BY / DATE") == 60 || line.find("APPROX POSITION XYZ") == 60) {
      line = line.substr(60);
    }
    out += line + "\n";
  }
  return out;
}

// Each test gets a fresh folder holding the stream as BASEabcd.NOV. TearDown removes the folder
// with every output written into it.
class ConvertEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = FreshFolder("end-to-end");
    // The marker name BASE comes from the file name.
    ASSERT_TRUE(Stream().WriteFile(m_dir / "BASEabcd.NOV"));
  }
  void TearDown() override { fs::remove_all(m_dir); }
  fs::path m_dir;
};

TEST_F(ConvertEndToEnd, ConvertFileMatchesTheGoldenObservationFiles) {
  // Only these two versions are compared here against golden observation files; the command-line
  // test covers the rest.
  for (const char* version : {"2.10", "3.02"}) {
    SCOPED_TRACE(version);
    core::ConversionSettings settings;
    core::SetDefaultSettings(settings);
    settings.versionText = version;
    conversion::ConversionHooks hooks;
    // Each version writes into its own subfolder, because both runs produce the same file names.
    hooks.outputDir = m_dir / version;
    const conversion::ConversionResult result =
        conversion::ConvertFile(m_dir / "BASEabcd.NOV", settings, hooks);
    ASSERT_EQ(result.status, conversion::ConversionStatus::kFinished) << result.message;
    // Four epochs: the mixed one at second 12 plus the three at 13 to 15. The ephemerides logged
    // at second 11 add none.
    EXPECT_EQ(result.epochs, 4);
    const std::string golden = std::string(version) == "2.10" ? "v210" : "v302";
    const fs::path golden_dir = fs::path(MORVEX_TEST_DATA) / "rinex_golden" / golden;
    // The output is named after the input, BASEabcd, while the golden file is base0815.13O. Only
    // their contents are compared.
    EXPECT_EQ(WithoutVaryingLines(ReadFile(hooks.outputDir / "BASEabcd.13O")),
              WithoutVaryingLines(ReadFile(golden_dir / "base0815.13O")));
    const std::string nav = ReadFile(hooks.outputDir / "BASEabcd.13N");
    if (golden == "v302") {
      // In 3.02 one navigation file carries all three systems. Each record is searched with a
      // leading newline so that it must start a line.
      for (const char* record : {"\nG05 2013 08 15 02 00 00", "\nR01 2013 08 15 00 15 00",
                                 "\nC05 2013 08 15 02 00 00"}) {
        EXPECT_NE(nav.find(record), std::string::npos) << record;
      }
    } else {
      // In 2.10 the GPS records begin with the right-aligned PRN and a two-digit year. GLONASS and
      // BeiDou go to their own .13G and .13C files.
      EXPECT_NE(nav.find("\n 5 13  8 15  2  0  0.0"), std::string::npos);
      EXPECT_TRUE(fs::exists(hooks.outputDir / "BASEabcd.13G"));
      EXPECT_TRUE(fs::exists(hooks.outputDir / "BASEabcd.13C"));
    }
  }
}

TEST_F(ConvertEndToEnd, CommandLineWritesEveryVersion) {
  for (const char* version : {"2.00", "2.10", "2.11", "2.12", "3.00", "3.01", "3.02"}) {
    SCOPED_TRACE(version);
    const fs::path out = m_dir / (std::string("cli-") + version);
    // The JSON report on standard output is redirected to cli.json, which each version overwrites.
    const std::string command = std::string(MORVEX_BINARY) + " convert --json -r " + version +
                                " -o " + out.string() + " " + (m_dir / "BASEabcd.NOV").string() +
                                " > " + (m_dir / "cli.json").string();
    // Zero means the shell ran and the converter exited with status 0.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string json = ReadFile(m_dir / "cli.json");
    EXPECT_NE(json.find("\"status\":\"finished\""), std::string::npos) << json;
    const std::string observation = (out / "BASEabcd.13O").string();
    // Written last: the navigation file, then the observation file.
    EXPECT_NE(json.find("\"" + (out / "BASEabcd.13N").string() + "\",\"" + observation + "\"]"),
              std::string::npos)
        << json;
    const std::string text = ReadFile(observation);
    // The first header line carries the version right-aligned after five blanks, for example "
    // 3.02".
    EXPECT_EQ(text.substr(0, 9), std::string(5, ' ') + version);
    // The observation file must end with a CRLF line end.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  }
}

// Satellites of today's constellations, beyond the numbering of old, reach
// the observation file with their identifiers, and R27's channel its header.
TEST_F(ConvertEndToEnd, TodaysSatellitesReachTheObservationFile) {
  // Starting from Stream keeps the four earlier epochs, so the new one at second 16 makes five.
  NovatelStreamBuilder b = Stream();
  // QZSS 202 is written as J10 (202 - 192), SBAS 158 as S58 (158 - 100), and GLONASS 27, Galileo
  // 36 and BeiDou 63 keep their numbers.
  const std::vector<NovatelObservation> today = {
      Obs(core::SYS_GPS, 5, 0, 20000400.0, -105000900.5, -1234.5f, 45),
      Obs(core::SYS_GLONASS, 27, 0, 19600000.25, -104700000.75, 600.25f, 41),
      Obs(core::SYS_GALILEO, 36, 2, 24000000.5, -126100000.25, 700.5f, 43),
      Obs(core::SYS_QZSS, 202, 0, 38000000.5, -199700000.25, 20.5f, 44),
      Obs(core::SYS_BEIDOU, 63, 0, 37500000.5, -195300000.25, 30.5f, 42),
      Obs(core::SYS_SBAS, 158, 0, 38500000.5, -202300000.25, 1.5f, 40)};
  b.At(WEEK, TOW_02_01_00 + 16).AddRange(today);
  ASSERT_TRUE(b.WriteFile(m_dir / "TODAabcd.NOV"));
  core::ConversionSettings settings;
  core::SetDefaultSettings(settings);
  // The defaults leave out Galileo, QZSS and SBAS, so all six systems are listed explicitly.
  settings.versionText = "3.05";
  settings.outputSystems = core::SYS_GPS | core::SYS_GLONASS | core::SYS_GALILEO | core::SYS_QZSS |
                           core::SYS_BEIDOU | core::SYS_SBAS;
  conversion::ConversionHooks hooks;
  hooks.outputDir = m_dir / "today";
  const conversion::ConversionResult result =
      conversion::ConvertFile(m_dir / "TODAabcd.NOV", settings, hooks);
  ASSERT_EQ(result.status, conversion::ConversionStatus::kFinished) << result.message;
  EXPECT_EQ(result.epochs, 5);
  EXPECT_TRUE(result.notKept.empty());
  const std::string text = ReadFile(hooks.outputDir / "TODAabcd.13O");
  // The epoch line at 02:01:16 has flag 0 and six satellites.
  EXPECT_NE(text.find("> 2013 08 15 02 01 16.0000000  0  6"), std::string::npos);
  // Galileo E1C goes to the C1C column, after the blank C1B ones.
  const std::string lines[] = {"\r\nG05  20000400.000",
                               "\r\nR27  19600000.250",
                               "\r\nE36" + std::string(64, ' ') + "  24000000.500",
                               "\r\nJ10  38000000.500",
                               "\r\nC63  37500000.500",
                               "\r\nS58  38500000.500"};
  for (const std::string& line : lines) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // R01 comes from the stream's earlier epoch and R27 from the new one. Each has channel 1, set by
  // Obs.
  EXPECT_NE(text.find(" R01  1 R27  1"), std::string::npos);  // GLONASS SLOT / FRQ #
}

}  // namespace
}  // namespace morvex::rinex
