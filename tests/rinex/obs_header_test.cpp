// Header lines the golden files do not reach: GLONASS slot lists longer than a
// line, empty type lists, and settings texts that would break the columns.
#include "rinex/obs_header.h"

#include <gtest/gtest.h>

#include <vector>

#include "rinex/obs_types.h"
#include "rinex_fixture.h"

namespace morvex::rinex {
namespace {

using namespace morvex::rinex::testing;

// Writes a header through the same steps a conversion takes first. The station gets the version
// number parsed from the settings' text, and the observation types are built for its format, since
// the header's version and type lines come from them. One GPS epoch serves as both first and last.
// The committed file is read back and cut at each "\r\n". The ends are dropped from the lines, and
// text after the last one is not returned.
std::vector<std::string> HeaderLines(DecodedInput& in) {
  core::CStation& station = in.station();
  station.m_rinexVersion = RinexVersionNumber(in.settings().versionText);
  BuildObservationTypes(in.settings(), station.m_format);
  const fs::path path = in.dir() / "header.txt";
  TextWriter out;
  EXPECT_TRUE(out.Open(path).ok());
  const core::Obs_Data epoch = SingleGpsEpoch(12, 2e7);
  WriteObservationHeader(out, station, in.settings(), epoch, epoch);
  EXPECT_TRUE(out.Commit().ok());
  const std::string text = ReadFile(path);
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Keeps the lines whose text from column 60 on equals the label exactly, so callers pass the label
// padded to its full twenty characters, such as "# / TYPES OF OBSERV ". Lines of 60 characters or
// fewer never match.
std::vector<std::string> WithLabel(const std::vector<std::string>& lines,
                                   const std::string& label) {
  std::vector<std::string> found;
  for (const auto& line : lines) {
    if (line.size() > 60 && line.substr(60) == label) found.push_back(line);
  }
  return found;
}

// Nine ephemerides for slots 1 to 9 and one with an impossible channel. The line starts with the
// count, 9 in three columns, then seven-character entries, eight to a line. The ninth goes to a
// continuation line whose count columns are blank. Satellite 32 + n is written as Rn, and the
// satellite left out is not counted.
TEST(ObservationHeader, GlonassSlotsEightToALine) {
  DecodedInput in("slots");
  in.settings().versionText = "3.02";
  const int channels[] = {1, -4, 5, 6, 1, -4, 5, 6, -2};
  for (int slot = 9; slot >= 1; --slot) {  // any order; the list is by slot
    core::geph_t g = GlonassEphemeris();
    g.sat = 32 + slot;
    g.freq_channel = channels[slot - 1];
    in.station().m_gloEphList.push_back(g);
  }
  core::geph_t bad = GlonassEphemeris();
  bad.sat = 32 + 12;
  bad.freq_channel = 40;  // no such channel: left out
  in.station().m_gloEphList.push_back(bad);
  EXPECT_EQ(
      WithLabel(HeaderLines(in), "GLONASS SLOT / FRQ #"),
      (std::vector<std::string>{
          "  9 R01  1 R02 -4 R03  5 R04  6 R05  1 R06 -4 R07  5 R08  6 GLONASS SLOT / FRQ #",
          "    R09 -2                                                  GLONASS SLOT / FRQ #"}));

  in.settings().outputSystems = core::SYS_GPS;  // no GLONASS: no slot line
  EXPECT_TRUE(WithLabel(HeaderLines(in), "GLONASS SLOT / FRQ #").empty());
}

// Observed channels are indexed by slot minus one. The expected line holds four slots in slot
// order, R01 with its ephemeris' channel 1 rather than the observed -2, padded to column 60: 3 + 4
// × 7 = 31 characters plus 29 blanks.
TEST(ObservationHeader, GlonassSlotsObservedWithoutEphemerisTakeTheLoggedChannel) {
  DecodedInput in("observed-slots");
  in.settings().versionText = "3.02";
  in.station().m_gloObsChannel[4] = 1;   // R05
  in.station().m_gloObsChannel[9] = -7;  // R10
  in.station().m_gloObsChannel[20] = 4;  // R21
  in.station().m_gloObsChannel[0] = -2;  // R01, whose ephemeris says otherwise
  core::geph_t g = GlonassEphemeris();   // R01, channel 1
  in.station().m_gloEphList.push_back(g);
  EXPECT_EQ(WithLabel(HeaderLines(in), "GLONASS SLOT / FRQ #"),
            std::vector<std::string>{"  4 R01  1 R05  1 R10 -7 R21  4" + std::string(29, ' ') +
                                     "GLONASS SLOT / FRQ #"});
}

// The delta line is written in each case. A container takes the settings' height when it is not
// zero and the station's antenna height otherwise, and a single board writes zero whatever the
// station holds. Each of the three values is fourteen characters with four decimals, and 3 × 14 +
// 18 blanks reach column 60.
TEST(ObservationHeader, AntennaDeltaIsAlwaysWritten) {
  struct Case {
    const char* name;
    bool container;
    float delta_h;
    const char* expected_h;
  };
  const Case cases[] = {
      {"container without a height in the settings", true, 0.0f, "        1.2500"},
      {"container with a height in the settings", true, 2.0f, "        2.0000"},
      {"single board", false, 0.0f, "        0.0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedInput in("delta");
    in.settings().headerTextsOn = 1;
    in.settings().deltaH = c.delta_h;
    in.station().m_isContainer = c.container;
    in.station().m_antennaHeight = 1.25;  // the container's "AntHigh:"
    EXPECT_EQ(WithLabel(HeaderLines(in), "ANTENNA: DELTA H/E/N"),
              std::vector<std::string>{std::string(c.expected_h) +
                                       "        0.0000        0.0000                  "
                                       "ANTENNA: DELTA H/E/N"});
  }
}

// frequencies 0 still writes the type line, with a count of 0 and no types. The thirteen RINEX 2
// types fill nine six-character columns after the count on the first line (6 + 9 × 6 = 60). The
// remaining four follow six blanks on a continuation line padded by 30 blanks.
TEST(ObservationHeader, TypeListsOfNoneAndThirteen) {
  DecodedInput in("types");
  in.settings().frequencies = 0;
  EXPECT_EQ(WithLabel(HeaderLines(in), "# / TYPES OF OBSERV "),
            std::vector<std::string>{"     0" + std::string(54, ' ') + "# / TYPES OF OBSERV "});

  DecodedInput ten("types13");
  ten.station().m_format = core::FORMAT_RINEX;
  ten.settings().versionText = "2.11";
  ten.settings().frequencies = 7;  // L1 L2 L5 of the RINEX-input codes
  ten.settings().obsKinds = 15;
  EXPECT_EQ(WithLabel(HeaderLines(ten), "# / TYPES OF OBSERV "),
            (std::vector<std::string>{
                "    13    C1    L1    D1    S1    C2    L2    D2    S2    P2# / TYPES OF OBSERV ",
                "          C5    L5    D5    S5" + std::string(30, ' ') + "# / TYPES OF OBSERV "}));
}

// Overlong texts are cut rather than allowed to push the label: the observer keeps its first 20
// characters and the agency its first 40, filling columns 0 to 59. A line break inside a comment
// becomes a space. That comment is the second COMMENT line written, and at(1) fails the test if
// fewer are written.
TEST(ObservationHeader, SettingsTextsKeepTheColumns) {
  DecodedInput in("texts");
  core::ConversionSettings& s = in.settings();
  s.headerTextsOn = 1;
  s.observer = "An observer with a very long name";
  s.agency = "An agency whose name is longer than forty characters";
  s.comment1 = "two\nlines";
  const std::vector<std::string> lines = HeaderLines(in);
  EXPECT_EQ(
      WithLabel(lines, "OBSERVER / AGENCY   "),
      std::vector<std::string>{
          "An observer with a vAn agency whose name is longer than fortOBSERVER / AGENCY   "});
  EXPECT_EQ(WithLabel(lines, "COMMENT             ").at(1),
            "two lines" + std::string(51, ' ') + "COMMENT             ");
  // The settings keep the names the file was converted with.
  EXPECT_EQ(s.markerName, "BASE");
  EXPECT_EQ(s.receiverNumber, "KVLRER");
}

}  // namespace
}  // namespace morvex::rinex
