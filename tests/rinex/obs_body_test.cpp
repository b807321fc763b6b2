/*
 * Tests how an observation epoch is formatted: satellite identifiers, the lookup of a type's
 * signal slot, single phase fields, and whole RINEX 2 and RINEX 3 epochs. Epoch and AddSat build a
 * record. Settings fills in the type lists through BuildObservationTypes. Format turns the
 * settings into a layout and writes the epoch into a buffer of MAX_EPOCH_BYTES. Fixed cases
 * compare against hand-written text. The random test compares against ReferenceValues, which
 * rebuilds the observation lines field by field from FindSignalSlot and snprintf, so the layout's
 * precomputed path must agree with a direct reading of the type lists.
 */
#include "rinex/obs_body.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/settings.h"
#include "core/station.h"
#include "rinex/obs_types.h"

namespace morvex::rinex {
namespace {

using core::ConversionSettings;
using core::Obs_Data;

// A field with nothing in it: 14 blank value columns plus the two blank columns that follow, which
// is 16 in all, as ReferenceField builds it.
const std::string BLANK(16, ' ');

// In RINEX 2 a number below 10 is padded with a blank, and in RINEX 3 with a zero. The cases also
// show QZSS 193 written as J 1 and SBAS 120 as S20.
TEST(ObservationBody, SatelliteIdentifiers) {
  using core::SYS_BEIDOU, core::SYS_GALILEO, core::SYS_GLONASS, core::SYS_GPS, core::SYS_QZSS,
      core::SYS_SBAS;
  struct Case {
    int system;
    int prn;
    const char* rinex2;
    const char* rinex3;
  };
  const Case cases[] = {
      {SYS_GPS, 5, "G 5", "G05"},     {SYS_GPS, 32, "G32", "G32"},
      {SYS_GLONASS, 1, "R 1", "R01"}, {SYS_GLONASS, 27, "R27", "R27"},
      {SYS_GALILEO, 1, "E 1", "E01"}, {SYS_GALILEO, 36, "E36", "E36"},
      {SYS_QZSS, 193, "J 1", "J01"},  {SYS_QZSS, 202, "J10", "J10"},
      {SYS_BEIDOU, 5, "C 5", "C05"},  {SYS_BEIDOU, 63, "C63", "C63"},
      {SYS_SBAS, 120, "S20", "S20"},  {SYS_SBAS, 158, "S58", "S58"},
  };
  for (const auto& c : cases) {
    const int sat = core::SatelliteNumber(c.prn, c.system);
    std::array<char, 4> text{};
    ASSERT_TRUE(SatelliteIdText(sat, false, text)) << c.rinex3;
    EXPECT_STREQ(text.data(), c.rinex2);
    ASSERT_TRUE(SatelliteIdText(sat, true, text));
    EXPECT_STREQ(text.data(), c.rinex3);
  }
  // Satellite 0 and any number past MaxSatellites give false, and the caller then leaves that
  // satellite out.
  std::array<char, 4> none{};
  EXPECT_FALSE(SatelliteIdText(0, false, none));
  EXPECT_FALSE(SatelliteIdText(core::MaxSatellites + 1, true, none));
}

// The expected slot is the index (0 to 2) of the record's code that serves the type, or -1 when
// none does. The row holds '1' or '0' per code at index code - 1; no_1p clears one entry, which
// turns "P1 from 1P" into -1.
TEST(ObservationBody, SignalSlots) {
  std::array<char, 64> all{};
  all.fill('1');
  std::array<char, 64> no_1p = all;
  no_1p[core::CODE_1P - 1] = '0';
  struct Case {
    const char* name;
    double version;
    std::array<std::uint8_t, 3> codes;
    const std::array<char, 64>* row;
    const char* type;
    int system;
    int slot;
  };
  const Case cases[] = {
      {"C1 from 1C", 2.10, {1, 19, 0}, &all, "C1", core::SYS_GPS, 0},
      {"P2 from 2P", 2.10, {1, 19, 0}, &all, "P2", core::SYS_GPS, 1},
      {"L1 by band", 2.10, {1, 19, 0}, &all, "L1", core::SYS_GPS, 0},
      {"L2 by band", 2.10, {1, 19, 0}, &all, "L2", core::SYS_GPS, 1},
      {"GPS C2 needs 2S 2L 2X", 2.10, {1, 19, 0}, &all, "C2", core::SYS_GPS, -1},
      {"C1 is not P code", 2.10, {2, 0, 0}, &all, "C1", core::SYS_GPS, -1},
      {"P1 from 1P", 2.10, {2, 0, 0}, &all, "P1", core::SYS_GPS, 0},
      {"P1 forbidden by row", 2.10, {2, 0, 0}, &no_1p, "P1", core::SYS_GPS, -1},
      {"Galileo C1 takes band 1", 2.11, {11, 0, 0}, &all, "C1", core::SYS_GALILEO, 0},
      {"GLONASS C2 from 2C", 2.11, {1, 14, 0}, &all, "C2", core::SYS_GLONASS, 1},
      {"GLONASS P2 from 2P", 2.11, {1, 19, 14}, &all, "P2", core::SYS_GLONASS, 1},
      {"CA from 2.12", 2.12, {1, 0, 0}, &all, "CA", core::SYS_GPS, 0},
      {"CA before 2.12", 2.11, {1, 0, 0}, &all, "CA", core::SYS_GPS, -1},
      {"CB from 1L", 2.12, {0, 8, 0}, &all, "CB", core::SYS_GPS, 1},
      {"CD GLONASS", 2.12, {1, 14, 0}, &all, "CD", core::SYS_GLONASS, 1},
      {"CD not GPS", 2.12, {1, 14, 0}, &all, "CD", core::SYS_GPS, -1},
      {"RINEX 3 exact code", 3.02, {1, 19, 0}, &all, "L2P", core::SYS_GPS, 1},
      {"RINEX 3 other attribute", 3.02, {1, 19, 0}, &all, "C2D", core::SYS_GPS, -1},
      {"BeiDou B1I 3.02", 3.02, {1, 19, 0}, &all, "C1I", core::SYS_BEIDOU, 0},
      {"BeiDou B2I", 3.02, {1, 19, 0}, &all, "L7I", core::SYS_BEIDOU, 1},
      {"BeiDou not C1C", 3.02, {1, 19, 0}, &all, "C1C", core::SYS_BEIDOU, -1},
      {"BeiDou B1I 3.01", 3.01, {2, 15, 0}, &all, "C2I", core::SYS_BEIDOU, 0},
      {"BeiDou B2I from 2D", 3.00, {2, 15, 0}, &all, "D7I", core::SYS_BEIDOU, 1},
      {"unknown code", 3.02, {47, 200, 0}, &all, "C1C", core::SYS_GPS, -1},
  };
  for (const auto& c : cases) {
    const std::uint8_t codes[3] = {c.codes[0], c.codes[1], c.codes[2]};
    EXPECT_EQ(FindSignalSlot(c.version, codes, *c.row, c.type, c.system), c.slot) << c.name;
  }
}

// A phase field is 14 value columns, one loss-of-lock digit and a blank. A zero value still shows
// its digit. An lli of 9 (binary 1001) keeps only its low bits and prints 1.
TEST(ObservationBody, PhaseFields) {
  struct Case {
    double value;
    int lli;
    const char* expected;
  };
  const Case cases[] = {{12.5, 1, "        12.5001 "},
                        {12.5, 0, "        12.500  "},
                        {0.0, 1, "              1 "},
                        {1e9, 0, "                "},
                        {-999999999.9994, 2, "-999999999.9992 "},
                        {std::numeric_limits<double>::quiet_NaN(), 0, "                "},
                        {3.0, 9, "         3.0001 "}};  // only the three defined bits
  for (const auto& c : cases) {
    char text[32];
    EXPECT_EQ(std::string(text, PutPhaseField(text, c.value, c.lli)), c.expected);
  }
}

// The fixed date and time appear in every expected epoch line below; only the second varies.
Obs_Data Epoch(int second) {
  Obs_Data d = core::EmptyObsData();
  d.epoch.year = 2013;
  d.epoch.month = 8;
  d.epoch.day = 15;
  d.epoch.hour = 2;
  d.epoch.minute = 1;
  d.epoch.second = second;
  return d;
}

// Appends at index d.n and advances n, so satellites keep the order in which they are added. codes
// holds one code per frequency slot.
void AddSat(Obs_Data& d, int sat, std::array<std::uint8_t, 3> codes) {
  core::Obs_Sat s{};
  s.sat = static_cast<std::uint8_t>(sat);
  for (int f = 0; f < 3; ++f) s.code[f] = codes[static_cast<std::size_t>(f)];
  d.sat[d.n++] = s;
}

// FormatObservationEpoch returns the end of what it wrote, and the string is cut there, so the
// buffer's unused zeros never reach the comparison.
std::string Format(const Obs_Data& record, const ConversionSettings& settings) {
  const ObservationLayout layout =
      BuildObservationLayout(settings, RinexVersionNumber(settings.versionText));
  std::string text(MAX_EPOCH_BYTES, '\0');
  char* end = FormatObservationEpoch(text.data(), record, layout);
  text.resize(static_cast<std::size_t>(end - text.data()));
  return text;
}

// BuildObservationTypes fills the per-system type counts and lists that the layout and
// ReferenceValues read. It must run after the four fields are set, since the types depend on them.
ConversionSettings Settings(const char* version, int systems, int kinds, int bands) {
  ConversionSettings s;
  s.versionText = version;
  s.outputSystems = systems;
  s.obsKinds = kinds;
  s.frequencies = bands;
  BuildObservationTypes(s, core::FORMAT_NOVATEL);
  return s;
}

// The stored phase -105000000.5 is written as 105000000.500 followed by the loss-of-lock digit 1,
// because phase is written negated. The GLONASS entry is not written, and the epoch line counts
// one satellite. C2D, L2D, C2X and L2X have no matching code and come out as BLANK.
TEST(ObservationBody, Rinex3EpochWithValuesPerSlot) {
  // Types C1C L1C C2D L2D C2P L2P C2X L2X.
  ConversionSettings s = Settings("3.02", core::SYS_GPS, 3, 3);
  Obs_Data d = Epoch(12);
  AddSat(d, 5, {1, 19, 0});
  d.sat[0].p[0] = 20000000.123;
  d.sat[0].l[0] = -105000000.5;
  d.sat[0].lli[0] = 1;
  d.sat[0].p[1] = 20000005.5;
  d.sat[0].l[1] = -81818181.25;
  AddSat(d, 40, {1, 19, 0});  // GLONASS, not an output system
  d.sat[1].p[0] = 1.0;
  const std::string expected =
      "> 2013 08 15 02 01 12.0000000  0  1                     \r\n"
      "G05"
      "  20000000.123  "
      " 105000000.5001 " +
      BLANK + BLANK +
      "  20000005.500  "
      "  81818181.250  " +
      BLANK + BLANK + "\r\n";
  EXPECT_EQ(Format(d, s), expected);
}

// The RINEX 2 epoch line holds twelve satellites. The thirteenth goes on a continuation line
// indented 32 columns, and each satellite's single C1 value then gets a line of its own.
TEST(ObservationBody, Rinex2ThirteenSatellitesWrapAfterTwelve) {
  ConversionSettings s = Settings("2.11", core::SYS_GPS, 1, 1);  // C1 only
  Obs_Data d = Epoch(12);
  for (int prn = 1; prn <= 13; ++prn) {
    AddSat(d, prn, {1, 0, 0});
    d.sat[prn - 1].p[0] = 20000000.0 + prn;
  }
  std::string expected =
      " 13  8 15  2  1 12.0000000  0 13G 1G 2G 3G 4G 5G 6G 7G 8G 9G10G11G12\r\n"
      "                                G13";
  const char* values[] = {"  20000001.000  ", "  20000002.000  ", "  20000003.000  ",
                          "  20000004.000  ", "  20000005.000  ", "  20000006.000  ",
                          "  20000007.000  ", "  20000008.000  ", "  20000009.000  ",
                          "  20000010.000  ", "  20000011.000  ", "  20000012.000  ",
                          "  20000013.000  "};
  for (const char* v : values) expected += std::string("\r\n") + v;
  expected += "\r\n";
  EXPECT_EQ(Format(d, s), expected);
}

// RINEX 2 puts five fields on a line, so seven types take two lines per satellite. A zero phase on
// L1 and the 1e9 code on L2 both come out blank. The L2 phase of -2.0 shows as 2.000 with digit 2.
TEST(ObservationBody, Rinex2SevenTypesTakeTwoLines) {
  // 2.10 NovAtel, kinds C L D S without S on L2 is not possible; C L D with
  // L1 and L2 gives C1 L1 D1 P2 L2 D2 C2 (seven types).
  ConversionSettings s = Settings("2.10", core::SYS_GPS, 7, 3);
  // Guards the expectation below, which is written for exactly seven types.
  ASSERT_EQ(s.ObsTypeCounts[0], 7);
  Obs_Data d = Epoch(5);
  AddSat(d, 12, {1, 19, 0});
  d.sat[0].p[0] = 21000000.25;
  d.sat[0].d[0] = -1234.5f;
  d.sat[0].snr[0] = 45;  // S is not a chosen kind
  d.sat[0].p[1] = 1e9;   // out of range: blank
  d.sat[0].l[1] = -2.0;
  d.sat[0].lli[1] = 2;
  const std::string expected =
      " 13  8 15  2  1  5.0000000  0  1G12\r\n"
      "  21000000.250  " +
      BLANK + "     -1234.500  " + BLANK + "         2.0002 \r\n" + BLANK + BLANK + "\r\n";
  EXPECT_EQ(Format(d, s), expected);
}

// A satellite outside the output systems and a satellite number 0 are both dropped, so the epoch
// line counts zero and no observation lines follow.
TEST(ObservationBody, EpochWithoutSelectedSatellites) {
  ConversionSettings s = Settings("2.10", core::SYS_GPS, 15, 3);
  Obs_Data d = Epoch(0);
  AddSat(d, 40, {1, 0, 0});  // GLONASS
  AddSat(d, 0, {1, 0, 0});   // no satellite
  EXPECT_EQ(Format(d, s), " 13  8 15  2  1  0.0000000  0  0\r\n");
  ConversionSettings r3 = Settings("3.00", core::SYS_GPS, 15, 3);
  EXPECT_EQ(Format(d, r3), "> 2013 08 15 02 01  0.0000000  0  0                     \r\n");
  // No types at all (no bands): nothing is selected either.
  ConversionSettings empty = Settings("3.02", core::SYS_GPS, 15, 0);
  Obs_Data g = Epoch(0);
  AddSat(g, 3, {1, 0, 0});
  EXPECT_EQ(Format(g, empty), "> 2013 08 15 02 01  0.0000000  0  0                     \r\n");
}

// The epoch text, field by field, as the layout's definition gives it: the
// slot from FindSignalSlot, the number from snprintf.
std::string ReferenceField(const core::Obs_Sat& entry, std::string_view type, int slot) {
  // A type with no signal slot gives an empty field and never a loss-of-lock digit.
  if (slot < 0) return BLANK;
  double value = 0.0;
  bool phase = false;
  switch (type[0]) {
    case 'C':
    case 'P':
      value = entry.p[slot];
      break;
    case 'L':
      // Phase is negated here, as in the hand-written expectations, so a stored -2.0 reads 2.000.
      value = -entry.l[slot];
      phase = true;
      break;
    case 'D':
      value = entry.d[slot];
      break;
    case 'S':
      value = entry.snr[slot];
      break;
  }
  char text[64];
  std::string field(14, ' ');
  // A zero value, a NaN (which fails the comparison) and anything of magnitude 1e9 or more all
  // leave the field blank.
  if (value != 0.0 && std::fabs(value) < 1e9) {
    const int length = std::snprintf(text, sizeof text, "%14.3f", value);
    if (length == 14) field = text;  // -999999999.9996 would need 15 columns
  }
  // Only phase carries the digit, from the low three bits of lli; a result of 0 leaves a blank.
  const int digit = phase ? entry.lli[slot] & 7 : 0;
  return field + (digit > 0 ? static_cast<char>('0' + digit) : ' ') + ' ';
}

// The observation lines of an epoch (everything after the satellite list).
std::string ReferenceValues(const Obs_Data& d, const ConversionSettings& s) {
  // Applies the same selection as the formatter. A satellite is skipped when its system is not
  // output, when it has no identifier, or when its type list is empty.
  const double version = RinexVersionNumber(s.versionText);
  const bool rinex3 = IsRinex3(version);
  std::string text;
  for (int i = 0; i < d.n; ++i) {
    const core::Obs_Sat& entry = d.sat[i];
    const int system = core::SatelliteSystem(entry.sat);
    std::array<char, 4> id{};
    if ((system & s.outputSystems) == 0 || !SatelliteIdText(entry.sat, rinex3, id)) continue;
    const int k = core::SystemIndex(system);
    // RINEX 3 has one type list per system, while RINEX 2 uses list 0 for all. The enable row is
    // always the satellite's own system row k.
    const int list = rinex3 ? k : 0;
    if (s.ObsTypeCounts[list] == 0) continue;
    const std::uint8_t codes[3] = {entry.code[0], entry.code[1], entry.code[2]};
    if (rinex3) text += id.data();
    for (int j = 0; j < s.ObsTypeCounts[list]; ++j) {
      // A new line starts before fields 0, 5, 10 and so on, so the first field also begins a fresh
      // line after the satellite list.
      if (!rinex3 && j % 5 == 0) text += "\r\n";
      const std::string_view type(s.ObsTypeLists[list][j].data());
      text += ReferenceField(entry, type,
                             FindSignalSlot(version, codes, s.SignalEnableRows[k], type, system));
    }
    if (rinex3) text += "\r\n";
  }
  if (!rinex3) text += "\r\n";
  return text;
}

// Random epochs of all systems whose satellites change their codes from one
// entry to the next, with values of every magnitude, blanks and loss-of-lock
// bits, against the field-by-field reference.
TEST(ObservationBody, EpochsMatchTheFieldByFieldReference) {
  // Fixed seed, so any failing epoch can be reproduced.
  std::mt19937 random(20130815);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Includes code sets the lookup does not recognise, and codes repeated across slots, so that
  // blank fields and first-match behaviour are exercised.
  const std::array<std::uint8_t, 3> code_sets[] = {{1, 19, 0},   {1, 19, 18}, {1, 14, 0},
                                                   {2, 15, 0},   {19, 1, 0},  {0, 8, 1},
                                                   {47, 200, 1}, {12, 1, 16}, {1, 1, 19}};
  // Mixes zeros, values a few ten-thousandths under ±1e9 at the rounding edge, and NaN. It also
  // mixes small fractions from random() scaled by 2^-40, and signed values up to about 2^32·2^-1 ≈
  // 2.1e9, part of which lies past the 1e9 limit and must come out blank.
  const auto value = [&]() {
    switch (pick(8)) {
      case 0:
        return 0.0;
      case 1:
        return (pick(2) ? 1.0 : -1.0) * (1e9 - 0.0004 * pick(3));
      case 2:
        return std::numeric_limits<double>::quiet_NaN();
      case 3:
        return std::ldexp(static_cast<double>(random()), -40);
      default:
        return (pick(2) ? 1.0 : -1.0) * std::ldexp(static_cast<double>(random()), pick(31) - 31);
    }
  };
  struct Variant {
    const char* version;
    int format;
  };
  for (const Variant v :
       {Variant{"3.02", core::FORMAT_NOVATEL}, Variant{"3.02", core::FORMAT_TRIMBLE},
        Variant{"2.11", core::FORMAT_NOVATEL}, Variant{"2.12", core::FORMAT_TRIMBLE}}) {
    SCOPED_TRACE(std::string(v.version) + " format " + std::to_string(v.format));
    ConversionSettings s;
    core::SetDefaultSettings(s);
    s.versionText = v.version;
    s.outputSystems = core::SYS_GPS | core::SYS_GLONASS | core::SYS_BEIDOU | core::SYS_QZSS;
    s.obsKinds = 15;
    s.frequencies = 3;
    BuildObservationTypes(s, v.format);
    // Clearing this entry before the layout is built lets both the layout and the reference see
    // the change, so GPS types served only by that code must come out blank.
    s.SignalEnableRows[0][core::CODE_2P - 1] = '0';  // GPS P(Y) on L2 left out
    // Fields one at a time, and eight at a time where the processor can.
    ObservationLayout layout = BuildObservationLayout(s, RinexVersionNumber(s.versionText));
    const bool wide_available = layout.wideFields;
    for (int e = 0; e < 400; ++e) {
      // On odd epochs the wide path is used where available, so both paths are checked against the
      // same reference.
      layout.wideFields = wide_available && e % 2 == 1;
      Obs_Data d = Epoch(e % 60);
      // From zero to MAX_EPOCH_SATELLITES satellites, so empty epochs are included.
      const int satellites = pick(core::MAX_EPOCH_SATELLITES + 1);
      for (int i = 0; i < satellites; ++i) {
        // Satellite numbers run from 0 to MaxSatellites + 1, so invalid identifiers at both ends
        // must be skipped.
        AddSat(d, pick(core::MaxSatellites + 2), code_sets[pick(std::size(code_sets))]);
        core::Obs_Sat& entry = d.sat[i];
        for (int f = 0; f < 3; ++f) {
          entry.p[f] = value();
          entry.l[f] = value();
          entry.d[f] = static_cast<float>(value());
          entry.snr[f] = static_cast<std::uint8_t>(pick(256));
          // About a quarter of the entries get an arbitrary lli byte, which checks that only its
          // low three bits reach the phase field.
          entry.lli[f] = static_cast<std::uint8_t>(pick(4) == 0 ? pick(256) : 0);
        }
      }
      std::string text(MAX_EPOCH_BYTES, '\0');
      text.resize(
          static_cast<std::size_t>(FormatObservationEpoch(text.data(), d, layout) - text.data()));
      const std::string values = ReferenceValues(d, s);
      // Only the tail is compared, because the reference omits the epoch line and the satellite
      // list.
      ASSERT_GE(text.size(), values.size());
      ASSERT_EQ(text.substr(text.size() - values.size()), values) << "epoch " << e;
    }
  }
}

}  // namespace
}  // namespace morvex::rinex
