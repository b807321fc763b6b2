/*
 * Checks how BuildObservationTypes fills the six observation type lists of a ConversionSettings
 * (ObsTypeCounts and ObsTypeLists). It works from the RINEX version text, the input format, the
 * chosen systems, bands and kinds, and optionally a per-list mask of codes seen in the file. The
 * tests expect RINEX 2 types merged into list 0, and RINEX 3 types as three-character codes in one
 * list per system. Each case starts from SetDefaultSettings, so only the fields a test sets
 * differ, and List turns a list back into spaced text for comparison. AddSystemObservationTypes,
 * the RINEX 2 renaming in ToRinex2Type and the version parser are checked on their own.
 */
#include "rinex/obs_types.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "core/records.h"
#include "core/settings.h"
#include "core/station.h"

namespace morvex::rinex {
namespace {

using core::ConversionSettings;

// Joins the first ObsTypeCounts[i] entries of list i with single spaces. Each entry is a
// NUL-terminated char array read through data(), and a count of 0 gives an empty string.
std::string List(const ConversionSettings& s, int i) {
  std::string text;
  for (int j = 0; j < s.ObsTypeCounts[i]; ++j) {
    if (!text.empty()) text += ' ';
    text += s.ObsTypeLists[i][j].data();
  }
  return text;
}

ConversionSettings Defaults(const char* version) {
  ConversionSettings s;
  core::SetDefaultSettings(s);
  s.versionText = version;
  return s;
}

// Format numbers 0 to 3 are passed as plain ints. Each format has its own 2.10 list and its own
// 2.12 list, and the 2.12 ones carry letter-band names such as CA and CB. Lists 1 to 5 are checked
// empty under 2.12 for all four formats.
TEST(ObservationTypes, Rinex2DefaultsPerFormat) {
  struct Case {
    int format;
    const char* v210;
    const char* v212;
  };
  const Case cases[] = {
      {0, "C1 L1 D1 S1 C2 L2 D2 S2 P2",
       "CA LA DA SA C1 L1 D1 S1 CB LB DB SB C2 L2 D2 S2 P2 CC LC DC SC CD LD DD SD"},
      {1, "C1 L1 D1 S1 P2 L2 D2 S2 C2", "CA LA DA SA P2 L2 D2 S2 CC LC DC SC CD LD DD SD"},
      {2, "C1 L1 D1 S1 P2 L2 D2 S2", "CA LA DA SA C1 L1 D1 S1 P2 L2 D2 S2"},
      {3, "C1 L1 D1 S1 P2 L2 D2 S2", "CA LA DA SA P2 L2 D2 S2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    ConversionSettings s210 = Defaults("2.10");
    BuildObservationTypes(s210, c.format);
    EXPECT_EQ(List(s210, 0), c.v210);
    ConversionSettings s212 = Defaults("2.12");
    BuildObservationTypes(s212, c.format);
    EXPECT_EQ(List(s212, 0), c.v212);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(s212.ObsTypeCounts[i], 0);
  }
}

// With the default selection, FORMAT_NOVATEL under 3.02 fills lists 0, 1 and 5 and leaves list 2
// empty.
TEST(ObservationTypes, Rinex3NovatelListsWithBeidouCodes) {
  ConversionSettings s = Defaults("3.02");
  BuildObservationTypes(s, core::FORMAT_NOVATEL);
  EXPECT_EQ(List(s, 0), "C1C L1C D1C S1C C2D L2D D2D S2D C2P L2P D2P S2P C2X L2X D2X S2X");
  EXPECT_EQ(List(s, 1), "C1C L1C D1C S1C C2P L2P D2P S2P C2C L2C D2C S2C");
  EXPECT_EQ(List(s, 5), "C1I L1I D1I S1I C7I L7I D7I S7I");  // B1I and B2I
  EXPECT_EQ(s.ObsTypeCounts[2], 0);                          // Galileo is not chosen

  // 3.00 and 3.01 name B1I "2I", and so do 3.03 to 3.05 again; the two stored
  // B2I codes give one list entry.
  for (const char* version : {"3.00", "3.01", "3.03", "3.04", "3.05"}) {
    ConversionSettings t = Defaults(version);
    BuildObservationTypes(t, core::FORMAT_TRIMBLE);
    EXPECT_EQ(List(t, 5), "C2I L2I D2I S2I C7I L7I D7I S7I") << version;
  }
  // The band choice keeps its meaning: L2 alone selects B2 only.
  ConversionSettings b2 = Defaults("3.00");
  // frequencies 2 leaves only the 7I group in list 5, under 3.00 as under 3.02.
  b2.frequencies = 2;
  BuildObservationTypes(b2, core::FORMAT_NOVATEL);
  EXPECT_EQ(List(b2, 5), "C7I L7I D7I S7I");
}

// With frequencies 0 all six lists are empty, and obsKinds 2 keeps only the carrier phases, one
// per band.
TEST(ObservationTypes, SelectionEdges) {
  ConversionSettings none = Defaults("3.02");
  none.frequencies = 0;
  BuildObservationTypes(none, core::FORMAT_NOVATEL);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(none.ObsTypeCounts[i], 0);

  ConversionSettings phase = Defaults("2.10");
  phase.obsKinds = 2;
  BuildObservationTypes(phase, core::FORMAT_NOVATEL);
  EXPECT_EQ(List(phase, 0), "L1 L2");

  // GPS not chosen: the merged list still starts empty and takes the others.
  ConversionSettings no_gps = Defaults("2.10");
  no_gps.ObsTypeCounts[0] = 3;  // left over from an earlier file
  no_gps.outputSystems = core::SYS_GLONASS;
  // GLONASS from FORMAT_HEMISPHERE adds nothing, so list 0 ends empty: the stale count of 3 is
  // reset, not built on.
  BuildObservationTypes(no_gps, core::FORMAT_HEMISPHERE);
  EXPECT_EQ(no_gps.ObsTypeCounts[0], 0);
  no_gps.outputSystems = core::SYS_GALILEO;
  // Reuses no_gps after the reset above; the Galileo types join list 0 under their RINEX 2 names.
  BuildObservationTypes(no_gps, core::FORMAT_NOVATEL);
  EXPECT_EQ(List(no_gps, 0), "C1 L1 D1 S1");  // "1B" and "1C"; bands 5, 7, 8 not chosen

  ConversionSettings hemi = Defaults("3.01");
  hemi.outputSystems = core::SYS_GPS | core::SYS_GLONASS;
  // Under 3.01 this format gives GPS eight types and GLONASS none, even with GLONASS chosen.
  BuildObservationTypes(hemi, core::FORMAT_HEMISPHERE);
  EXPECT_EQ(List(hemi, 0), "C1C L1C D1C S1C C2P L2P D2P S2P");
  EXPECT_EQ(hemi.ObsTypeCounts[1], 0);

  ConversionSettings rinex = Defaults("3.02");
  // The RINEX-input format lists 32 GPS types, ending with C2C at index 31, and 16 GLONASS types
  // in bands 1 and 2.
  BuildObservationTypes(rinex, core::FORMAT_RINEX);
  EXPECT_EQ(rinex.ObsTypeCounts[0], 32);
  EXPECT_STREQ(rinex.ObsTypeLists[0][31].data(), "C2C");
  EXPECT_EQ(List(rinex, 1), "C1C L1C D1C S1C C1P L1P D1P S1P C2C L2C D2C S2C C2P L2P D2P S2P");
}

// Codes that occur in a file but are missing from its format's list (L2C
// "2L", "1X" of a Trimble record) follow the listed ones; codes the list has
// add nothing, and a system without such codes keeps its list.
TEST(ObservationTypes, CodesOfTheFileFollowTheFormatsList) {
  // One 64-bit mask per list, with bit n set when code n occurs. bit() shifts a 64-bit one, so
  // codes must stay below 64.
  std::array<std::uint64_t, 6> seen = {};
  auto bit = [](int code) { return std::uint64_t{1} << code; };
  seen[0] = bit(core::CODE_1C) | bit(17) | bit(12) | bit(core::CODE_2P);  // G: 1C 2L 1X 2P
  seen[5] = bit(core::CODE_1C);                                           // C: listed
  struct Case {
    const char* version;
    int list;
    const char* expected;
  };
  // Under 3.02 the extras come after the format's sixteen GPS types, 1X before 2L. GLONASS has no
  // mask and keeps its list, and BeiDou's 1C adds nothing to list 5. The RINEX 2 cases check the
  // merged list 0 for the same mask.
  const Case cases[] = {
      {"3.02", 0,
       "C1C L1C D1C S1C C1P L1P D1P S1P C2D L2D D2D S2D C2P L2P D2P S2P "
       "C1X L1X D1X S1X C2L L2L D2L S2L"},
      {"3.02", 1, "C1C L1C D1C S1C C1P L1P D1P S1P C2D L2D D2D S2D"},
      {"3.02", 5, "C1I L1I D1I S1I C7I L7I D7I S7I"},
      {"2.11", 0, "C1 L1 D1 S1 P2 L2 D2 S2 C2"},
      {"2.12", 0, "CA LA DA SA C1 L1 D1 S1 P2 L2 D2 S2 CB LB DB SB CC LC DC SC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.version << " list " << c.list);
    ConversionSettings s = Defaults(c.version);
    BuildObservationTypes(s, core::FORMAT_TRIMBLE, seen);
    EXPECT_EQ(List(s, c.list), c.expected);
  }
  // Nothing beyond the list: the format's lists as they are.
  for (const char* version : {"2.11", "3.02"}) {
    ConversionSettings plain = Defaults(version);
    BuildObservationTypes(plain, core::FORMAT_TRIMBLE);
    ConversionSettings listed = Defaults(version);
    std::array<std::uint64_t, 6> only_listed = {};
    only_listed[0] = bit(core::CODE_1C) | bit(core::CODE_2P);
    BuildObservationTypes(listed, core::FORMAT_TRIMBLE, only_listed);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(List(listed, i), List(plain, i)) << version;
  }
}

TEST(ObservationTypes, NoPseudorangeOnCodelessSignals) {
  ConversionSettings s = Defaults("3.02");
  s.outputSystems = core::SYS_GPS;
  // Codes 6 and 23 get no C type, only L, D and S each. The call fills list 0 directly, with no
  // BuildObservationTypes before it.
  AddSystemObservationTypes(s, std::vector<int>{6, 23}, 0);  // "1N", "2N"
  EXPECT_EQ(List(s, 0), "L1N D1N S1N L2N D2N S2N");
}

// ToRinex2Type rewrites a three-character RINEX 3 type in place as a two-character RINEX 2 name
// that depends on system and version. For GPS, C1C is CA under 2.12 but C1 under 2.11. Under 2.12,
// C2C is CD for GLONASS but C2 for GPS.
TEST(ObservationTypes, Rinex2TypeNames) {
  struct Case {
    const char* type;
    int system;
    double version;
    const char* expected;
  };
  const Case cases[] = {
      {"C1C", core::SYS_GPS, 2.12, "CA"},     {"L1C", core::SYS_BEIDOU, 2.12, "LA"},
      {"C1C", core::SYS_GLONASS, 2.12, "CA"}, {"S1L", core::SYS_QZSS, 2.12, "SB"},
      {"C1X", core::SYS_GALILEO, 2.12, "C1"}, {"D2X", core::SYS_BEIDOU, 2.12, "DC"},
      {"C2C", core::SYS_GLONASS, 2.12, "CD"}, {"C2C", core::SYS_GPS, 2.12, "C2"},
      {"C1C", core::SYS_GPS, 2.11, "C1"},     {"C1P", core::SYS_GPS, 2.10, "C1"},
      {"C2P", core::SYS_GPS, 2.10, "P2"},     {"C2D", core::SYS_GLONASS, 2.12, "P2"},
      {"C2W", core::SYS_GPS, 2.00, "P2"},     {"L2P", core::SYS_GPS, 2.10, "L2"},
      {"S2X", core::SYS_GPS, 2.11, "S2"},     {"C5Q", core::SYS_GPS, 2.12, "C5"},
  };
  for (const auto& c : cases) {
    // A four-byte buffer with its own NUL, since the conversion writes into it and the result is
    // read back as a C string.
    std::array<char, 4> type = {c.type[0], c.type[1], c.type[2], '\0'};
    ToRinex2Type(type, c.system, c.version);
    EXPECT_STREQ(type.data(), c.expected) << c.type << " " << c.system << " " << c.version;
  }
}

// A leading blank is accepted. Text with no number, or no text at all, gives 0.0, and those zeros
// are compared exactly.
TEST(ObservationTypes, VersionText) {
  EXPECT_DOUBLE_EQ(RinexVersionNumber("3.02"), 3.02);
  EXPECT_DOUBLE_EQ(RinexVersionNumber(" 2.11"), 2.11);
  EXPECT_EQ(RinexVersionNumber("abc"), 0.0);
  EXPECT_EQ(RinexVersionNumber(""), 0.0);
}

}  // namespace
}  // namespace morvex::rinex
