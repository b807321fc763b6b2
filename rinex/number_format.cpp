#include "rinex/number_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/utf8.h"

namespace morvex::rinex {

namespace {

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
    std::uint64_t q = detail::ScaledMagnitude(value, precision);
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
