// Fixed-width number and text fields of RINEX lines, printed into a caller's
// character buffer without the C library's printf. Each function reproduces
// one printf conversion byte for byte (glibc rounding: the exact binary value,
// ties to even), except that exponents always have at least three digits and
// values that are not finite become blanks of the field's width.
//
// Every function writes at `out` and returns the end of what it wrote. A field
// of width W > 0 is exactly W characters: a number that printf would print
// wider becomes W blanks (a wider number would push its neighbours out of
// their columns, and a cut one would be a different number), and a text is
// cut to W characters, never inside a UTF-8 sequence (the rest is blanks).
// A width of 0 or less means "as wide as the value", like "%d". Callers
// reserve FIELD_MAX_CHARS for a field whose width they have not bounded.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace morvex::rinex {

// The widest field any of these functions can produce for widths up to 80:
// the largest double in fixed notation with seven decimals.
constexpr std::size_t FIELD_MAX_CHARS = 340;

// "%W.Pf" (zero_pad false) or "%0W.Pf" (zero_pad true); precision 0..17.
char* PutFixed(char* out, double value, int width, int precision, bool zero_pad = false);

// "%14.3f" of a finite value with |value| < 1e9, exactly 14 characters: the
// observation field of every epoch, kept apart for speed. A value that rounds
// to -1000000000.000 does not fit and is 14 blanks. Defined below.
inline char* PutObservationValue(char* out, double value);

// "%W.Pe" with a three-digit exponent ("1.0000000000e+003"); upper selects "E".
char* PutExponent(char* out, double value, int width, int precision, bool upper = false);

// "%Wd" or "%0Wd".
char* PutInt(char* out, long long value, int width, bool zero_pad = false);

// "%W.Ms" (right-aligned) or "%-W.Ms" (left); max_chars < 0 means no ".M".
// The text is cut to the field as above.
char* PutText(char* out, std::string_view text, int width, int max_chars, bool left);

char* PutSpaces(char* out, int count);

// The observation field is written once per value of every epoch: it is
// defined here so that the epoch formatter inlines it instead of calling
// across files.
namespace detail {

constexpr std::uint64_t POWERS_OF_TEN[] = {1, 10, 100, 1000};

// The value times 10^precision rounded to an integer exactly as printf rounds
// the binary value: the remainder is compared with one half, ties go to the
// even neighbour. Needs |value| < FAST_MAX_MAGNITUDE and precision <= 3.
// Always inlined: with a constant precision it is a handful of integer
// operations, and a call costs the observation field about a tenth of its time.
[[gnu::always_inline]] inline std::uint64_t ScaledMagnitude(double value, int precision) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = 0;
  if (biased == 0) {
    exponent = -1074;  // subnormal
  } else {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  const std::uint64_t scale = POWERS_OF_TEN[precision];
  if (exponent >= 0) return (mantissa << exponent) * scale;
  const std::uint64_t product = mantissa * scale;  // < 2^63
  const int shift = -exponent;
  if (shift >= 64) return 0;  // below one half even at the largest mantissa
  // Adding half - 1, plus one more when the truncated quotient is odd, carries
  // into the quotient exactly when the remainder is above one half or is one
  // half of an odd quotient. Without a branch: whether a measurement rounds up
  // is a coin toss that a branch predictor loses half the time. No overflow:
  // product < 2^63 and half <= 2^62.
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  const std::uint64_t odd = (product >> shift) & 1;
  return (product + (half - 1) + odd) >> shift;
}

// The digits of 0..999 with leading zeros: "ddd" and ".ddd" in four bytes, to
// be read as words (the first character in the lowest byte).
struct ThreeDigitTables {
  std::uint32_t digits[1000];
  std::uint32_t decimals[1000];
  constexpr ThreeDigitTables() : digits(), decimals() {
    for (std::uint32_t i = 0; i < 1000; ++i) {
      const std::uint32_t text = ('0' + i / 100) | ('0' + i / 10 % 10) << 8 | ('0' + i % 10) << 16;
      digits[i] = text;
      decimals[i] = '.' | text << 8;
    }
  }
};
inline constexpr ThreeDigitTables THREE_DIGITS;
static_assert(std::endian::native == std::endian::little);

}  // namespace detail

inline char* PutObservationValue(char* out, double value) {
  constexpr int WIDTH = 14;
  // Only a value within half a thousandth of 1e9 rounds this far: positive it
  // is the one ten-digit result, negative it would need a fifteenth column.
  constexpr std::uint64_t TEN_DIGITS = 1000000000000;  // 1e9 in thousandths
  const std::uint64_t q = detail::ScaledMagnitude(value, 3);
  const bool negative = std::signbit(value);
  if (q >= TEN_DIGITS) [[unlikely]] {
    if (negative) return PutSpaces(out, WIDTH);
    return PutFixed(out, value, WIDTH, 3);
  }
  // The field is a blank, nine integer digits in three groups of three, the
  // point and three decimals; each group comes from the table. The leading
  // zeros but the last integer digit become blanks, and the sign takes the
  // blank before the first digit.
  const auto whole = static_cast<std::uint32_t>(q / 1000);
  const auto fraction = static_cast<std::uint32_t>(q - std::uint64_t{whole} * 1000);
  const std::uint32_t millions = whole / 1000000;
  const std::uint32_t below_millions = whole - millions * 1000000;
  const std::uint32_t thousands = below_millions / 1000;
  const std::uint32_t units = below_millions - thousands * 1000;
  const std::uint64_t g1 = detail::THREE_DIGITS.digits[millions];
  const std::uint64_t g2 = detail::THREE_DIGITS.digits[thousands];
  const std::uint64_t g3 = detail::THREE_DIGITS.digits[units];
  const std::uint64_t g4 = detail::THREE_DIGITS.decimals[fraction];
  // out[0..7]: the blank, the first two groups, the first digit of the third.
  std::uint64_t head = 0x20 | g1 << 8 | g2 << 32 | g3 << 56;
  // out[6..13]: the last digit of the second group, the third, the decimals.
  std::uint64_t tail = g2 >> 16 | g3 << 8 | g4 << 32;
  // Leading '0' bytes of out[1..7]; out[8] only when all of them are.
  const std::uint64_t nonzero = (head ^ 0x3030303030303000ULL) & ~std::uint64_t{0xFF};
  int zeros = 0;
  if (nonzero != 0) {
    zeros = std::countr_zero(nonzero) / 8 - 1;
  } else {
    zeros = (g3 >> 8 & 0xFF) == '0' ? 8 : 7;
  }
  // '0' is 0x30 and ' ' 0x20: each leading zero loses 0x10.
  const int head_blanks = zeros < 7 ? zeros : 7;
  head -= ~(~std::uint64_t{0} << (8 * head_blanks) << 8) & 0x1010101010101000ULL;
  if (zeros == 8) tail -= 0x100000;  // out[8]
  // The head goes last: its bytes 6 and 7 are the tail's first two, blanked.
  std::memcpy(out + 6, &tail, 8);
  std::memcpy(out, &head, 8);
  out[zeros] = negative ? '-' : ' ';
  return out + WIDTH;
}

}  // namespace morvex::rinex
