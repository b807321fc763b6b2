#include "rinex/number_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/utf8.h"

namespace morvex::rinex {

namespace {

constexpr std::uint64_t POWERS_OF_TEN[] = {1, 10, 100, 1000};
constexpr int FAST_MAX_PRECISION = 3;
// Below this magnitude the scaled value of a fast-path number fits in 63 bits.
constexpr double FAST_MAX_MAGNITUDE = 1e15;

// Copies `body` (sign included) right-aligned into `width`, with spaces or,
// for zero_pad, zeros between the sign and the digits. A body wider than a
// positive width does not fit: the field is blank.
char* Align(char* out, const char* body, std::size_t length, int width, bool zero_pad) {
  const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
  if (w > 0 && length > w) {
    std::memset(out, ' ', w);
    return out + w;
  }
  if (length >= w) {
    std::memcpy(out, body, length);
    return out + length;
  }
  const std::size_t pad = w - length;
  if (zero_pad) {
    std::size_t sign = (body[0] == '-' || body[0] == '+') ? 1 : 0;
    std::memcpy(out, body, sign);
    std::memset(out + sign, '0', pad);
    std::memcpy(out + sign + pad, body + sign, length - sign);
  } else {
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, body, length);
  }
  return out + w;
}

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
  std::uint64_t quotient = product >> shift;
  const std::uint64_t remainder = product & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
  return quotient;
}

}  // namespace

char* PutSpaces(char* out, int count) {
  if (count <= 0) return out;
  std::memset(out, ' ', static_cast<std::size_t>(count));
  return out + count;
}

char* PutFixed(char* out, double value, int width, int precision, bool zero_pad) {
  if (!std::isfinite(value)) return PutSpaces(out, width);
  char body[FIELD_MAX_CHARS];
  std::size_t length = 0;
  if (precision <= FAST_MAX_PRECISION && std::fabs(value) < FAST_MAX_MAGNITUDE) {
    std::uint64_t q = ScaledMagnitude(value, precision);
    // Digits from the right: the decimals, the point, then the integer part.
    char digits[32];
    char* p = digits + sizeof digits;
    for (int i = 0; i < precision; ++i) {
      *--p = static_cast<char>('0' + q % 10);
      q /= 10;
    }
    if (precision > 0) *--p = '.';
    do {
      *--p = static_cast<char>('0' + q % 10);
      q /= 10;
    } while (q != 0);
    if (std::signbit(value)) *--p = '-';
    length = static_cast<std::size_t>(digits + sizeof digits - p);
    std::memcpy(body, p, length);
  } else {
    const auto result =
        std::to_chars(body, body + sizeof body, value, std::chars_format::fixed, precision);
    length = static_cast<std::size_t>(result.ptr - body);
  }
  return Align(out, body, length, width, zero_pad);
}

namespace {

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
constexpr ThreeDigitTables THREE_DIGITS;
static_assert(std::endian::native == std::endian::little);

}  // namespace

char* PutObservationValue(char* out, double value) {
  constexpr int WIDTH = 14;
  // Only a value within half a thousandth of 1e9 rounds this far: positive it
  // is the one ten-digit result, negative it would need a fifteenth column.
  constexpr std::uint64_t TEN_DIGITS = 1000000000000;  // 1e9 in thousandths
  const std::uint64_t q = ScaledMagnitude(value, 3);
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
  const std::uint64_t g1 = THREE_DIGITS.digits[millions];
  const std::uint64_t g2 = THREE_DIGITS.digits[thousands];
  const std::uint64_t g3 = THREE_DIGITS.digits[units];
  const std::uint64_t g4 = THREE_DIGITS.decimals[fraction];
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

char* PutExponent(char* out, double value, int width, int precision, bool upper) {
  if (!std::isfinite(value)) return PutSpaces(out, width);
  char body[64];
  const auto result =
      std::to_chars(body, body + sizeof body - 1, value, std::chars_format::scientific, precision);
  std::size_t length = static_cast<std::size_t>(result.ptr - body);
  char* e = static_cast<char*>(std::memchr(body, 'e', length));
  if (e != nullptr) {
    if (upper) *e = 'E';
    // e, sign, digits: two digits get a leading zero.
    const std::size_t digits = length - static_cast<std::size_t>(e + 2 - body);
    if (digits == 2) {
      std::memmove(e + 3, e + 2, 2);
      e[2] = '0';
      ++length;
    }
  }
  return Align(out, body, length, width, false);
}

char* PutInt(char* out, long long value, int width, bool zero_pad) {
  char body[24];
  const auto result = std::to_chars(body, body + sizeof body, value);
  return Align(out, body, static_cast<std::size_t>(result.ptr - body), width, zero_pad);
}

char* PutText(char* out, std::string_view text, int width, int max_chars, bool left) {
  std::size_t limit = text.size();
  if (max_chars >= 0 && limit > static_cast<std::size_t>(max_chars)) {
    limit = static_cast<std::size_t>(max_chars);
  }
  if (width > 0 && limit > static_cast<std::size_t>(width)) limit = static_cast<std::size_t>(width);
  // A cut never leaves half a character; the columns it frees stay blank.
  if (limit < text.size()) text = text.substr(0, core::Utf8Prefix(text, limit));
  const int pad = width - static_cast<int>(text.size());
  if (!left) out = PutSpaces(out, pad);
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  out += text.size();
  if (left) out = PutSpaces(out, pad);
  return out;
}

}  // namespace morvex::rinex
