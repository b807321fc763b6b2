// Whole observation and navigation files of every RINEX version against files
// written by hand from the formats (tests/data/rinex_golden/<case>/).
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

#include "rinex/output.h"
#include "rinex_fixture.h"

namespace morvex::rinex {
namespace {

using namespace morvex::rinex::testing;

// The first line where two texts differ, for a readable failure.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
  std::istringstream a(actual), e(expected);
  std::string la, le;
  for (int line = 1;; ++line) {
    // At the end of its text getline leaves the line empty. So an extra blank line in one text
    // looks equal to the empty line of the other, and the more flags are what catch it.
    const bool more_a = static_cast<bool>(std::getline(a, la));
    const bool more_e = static_cast<bool>(std::getline(e, le));
    // Texts that differ only by a final newline also end here, because getline reads the same
    // lines from both.
    if (!more_a && !more_e) return "same lines";
    if (la != le || more_a != more_e) {
      return "line " + std::to_string(line) + "\n  actual:   [" + la + "]\n  expected: [" + le +
             "]";
    }
  }
}

void ExpectGolden(const fs::path& produced, const std::string& golden_case) {
  const fs::path golden = fs::path(MORVEX_TEST_DATA) / "rinex_golden" / golden_case;
  // The sets of file names must match first; the assertion stops before a missing file is read.
  ASSERT_EQ(FileNamesOf(produced), FileNamesOf(golden));
  for (const auto& name : FileNamesOf(golden)) {
    SCOPED_TRACE(name);
    const std::string actual = ReadFile(produced / name);
    const std::string expected = ReadFile(golden / name);
    // EXPECT_TRUE with a streamed message prints only the first differing line, not both whole
    // files.
    EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected);
  }
}

// The name is the golden folder and also part of the working folder's name. setup adjusts
// settings, station and epochs before the files are written.
struct GoldenCase {
  const char* name;
  std::function<void(DecodedInput&)> setup;
};

const GoldenCase CASES[] = {
    {"v210",
     [](DecodedInput& in) {
       in.settings().versionText = "2.10";  // defaults: GPS GLONASS BeiDou, C L D S, L1 L2
       in.Add(MixedEpoch(12));              // 9 types: two lines per satellite
       in.Add(SingleGpsEpoch(13, 20000100.0));
       in.Add(SingleGpsEpoch(14, 20000200.0));
       in.Add(SingleGpsEpoch(15, 20000300.0));
       in.AddAllEphemerides();
     }},
    {"v211",
     [](DecodedInput& in) {
       core::ConversionSettings& s = in.settings();
       s.versionText = "2.11";
       // Settings narrowed to GPS only, with header texts on and a settings position for APPROX
       // POSITION XYZ.
       s.outputSystems = core::SYS_GPS;
       s.obsKinds = 1;
       s.frequencies = 1;
       s.headerTextsOn = 1;
       s.comment1 = "Base station A";
       s.observer = "Surveyor";
       s.agency = "Agency";
       s.receiverType = "NOVATEL OEMV";
       s.receiverVersion = "3.800";
       s.antennaType = "NOV702";
       s.approxX = 1000.5;
       s.approxY = 2000.25;
       s.approxZ = 3000.125;
       s.deltaH = 1.5f;
       in.station().m_approxPos[2] = 0.0;  // incomplete: the settings' position is used
       core::Obs_Data wide = EpochAt(12);
       // Thirteen GPS satellites in one epoch is more than the 12 a RINEX 2 epoch line holds, so
       // the list continues on a second line.
       for (int prn = 1; prn <= 13; ++prn) {
         AddSatellite(wide, prn, {20000000.0 + prn, 0, 0, 0, 0, core::CODE_1C});
       }
       AddSatellite(wide, 33, {1.0, 0, 0, 0, 0, core::CODE_1C});  // GLONASS is not chosen
       in.Add(wide);
       core::Obs_Data two = SingleGpsEpoch(13, 20000100.0);
       AddSatellite(two, 6, {0, 0, 0, 0, 0, core::CODE_1C});  // selected, all blank
       in.Add(two);
       in.AddAllEphemerides();
     }},
    {"v212",
     [](DecodedInput& in) {
       core::ConversionSettings& s = in.settings();
       s.versionText = "2.12";
       s.outputSystems = core::SYS_GPS | core::SYS_GLONASS;
       s.headerTextsOn = 1;
       s.markerName = "PILLAR 7";
       in.station().m_isContainer = true;  // delta H 0: the container's own height (0)
       // The receiver id is set directly on the station rather than through settings.
       in.station().m_receiverId = "AB12__";
       in.Add(MixedEpoch(12));
       in.AddAllEphemerides();
     }},
    {"v300",
     [](DecodedInput& in) {
       core::ConversionSettings& s = in.settings();
       s.versionText = "3.00";
       s.outputSystems = core::SYS_GALILEO;
       s.obsKinds = 3;
       s.frequencies = 1;
       // With every coordinate zero the station has no approximate position.
       for (double& x : in.station().m_approxPos) x = 0.0;
       core::Obs_Data d = SingleGpsEpoch(12, 20000000.0);
       // Galileo E11 with code 1B is added beside the GPS satellite of SingleGpsEpoch, which is
       // outside the chosen systems.
       AddSatellite(d, core::SatelliteNumber(11, core::SYS_GALILEO),
                    {23000000.75, -120866000.125, 0, 0, 0, core::CODE_1B});
       in.Add(d);
       in.AddAllEphemerides();
     }},
    {"v301",
     [](DecodedInput& in) {
       core::ConversionSettings& s = in.settings();
       s.versionText = "3.01";
       // GPS and BeiDou only, so the GLONASS satellites of MixedEpoch are left out.
       s.outputSystems = core::SYS_GPS | core::SYS_BEIDOU;
       s.obsKinds = 3;
       in.Add(MixedEpoch(12));
       in.Add(SingleGpsEpoch(13, 20000100.0));
       in.AddAllEphemerides();
     }},
    {"v302",
     [](DecodedInput& in) {
       in.settings().versionText = "3.02";
       in.Add(MixedEpoch(12));
       in.Add(SingleGpsEpoch(13, 20000100.0));
       in.Add(SingleGpsEpoch(14, 20000200.0));
       in.Add(SingleGpsEpoch(15, 20000300.0));
       in.AddAllEphemerides();
     }},
    // As 3.02 but for what 3.03 to 3.05 changed: BeiDou B1I as "2I", the
    // GLONASS record's fourth line.
    {"v305",
     [](DecodedInput& in) {
       in.settings().versionText = "3.05";
       in.Add(MixedEpoch(12));
       in.Add(SingleGpsEpoch(13, 20000100.0));
       in.Add(SingleGpsEpoch(14, 20000200.0));
       in.Add(SingleGpsEpoch(15, 20000300.0));
       in.AddAllEphemerides();
     }},
};

TEST(GoldenFiles, EveryVersion) {
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.name);
    DecodedInput input(std::string("golden-") + c.name);
    c.setup(input);
    // Writes every observation and navigation file of the run. A write error is kept in m_ioStatus
    // instead of being returned.
    WriteRinexFiles(input.station(), input.run());
    EXPECT_TRUE(input.run().m_ioStatus.ok()) << input.run().m_ioStatus.message();
    ExpectGolden(input.rinex(), c.name);
    // Each file on disk must also be listed in the run's outputs.
    EXPECT_EQ(input.run().m_outputs.size(), FileNamesOf(input.rinex()).size());
  }
}

}  // namespace
}  // namespace morvex::rinex
