#include "rinex/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace morvex::rinex {
namespace {

// Values where a formatter goes wrong: ties in binary and in decimal, carries
// into a new digit, signed zeros, subnormals, the ends of the range and
// exponents that need a third digit.
const std::vector<double>& AwkwardValues() {
  static const std::vector<double> values = {0.0,
                                             -0.0,
                                             1.0,
                                             -1.0,
                                             0.5,
                                             1.5,
                                             2.5,
                                             -2.5,
                                             0.125,
                                             0.375,
                                             -0.125,
                                             0.0005,
                                             0.0015,
                                             0.0025,
                                             -0.0005,
                                             1.0005,
                                             2.0005,
                                             9.9995,
                                             99.9995,
                                             -9.9995,
                                             0.05,
                                             0.15,
                                             0.25,
                                             0.35,
                                             1.45,
                                             9.95,
                                             9.5,
                                             10.5,
                                             59.99999995,
                                             59.999999949,
                                             12.00000005,
                                             0.00000005,
                                             0.00000015,
                                             1e-16,
                                             -1e-16,
                                             5e-16,
                                             -2e-15,
                                             1e-15,
                                             1e-99,
                                             1e-100,
                                             1.5e-100,
                                             9.99995e-100,
                                             1e+99,
                                             1e+100,
                                             -1e+100,
                                             1e+300,
                                             1.7976931348623157e308,
                                             4.9406564584124654e-324,
                                             2.2250738585072014e-308,
                                             123456789.0005,
                                             -987654321.9995,
                                             999999999.9995,
                                             1e9,
                                             -1e9,
                                             20000000.123456,
                                             22000000.5,
                                             -115467.8754,
                                             0.1,
                                             0.2,
                                             0.3,
                                             1.0 / 3.0,
                                             -2.0 / 3.0,
                                             3.4,
                                             32767.0,
                                             604800.0,
                                             345600.25,
                                             1e15,
                                             1e15 - 0.125,
                                             999999999999999.9,
                                             4503599627370495.5,
                                             9007199254740993.0,
                                             6378137.0,
                                             -2148744.3961,
                                             4426641.2179,
                                             4044655.8489,
                                             0.00000000001,
                                             1234.56789e-20};
  return values;
}

struct FixedFormat {
  const char* printf_format;
  int width;
  int precision;
  bool zero_pad;
};

// Every fixed-point conversion the RINEX writers use.
constexpr FixedFormat FIXED_FORMATS[] = {
    {"%14.3f", 14, 3, false}, {"%9.2f", 9, 2, false},   {"%10.3f", 10, 3, false},
    {"%13.7f", 13, 7, false}, {"%11.7f", 11, 7, false}, {"%2.0f", 2, 0, false},
    {"%4.1f", 4, 1, false},   {"%04.0f", 4, 0, true},   {"%02.0f", 2, 0, true},
    {"%14.4f", 14, 4, false}, {"%8.3f", 8, 3, false},   {"%9.0f", 9, 0, false},
};

std::string Printf(const char* format, double value) {
  char text[512];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Fixed(double value, const FixedFormat& f) {
  char text[FIELD_MAX_CHARS];
  char* end = PutFixed(text, value, f.width, f.precision, f.zero_pad);
  return std::string(text, end);
}

// What a field must hold: printf's text when it fits the width, else blanks.
std::string FittedPrintf(const char* format, int width, double value) {
  const std::string text = Printf(format, value);
  return text.size() <= static_cast<std::size_t>(width) ? text
                                                        : std::string(std::size_t(width), ' ');
}

TEST(NumberFormat, FixedMatchesPrintfForEveryFormat) {
  for (const auto& format : FIXED_FORMATS) {
    for (double value : AwkwardValues()) {
      SCOPED_TRACE(std::string(format.printf_format) + " of " + Printf("%.17g", value));
      EXPECT_EQ(Fixed(value, format), FittedPrintf(format.printf_format, format.width, value));
    }
  }
}

// Each format at both edges on both sides: the widest value printf prints in
// the width, and the next one up, which needs one column more and so must
// come out blank instead of pushing into the next field.
TEST(NumberFormat, FieldsAreExactlyTheirWidthOrBlank) {
  for (const auto& f : FIXED_FORMATS) {
    const int point = f.precision > 0 ? 1 : 0;
    const double unit = std::pow(10.0, -f.precision);
    const double positive_top = std::pow(10.0, f.width - f.precision - point);
    const double negative_top = positive_top / 10.0;  // the sign takes a column
    const double cases[][2] = {{positive_top - 0.6 * unit, positive_top - 0.4 * unit},
                               {-(negative_top - 0.6 * unit), -(negative_top - 0.4 * unit)}};
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(f.printf_format) + " at " + Printf("%.17g", c[0]));
      // The reference itself: the first value fills the width, the second overflows it.
      ASSERT_EQ(Printf(f.printf_format, c[0]).size(), std::size_t(f.width));
      ASSERT_EQ(Printf(f.printf_format, c[1]).size(), std::size_t(f.width) + 1);
      EXPECT_EQ(Fixed(c[0], f), Printf(f.printf_format, c[0]));
      EXPECT_EQ(Fixed(c[1], f), std::string(std::size_t(f.width), ' '));
    }
  }

  // The observation field's own path: its 1e9 limit leaves only the negative
  // side that rounds up to -1e9 (the minus sign once landed before the field).
  char text[16];
  for (double value : {-999999999.9996, -999999999.99951}) {
    EXPECT_EQ(std::string(text, PutObservationValue(text, value)), std::string(14, ' '));
  }
  EXPECT_EQ(std::string(text, PutObservationValue(text, -999999999.9994)), "-999999999.999");
  EXPECT_EQ(std::string(text, PutObservationValue(text, 999999999.9996)), "1000000000.000");

  struct IntCase {
    long long value;
    int width;
    bool zero_pad;
    const char* expected;
  };
  const IntCase ints[] = {
      {999, 3, false, "999"},  {1000, 3, false, "   "},  {-99, 3, false, "-99"},
      {-100, 3, false, "   "}, {9999, 4, true, "9999"},  {10000, 4, true, "    "},
      {-999, 4, true, "-999"}, {-1000, 4, true, "    "}, {123, 0, false, "123"}};
  for (const auto& c : ints) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(std::string(text, PutInt(text, c.value, c.width, c.zero_pad)), c.expected);
  }
}

TEST(NumberFormat, ObservationValueMatchesPrintf) {
  for (double value : AwkwardValues()) {
    if (!(std::fabs(value) < 1e9)) continue;  // the writer blanks the rest
    SCOPED_TRACE(Printf("%.17g", value));
    char text[16];
    EXPECT_EQ(std::string(text, PutObservationValue(text, value)), Printf("%14.3f", value));
  }
}

TEST(NumberFormat, ObservationValueMatchesPrintfOverManyMagnitudes) {
  // Fixed seed: values of every magnitude below 1e9, and exact thousandths
  // and half-thousandths, which are ties or near ties.
  std::mt19937_64 random(20130815);
  std::uniform_real_distribution<double> exponent(-6.0, 9.0);
  std::uniform_int_distribution<std::int64_t> thousandths(-999999999999, 999999999999);
  for (int i = 0; i < 200000; ++i) {
    double value = std::pow(10.0, exponent(random));
    if (i % 2 == 1) value = -value;
    if (i % 3 == 0) value = static_cast<double>(thousandths(random)) / 1000.0;
    if (i % 5 == 0) value = (static_cast<double>(thousandths(random)) + 0.5) / 1000.0;
    if (!(std::fabs(value) < 1e9)) continue;
    char text[16];
    const std::string mine(text, PutObservationValue(text, value));
    if (mine != Printf("%14.3f", value) ||
        Fixed(value, FIXED_FORMATS[1]) != FittedPrintf("%9.2f", 9, value)) {
      ADD_FAILURE() << Printf("%.17g", value) << ": " << mine << " vs " << Printf("%14.3f", value);
      break;
    }
  }
}

// Where the digits of a value begin decides which leading zeros become blanks
// and where the sign goes: every count of integer digits, on both sides of
// each power of ten and of each rounding to it.
TEST(NumberFormat, ObservationValueAtEveryDigitCount) {
  const double offsets[] = {-0.0006, -0.0005, -0.0004, 0.0, 0.0004, 0.0005, 0.0006, 0.5};
  for (double power = 1; power <= 1e9; power *= 10) {
    for (double base : {power - 1, power, 2 * power + 0.125, 7 * power}) {
      for (double offset : offsets) {
        for (double sign : {1.0, -1.0}) {
          const double value = sign * (base + offset);
          if (!(std::fabs(value) < 1e9)) continue;
          char text[16];
          const std::string mine(text, PutObservationValue(text, value));
          const std::string expected = std::fabs(value) >= 999999999.9995 && value < 0
                                           ? std::string(14, ' ')
                                           : Printf("%14.3f", value);
          ASSERT_EQ(mine, expected) << Printf("%.17g", value);
        }
      }
    }
  }
}

// The digits are made in groups of three: zeros inside a group or a whole
// group of zeros after the first digit stay digits, and values below one keep
// their zero (and a minus sign when negative, as printf keeps it).
TEST(NumberFormat, ObservationValueKeepsZerosWithinAndBelowOne) {
  const double values[] = {0.0,           -0.0,        0.0004,        -0.0004,
                           0.0005,        -0.0015,     5e-324,        -5e-324,
                           1000.0,        -1000000.0,  100000000.001, -100000005.0005,
                           -90000009.999, 200000000.0, 10.024,        1000001.0};
  for (double value : values) {
    char text[16];
    EXPECT_EQ(std::string(text, PutObservationValue(text, value)), Printf("%14.3f", value))
        << Printf("%.17g", value);
  }
}

// The C library prints two exponent digits where RINEX wants three; the
// reference inserts the third digit into a field one column narrower, which is
// what a three-digit library prints.
std::string ThreeDigitReference(const char* narrower_format, double value) {
  std::string text = Printf(narrower_format, value);
  const auto e = text.find_first_of("eE");
  if (text.size() - e == 4) text.insert(e + 2, "0");  // e, sign, two digits
  return text;
}

std::string Exponent(double value, int width, int precision, bool upper) {
  char text[FIELD_MAX_CHARS];
  char* end = PutExponent(text, value, width, precision, upper);
  return std::string(text, end);
}

TEST(NumberFormat, ExponentsHaveThreeDigits) {
  for (double value : AwkwardValues()) {
    SCOPED_TRACE(Printf("%.17g", value));
    const std::string nav = Exponent(value, 18, 10, false);
    const std::string header = Exponent(value, 12, 4, true);
    if (std::fabs(value) >= 1e100 || (value != 0 && std::fabs(value) < 1e-99)) {
      // Three digits already: the C library agrees at the full width.
      EXPECT_EQ(nav, Printf("%18.10e", value));
      EXPECT_EQ(header, Printf("%12.4E", value));
    } else {
      EXPECT_EQ(nav, ThreeDigitReference("%17.10e", value));
      EXPECT_EQ(header, ThreeDigitReference("%11.4E", value));
    }
  }
}

TEST(NumberFormat, NavigationFieldsWrittenOut) {
  // Hand-written fields of a navigation record and header.
  EXPECT_EQ(Exponent(1000.0, 18, 10, false), " 1.0000000000e+003");
  EXPECT_EQ(Exponent(-1000.0, 18, 10, false), "-1.0000000000e+003");
  EXPECT_EQ(Exponent(3.4, 18, 10, false), " 3.4000000000e+000");
  EXPECT_EQ(Exponent(-2e-15, 18, 10, false), "-2.0000000000e-015");
  EXPECT_EQ(Exponent(1e100, 18, 10, false), " 1.0000000000e+100");
  EXPECT_EQ(Exponent(0.0, 12, 4, true), " 0.0000E+000");
  EXPECT_EQ(Exponent(1e-16, 18, 10, false), " 1.0000000000e-016");
  // Both widths hold the extremes of a double: these fields never overflow.
  EXPECT_EQ(Exponent(-1.7976931348623157e308, 18, 10, false), "-1.7976931349e+308");
  EXPECT_EQ(Exponent(-4.9406564584124654e-324, 12, 4, true), "-4.9407E-324");
}

TEST(NumberFormat, NotFiniteIsBlank) {
  const FixedFormat f14 = FIXED_FORMATS[0];
  for (double value :
       {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(Fixed(value, f14), std::string(14, ' '));
    EXPECT_EQ(Exponent(value, 18, 10, false), std::string(18, ' '));
  }
}

TEST(NumberFormat, IntegersAndTexts) {
  struct Case {
    long long value;
    int width;
    bool zero_pad;
    const char* format;
  };
  const Case cases[] = {{0, 6, false, "%6d"},
                        {-5, 3, false, "%3d"},
                        {123456789, 9, false, "%9d"},
                        {5, 2, true, "%02d"},
                        {-5, 4, true, "%04d"},
                        {2013, 4, true, "%04d"},
                        {-2147483647, 11, false, "%11d"},
                        {7, 1, false, "%1d"}};
  for (const auto& c : cases) {
    char expected[64];
    std::snprintf(expected, sizeof expected, c.format, static_cast<int>(c.value));
    char text[64];
    EXPECT_EQ(std::string(text, PutInt(text, c.value, c.width, c.zero_pad)), expected) << c.format;
  }
  char text[128];
  EXPECT_EQ(std::string(text, PutText(text, "MARKER", 20, 20, true)), "MARKER              ");
  EXPECT_EQ(std::string(text, PutText(text, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 20, 20, true)),
            "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(std::string(text, PutText(text, "C1", 6, -1, false)), "    C1");
  EXPECT_EQ(std::string(text, PutText(text, "", 4, -1, true)), "    ");
}

TEST(NumberFormat, TextsAreCutToTheirFieldBetweenCharacters) {
  struct Case {
    const char* text;
    int width;
    int max_chars;
    bool left;
    const char* expected;
  };
  const Case cases[] = {
      {"LONGER", 3, -1, true, "LON"},
      {"LONGER", 3, -1, false, "LON"},
      {"LONGER", 0, -1, true, "LONGER"},  // no width: as wide as the text
      // "Ä" is two bytes: a cut at 5 bytes would split the second one.
      {"AB\xC3\x84\xC3\x84", 5, -1, true, "AB\xC3\x84 "},
      {"AB\xC3\x84\xC3\x84", 8, 5, false, "    AB\xC3\x84"},
      {"\xE2\x82\xAC\xE2\x82\xAC", 4, 4, true, "\xE2\x82\xAC "},  // euro signs
      {"A\xFF\xFEZ", 3, 3, true, "A\xFF\xFE"},                    // stray bytes count one each
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char text[64];
    EXPECT_EQ(std::string(text, PutText(text, c.text, c.width, c.max_chars, c.left)), c.expected);
  }
}

}  // namespace
}  // namespace morvex::rinex
