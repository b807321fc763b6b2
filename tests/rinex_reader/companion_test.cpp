/*
 * Checks how an observation file's navigation and GLONASS navigation companions are found, and how
 * they are then read. FindCompanionPaths is run on short names, which are mapped from the name
 * string alone, and on long names, which are matched against what lies in the folder.
 * ReadRinexInput is run on scratch folders holding some or all of the three files. Each case gets
 * its own ScratchFolder, so no case sees another's files. Results are checked on the CStaPos
 * station and on the FileRun, whose m_ioStatus carries the error text.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/station.h"
#include "rinex/reader/reader.h"
#include "rinex_fixture.h"

namespace morvex::rinex {
namespace {

using testing::EndOfHeader;
using testing::HeaderLine;
using testing::NavRecord;
using testing::ObsField;
using testing::ScratchFolder;
using testing::V2EpochLine;
namespace fs = std::filesystem;

// For short names, the last letter of a two-digit-year extension is swapped ('o' to 'n' and 'g'),
// and ".obs" becomes ".nav" and ".gnav", keeping the case. None of these files has to exist. A
// name with some other extension still yields true, with the input as both companions. A name
// without an extension yields false; a dot in a folder name does not count.
TEST(CompanionPaths, ShortNames) {
  struct Case {
    const char* input;
    // The expected return value of FindCompanionPaths.
    bool named;
    const char* nav;
    const char* gnav;
  };
  const Case cases[] = {
      {"/obs/site2130.13o", true, "/obs/site2130.13n", "/obs/site2130.13g"},
      {"/obs/SITE2130.13O", true, "/obs/SITE2130.13N", "/obs/SITE2130.13G"},
      {"D:\\obs\\site2130.13o", true, "D:\\obs\\site2130.13n", "D:\\obs\\site2130.13g"},
      {"/obs/site.obs", true, "/obs/site.nav", "/obs/site.gnav"},
      {"/obs/site.OBS", true, "/obs/site.NAV", "/obs/site.GNAV"},
      // Not an observation file by name: the companions are the input itself.
      {"/obs/site.rnx", true, "/obs/site.rnx", "/obs/site.rnx"},
      {"/obs/site.o", true, "/obs/site.o", "/obs/site.o"},
      {"/obs/site.13n", true, "/obs/site.13n", "/obs/site.13n"},
      {"/obs/site", false, "/obs/site", "/obs/site"},
      {"/obs.d/site", false, "/obs.d/site", "/obs.d/site"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    CompanionPaths companions;
    // The companions are compared even when the call returns false, so a false result must still
    // fill both with the input.
    EXPECT_EQ(FindCompanionPaths(c.input, &companions), c.named);
    // Compared as paths: on Windows the companion's separator is '\'.
    EXPECT_EQ(companions.nav, fs::path(c.nav));
    EXPECT_EQ(companions.gnav, fs::path(c.gnav));
  }
}

// The input is a two-hour mixed observation file for day 177. The cases show the choice made among
// the navigation files beside it. A file of the same period wins over a daily one. A mixed file
// wins over a GPS one. A GLONASS file is taken only when there is no mixed one. Files of another
// day, station or data source are ignored, and the extension's case does not matter.
TEST(CompanionPaths, LongNames) {
  const std::string obs = "ESBC00DNK_R_20201770000_02H_30S_MO.rnx";
  struct Case {
    const char* name;
    std::vector<std::string> others;
    const char* nav;   // empty: the input itself
    const char* gnav;  // empty: the input itself
  };
  const Case cases[] = {
      {"daily mixed file beside a two-hour file",
       {"ESBC00DNK_R_20201770000_01D_MN.rnx", "ESBC00DNK_R_20201780000_01D_MN.rnx",
        "DELF00NLD_R_20201770000_01D_MN.rnx"},
       "ESBC00DNK_R_20201770000_01D_MN.rnx",
       ""},
      {"the same period first",
       {"ESBC00DNK_R_20201770000_01D_MN.rnx", "ESBC00DNK_R_20201770000_02H_MN.rnx"},
       "ESBC00DNK_R_20201770000_02H_MN.rnx",
       ""},
      {"mixed before GPS, no GLONASS file beside a mixed one",
       {"ESBC00DNK_R_20201770000_01D_GN.rnx", "ESBC00DNK_R_20201770000_01D_MN.rnx",
        "ESBC00DNK_R_20201770000_01D_RN.rnx"},
       "ESBC00DNK_R_20201770000_01D_MN.rnx",
       ""},
      {"GPS and GLONASS files",
       {"ESBC00DNK_R_20201770000_01D_GN.rnx", "ESBC00DNK_R_20201770000_01D_RN.rnx"},
       "ESBC00DNK_R_20201770000_01D_GN.rnx",
       "ESBC00DNK_R_20201770000_01D_RN.rnx"},
      {"upper-case extension",
       {"ESBC00DNK_R_20201770000_01D_MN.RNX"},
       "ESBC00DNK_R_20201770000_01D_MN.RNX",
       ""},
      {"nothing beside", {"ESBC00DNK_S_20201770000_01D_MN.rnx"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    // The observation file is left empty, because only its name is used here.
    const fs::path input = folder.Write(obs, "");
    for (const std::string& other : c.others) folder.Write(other, "");
    CompanionPaths companions;
    // Long names return true even when nothing matches, with the input standing in for both
    // companions.
    ASSERT_TRUE(FindCompanionPaths(input, &companions));
    EXPECT_EQ(companions.nav, *c.nav ? folder.path() / c.nav : input);
    EXPECT_EQ(companions.gnav, *c.gnav ? folder.path() / c.gnav : input);
  }
}

// Minimal RINEX 2.11 GPS observation file with one C1 observable and one epoch (2021-01-01
// 00:00:00) of G01.
const std::string OBS_TEXT =
    HeaderLine("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE") +
    HeaderLine("     1    C1", "# / TYPES OF OBSERV") + EndOfHeader() +
    V2EpochLine(21, 1, 1, 0, 0, 0.0, 0, {"G01"}) + ObsField(20000000.0) + "\n";

// One RINEX 2.11 GPS record for PRN 1 at 02:00. In GpsValues' layout, index 3 and 26 are IODE and
// IODC, 10 is sqrt A, 11 is toe seconds of week and 21 is the week. The other values are zero.
std::string NavText() {
  std::vector<double> values(31, 0.0);
  values[3] = 5;
  values[10] = 5153.7;
  values[11] = 439200;
  values[21] = 2138;
  values[26] = 5;
  return HeaderLine("     2.11           N: GPS NAV DATA", "RINEX VERSION / TYPE") + EndOfHeader() +
         NavRecord(false, " 1", 2021, 1, 1, 2, 0, 0, values);
}

// One GLONASS record for slot 1 at 00:15. Index 2 is the frame time, here 900 s.
std::string GlonassNavText() {
  std::vector<double> values(15, 0.0);
  values[2] = 900;
  return HeaderLine("     2.11           GLONASS NAV DATA", "RINEX VERSION / TYPE") +
         EndOfHeader() + NavRecord(false, " 1", 2021, 1, 1, 0, 15, 0, values);
}

// The companion paths are always stored, even for files that are absent. The navigation file
// decides the outcome: without it no epoch is decoded and the run reports the path it tried. A
// missing GLONASS file only leaves the GLONASS ephemeris count at zero.
TEST(ReadRinexInput, CompanionsDecideWhatIsRead) {
  struct Case {
    const char* name;
    bool nav, gnav;
    int epochs, gpsEph, gloEph;
  };
  const Case cases[] = {
      {"all three files", true, true, 1, 1, 1},
      {"no GLONASS file: only its ephemerides are missing", true, false, 1, 1, 0},
      {"no navigation file: nothing is read", false, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const fs::path input = folder.Write("site2130.21o", OBS_TEXT);
    if (c.nav) folder.Write("site2130.21n", NavText());
    if (c.gnav) folder.Write("site2130.21g", GlonassNavText());
    core::CStaPos station;
    core::FileRun run;
    const RinexInputOutcome outcome = ReadRinexInput(input, station, run);
    // The input is taken as an observation file in every case.
    EXPECT_EQ(outcome.inputType, 'O');
    // Nothing read for want of the navigation file is a failure, with its reason.
    EXPECT_EQ(run.m_ioStatus.message(), c.nav ? ""
                                              : "Cannot open the navigation file " +
                                                    (folder.path() / "site2130.21n").string() +
                                                    ": No such file or directory");
    EXPECT_EQ(station.m_inputPath, input);
    EXPECT_EQ(station.m_navPath, folder.path() / "site2130.21n");
    EXPECT_EQ(station.m_gnavPath, folder.path() / "site2130.21g");
    // OBS_TEXT has no MARKER NAME line, so the expected marker name is the file's stem.
    EXPECT_EQ(station.m_markerName, "site2130");
    EXPECT_EQ(station.m_epochsDecoded, c.epochs);
    EXPECT_EQ(station.m_obsList.size(), static_cast<std::size_t>(c.epochs));
    EXPECT_EQ(station.m_gpsEphNum, c.gpsEph);
    EXPECT_EQ(station.m_gloEphNum, c.gloEph);
  }
}

// Names that map to no companions make the input its own navigation file. This test checks that
// such a file yields one ephemeris, not a copy from being read twice, and that an observation file
// named that way is still decoded.
TEST(ReadRinexInput, InputWithoutCompanionsIsReadOnce) {
  ScratchFolder folder;
  const fs::path nav = folder.Write("brdc0010.rnx", NavText());
  core::CStaPos station;
  core::FileRun run;
  ReadRinexInput(nav, station, run);
  EXPECT_EQ(station.m_gpsEphNum, 1);
  EXPECT_EQ(station.m_gpsEphList.size(), 1u);

  const fs::path obs = folder.Write("site.rnx", OBS_TEXT);
  core::CStaPos fromObs;
  core::FileRun obs_run;
  ReadRinexInput(obs, fromObs, obs_run);
  EXPECT_EQ(fromObs.m_epochsDecoded, 1);
}

TEST(ReadRinexInput, MissingInputIsReported) {
  ScratchFolder folder;
  core::CStaPos station;
  core::FileRun run;
  // The observation file itself is missing, so the error names it rather than a companion.
  ReadRinexInput(folder.path() / "gone2130.21o", station, run);
  EXPECT_FALSE(run.m_ioStatus.ok());
  EXPECT_EQ(run.m_ioStatus.message(), "Cannot open " + (folder.path() / "gone2130.21o").string() +
                                          ": No such file or directory");
  EXPECT_EQ(station.m_epochsDecoded, 0);
}

// After ReadRinexInput returns, the station still holds all three file handles.
TEST(ReadRinexInput, FilesStayOpenWithTheContext) {
  ScratchFolder folder;
  const fs::path input = folder.Write("site2130.21o", OBS_TEXT);
  folder.Write("site2130.21n", NavText());
  folder.Write("site2130.21g", GlonassNavText());
  core::CStaPos station;
  core::FileRun run;
  ReadRinexInput(input, station, run);
  EXPECT_NE(station.m_rawFile, nullptr);
  EXPECT_NE(station.m_navFile, nullptr);
  EXPECT_NE(station.m_gnavFile, nullptr);
}

}  // namespace
}  // namespace morvex::rinex
