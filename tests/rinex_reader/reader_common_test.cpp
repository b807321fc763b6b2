/*
 * Unit tests for the parsing helpers the readers build on. They cover fixed-column number and
 * integer reading, which is checked bit for bit against std::strtod, and epoch times, which are
 * checked against gnss::CalendarToTime. They also cover satellite identifiers, RINEX 2 to 3 type
 * names, code priority and code number tables, field cutting and trimming, and the block-buffered
 * LineReader with its one-line Unread.
 */
#include "rinex/reader/reader_common.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "gnss/time.h"

namespace morvex::rinex {
namespace {

// Members of the packed epoch records are compared as copies (unary +): the
// assertion macros take references, which must never bind to packed members.

TEST(ParseRinexNumber, ReadsFixedFields) {
  struct Case {
    const char* name;
    std::string line;
    std::size_t column;
    std::size_t width;
    double expected;
  };
  // Each case reads width characters from column. If the line ends before the column, the result
  // is 0. Example: "12345678" at column 2 with width 3 reads "345". Text that does not parse also
  // reads as 0.
  const Case cases[] = {
      {"D exponent", "0.5D+01", 0, 19, 5.0},
      {"d exponent", "  -1.25d-02", 0, 19, -0.0125},
      {"plus sign", "+3.5", 0, 19, 3.5},
      {"blank field", "                   ", 0, 19, 0.0},
      {"line too short", "12345", 10, 14, 0.0},
      {"width cuts the field", "12345678", 2, 3, 345.0},
      {"garbage", "abc", 0, 5, 0.0},
      {"leading dot", "  .999999999999e+09", 0, 19, 999999999.999},
      {"tiny exponent reads as 0", "1.0E-999", 0, 19, 0.0},
      {"two numbers: the first", "  1.5 2.5", 0, 19, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(ParseRinexNumber(c.line, c.column, c.width), c.expected);
  }
  // Not finite: a record carrying one must be recognisable as unusable.
  EXPECT_TRUE(std::isnan(ParseRinexNumber("nan", 0, 19)));
  EXPECT_TRUE(std::isinf(ParseRinexNumber("1.0E+999", 0, 19)));
  EXPECT_TRUE(std::isinf(ParseRinexNumber("-inf", 0, 19)));
  // ParseRinexInt clamps finite values to ±1000000000, so ±1.0E+12 gives ±1000000000. Infinite and
  // NaN values give 0.
  EXPECT_EQ(ParseRinexInt("1.0E+12", 0, 19), 1000000000);
  EXPECT_EQ(ParseRinexInt("-1.0E+12", 0, 19), -1000000000);
  EXPECT_EQ(ParseRinexInt("1.0E+999", 0, 19), 0);
  EXPECT_EQ(ParseRinexInt("nan", 0, 19), 0);
}

// Plain fields ("  23619095.450") are read without the general parser; the
// value must be the one the C library's strtod gives for the same text, for
// every number of digits, decimals and signs, and texts that do not have the
// plain shape ("1.5D+01", "12x", "-", ".") must read as before.
TEST(ParseRinexNumber, PlainFieldsReadExactlyAsStrtod) {
  // A xorshift generator with a fixed nonzero seed, so every run tests the same 200000 texts.
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 200000; ++i) {
    const int digits = 1 + static_cast<int>(next() % 20);  // 20 digits leave the plain path
    // point ranges from -1 to digits. A value of -1 means no dot is written, and a value equal to
    // digits puts the dot after the last digit.
    const int point = static_cast<int>(next() % (digits + 2)) - 1;  // -1: no point
    std::string text;
    const int sign = static_cast<int>(next() % 3);
    if (sign == 1) text += '-';
    if (sign == 2) text += '+';
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + next() % 10);
    }
    if (point == digits) text += '.';
    // These tails give exponents, trailing junk and a second number, which push some texts off the
    // plain path.
    const char* tails[] = {"", " ", "7", "x", "E+02", "D-3", ".5", "-1"};
    text += tails[next() % 8];
    const std::string field = "  " + text;
    std::string c_text = text;
    for (char& c : c_text) {
      // strtod does not know the D exponent, so the expected value reads the same text with E in
      // its place.
      if (c == 'D') c = 'E';
    }
    const double expected = std::strtod(c_text.c_str(), nullptr);
    const double got = ParseRinexNumber(field, 0, field.size());
    // memcmp compares bit patterns, so even the sign of a zero must match strtod.
    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << field;
  }
  struct Odd {
    const char* text;
    double expected;
  };
  // These differ from plain strtod on purpose. "0x1A" reads as 0 instead of as hexadecimal, "1e"
  // ignores an exponent that has no digits, and "-0.000" keeps its negative sign.
  const Odd odds[] = {{"-", 0.0},       {"+", 0.0},    {".", 0.0},    {"-.", 0.0},
                      {"+-1", 0.0},     {" - 5", 0.0}, {".5", 0.5},   {"5.", 5.0},
                      {"-0.000", -0.0}, {"1e", 1.0},   {"0x1A", 0.0}, {"1.5D+01", 15.0}};
  for (const Odd& odd : odds) {
    SCOPED_TRACE(odd.text);
    const double got = ParseRinexNumber(odd.text, 0, 19);
    EXPECT_EQ(std::memcmp(&got, &odd.expected, sizeof got), 0) << got;
  }
}

// Two-digit years below 80 are read as 20xx and those from 80 are read as 19xx, so 79 becomes 2079
// and 99 becomes 1999. When parsing fails, only the false result is checked.
TEST(ParseRinexTime, ReadsSixNumbers) {
  struct Case {
    const char* name;
    std::string field;
    bool ok;
    int year, month, day, hour, minute;
    double second;
  };
  const Case cases[] = {
      {"four-digit year", " 2020 06 25 00 00 30.0000000", true, 2020, 6, 25, 0, 0, 30.0},
      {"two-digit year below 80", " 21  1  1  0  0  0.0000000", true, 2021, 1, 1, 0, 0, 0.0},
      {"two-digit year from 80", " 99 12 31 23 59 59.5000000", true, 1999, 12, 31, 23, 59, 59.5},
      {"year 79 is 2079", " 79  1  1  0  0  0.0", true, 2079, 1, 1, 0, 0, 0.0},
      {"only five numbers", " 2020 06 25 00 00", false, 0, 0, 0, 0, 0, 0},
      {"garbage", " 2020 06 2x 00 00 00.0", false, 0, 0, 0, 0, 0, 0},
      {"month 13", " 2020 13 25 00 00 00.0", false, 0, 0, 0, 0, 0, 0},
      {"huge year", " 9e300 1 1 0 0 0", false, 0, 0, 0, 0, 0, 0},
      {"not finite", " 2020 1 1 0 0 nan", false, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::Obs_Epoch epoch = {};
    ASSERT_EQ(ParseRinexTime(c.field, 0, 28, &epoch), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(+epoch.year, c.year);
    EXPECT_EQ(+epoch.month, c.month);
    EXPECT_EQ(+epoch.day, c.day);
    EXPECT_EQ(+epoch.hour, c.hour);
    EXPECT_EQ(+epoch.minute, c.minute);
    EXPECT_DOUBLE_EQ(epoch.second, c.second);
    const gnss::Calendar cal = {static_cast<double>(c.year),   static_cast<double>(c.month),
                                static_cast<double>(c.day),    static_cast<double>(c.hour),
                                static_cast<double>(c.minute), c.second};
    // Both the whole seconds and the fraction of the epoch time must match the conversion of the
    // same calendar.
    const core::GnssTime expected = gnss::CalendarToTime(cal);
    EXPECT_EQ(+epoch.time.time, expected.time);
    EXPECT_DOUBLE_EQ(epoch.time.sec, expected.sec);
  }
}

TEST(ParseSatelliteId, MapsIdentifiersToSatelliteNumbers) {
  using core::SYS_BEIDOU;
  using core::SYS_GALILEO;
  using core::SYS_GLONASS;
  using core::SYS_GPS;
  using core::SYS_NONE;
  using core::SYS_QZSS;
  using core::SYS_SBAS;
  struct Case {
    const char* id;
    int system;  // SYS_NONE: no satellite
    int prn;
  };
  // Each system's first and last identifier of today's constellations and the
  // ones just outside; plain numbers are GPS, or SBAS PRNs as such.
  const Case cases[] = {
      {"G05", SYS_GPS, 5},      {" 7", SYS_GPS, 7},       {"G 7", SYS_GPS, 7},
      {"32", SYS_GPS, 32},      {"33", SYS_NONE, 0},      {"119", SYS_NONE, 0},
      {"120", SYS_SBAS, 120},   {"158", SYS_SBAS, 158},   {"159", SYS_NONE, 0},
      {"G00", SYS_NONE, 0},     {"G01", SYS_GPS, 1},      {"G32", SYS_GPS, 32},
      {"G33", SYS_NONE, 0},     {"R01", SYS_GLONASS, 1},  {"R24", SYS_GLONASS, 24},
      {"R25", SYS_GLONASS, 25}, {"R27", SYS_GLONASS, 27}, {"R28", SYS_NONE, 0},
      {"E01", SYS_GALILEO, 1},  {"E30", SYS_GALILEO, 30}, {"E36", SYS_GALILEO, 36},
      {"E37", SYS_NONE, 0},     {"J01", SYS_QZSS, 193},   {"J07", SYS_QZSS, 199},
      {"J10", SYS_QZSS, 202},   {"J11", SYS_NONE, 0},     {"J193", SYS_QZSS, 193},
      {"C01", SYS_BEIDOU, 1},   {"C46", SYS_BEIDOU, 46},  {"C63", SYS_BEIDOU, 63},
      {"C64", SYS_NONE, 0},     {"S19", SYS_NONE, 0},     {"S20", SYS_SBAS, 120},
      {"S58", SYS_SBAS, 158},   {"S59", SYS_NONE, 0},     {"I01", SYS_NONE, 0},
      {"", SYS_NONE, 0},        {"G", SYS_NONE, 0},       {"Gx1", SYS_NONE, 0},
      {"G-1", SYS_NONE, 0},     {"   ", SYS_NONE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Rejected identifiers must equal SatelliteNumber(0, SYS_NONE). Accepted ones must also be
    // nonzero, so callers can test a result against 0.
    EXPECT_EQ(ParseSatelliteId(c.id), core::SatelliteNumber(c.prn, c.system));
    if (c.system != SYS_NONE) {
      EXPECT_NE(ParseSatelliteId(c.id), 0);
    }
  }
}

TEST(ObservationCodes, Rinex2TypesAndPreferences) {
  struct Case {
    const char* from;
    const char* to;
  };
  // A and B map to band 1 with attributes C and S, and C and D map to band 2 with attribute C.
  // Types such as L1 or P1, which have no fixed attribute, stay two characters long.
  const Case cases[] = {
      {"P2", "C2P"}, {"C1", "C1C"}, {"C2", "C2C"}, {"CA", "C1C"}, {"LA", "L1C"}, {"DA", "D1C"},
      {"SA", "S1C"}, {"CB", "C1S"}, {"LB", "L1S"}, {"DB", "D1S"}, {"SB", "S1S"}, {"CC", "C2C"},
      {"CD", "C2C"}, {"LC", "L2C"}, {"LD", "L2C"}, {"DC", "D2C"}, {"DD", "D2C"}, {"SC", "S2C"},
      {"SD", "S2C"}, {"L1", "L1"},  {"P1", "P1"},  {"D1", "D1"},  {"S2", "S2"},  {"C5", "C5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(ToRinex3Type(c.from), c.to);
  }
  EXPECT_EQ(CodePriority('1'), "CPYWMNSLEABXZ");
  EXPECT_EQ(CodePriority('2'), "CPYWMNDSLX");
  EXPECT_EQ(CodePriority('5'), "IQX");
  EXPECT_EQ(CodePriority('6'), "ABCXZSL");
  // A band with no entry has an empty priority list.
  EXPECT_EQ(CodePriority('3'), "");
  // Numbers of the observation code table.
  EXPECT_EQ(FindCodeNumber('1', 'C'), 1);
  EXPECT_EQ(FindCodeNumber('2', 'P'), 19);
  EXPECT_EQ(FindCodeNumber('5', 'Q'), 25);
  EXPECT_EQ(FindCodeNumber('2', 'I'), 40);
  // A blank attribute or an unknown band gives 0.
  EXPECT_EQ(FindCodeNumber('1', ' '), 0);
  EXPECT_EQ(FindCodeNumber('9', 'C'), 0);
}

TEST(CopyTrimmed, CutsAndDropsTrailingBlanks) {
  // CopyTrimmed first cuts the text to n characters and then drops trailing blanks; leading blanks
  // are kept.
  EXPECT_EQ(CopyTrimmed("SEPT POLARX5        5.2.0", 20), "SEPT POLARX5");
  EXPECT_EQ(CopyTrimmed("  A B  ", 60), "  A B");
  EXPECT_EQ(CopyTrimmed("", 20), "");
  // Field returns "" when the column is past the end, and only the characters that exist when the
  // text runs out within the width.
  EXPECT_EQ(Field("abc", 5, 3), "");
  EXPECT_EQ(Field("abcdef", 4, 3), "ef");
}

TEST(LineReader, CutsOverlongLinesAndReadsEveryEnding) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::string longLine(5000, 'x');
  std::string content = "first\r\n" + longLine + "\nafter long\n\n";
  content += std::string("with\0nul", 8) + "\nlast without end";
  std::fwrite(content.data(), 1, content.size(), file);
  std::rewind(file);

  // The file has a CRLF line, a 5000-character line, an empty line, a line containing a NUL byte
  // and a last line without a newline.
  LineReader reader(file);
  std::string line;
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line, "first");
  ASSERT_TRUE(reader.Next(&line));
  // The part of the long line past RINEX_LINE_MAX is discarded and is not returned as a line of
  // its own.
  EXPECT_EQ(line, std::string(RINEX_LINE_MAX, 'x'));
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line, "after long");
  // After Unread, the next call gives the same line once more.
  reader.Unread();
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line, "after long");
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line, std::string("with\0nul", 8));
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line, "last without end");
  // Once the file is exhausted, every further call keeps returning false.
  EXPECT_FALSE(reader.Next(&line));
  EXPECT_FALSE(reader.Next(&line));
  std::fclose(file);
}

// Lines of every length, some crossing the reader's block boundaries and
// some longer than its whole buffer, come out as the text holds them (cut to
// RINEX_LINE_MAX), and a line given again after Unread is the same line.
TEST(LineReader, LinesAcrossBlocksAndLongerThanTheBuffer) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::vector<std::string> lines;
  std::string content;
  for (int i = 0; i < 3000; ++i) {
    // Every 97th line is at least 70000 characters long. The other lines are below 1100
    // characters, and some are empty: for example, i = 1100 gives (1100 * 37) % 1100 = 0.
    const std::size_t length = i % 97 == 0 ? 70000 + i : (i * 37) % 1100;
    std::string line(length, static_cast<char>('a' + i % 26));
    // The last character differs from the rest, so a shifted or lost line end becomes visible in
    // the comparison.
    if (!line.empty()) line.back() = '#';
    lines.push_back(line.substr(0, RINEX_LINE_MAX));
    // Every third line ends in CRLF, and the CR must not appear in the line that comes back.
    content += line + (i % 3 == 0 ? "\r\n" : "\n");
  }
  std::fwrite(content.data(), 1, content.size(), file);
  std::rewind(file);
  LineReader reader(file);
  std::string_view view;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_TRUE(reader.Next(&view)) << i;
    ASSERT_EQ(view, lines[i]) << i;
    if (i % 5 == 0) {
      reader.Unread();
      ASSERT_TRUE(reader.Next(&view));
      ASSERT_EQ(view, lines[i]) << i;
    }
  }
  EXPECT_FALSE(reader.Next(&view));
  std::fclose(file);
}

}  // namespace
}  // namespace morvex::rinex
