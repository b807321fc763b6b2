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

#include <cstddef>
#include <string_view>

namespace morvex::rinex {

// The widest field any of these functions can produce for widths up to 80:
// the largest double in fixed notation with seven decimals.
constexpr std::size_t FIELD_MAX_CHARS = 340;

// "%W.Pf" (zero_pad false) or "%0W.Pf" (zero_pad true); precision 0..17.
char* PutFixed(char* out, double value, int width, int precision, bool zero_pad = false);

// "%14.3f" of a finite value with |value| < 1e9, exactly 14 characters: the
// observation field of every epoch, kept apart for speed. A value that rounds
// to -1000000000.000 does not fit and is 14 blanks.
char* PutObservationValue(char* out, double value);

// "%W.Pe" with a three-digit exponent ("1.0000000000e+003"); upper selects "E".
char* PutExponent(char* out, double value, int width, int precision, bool upper = false);

// "%Wd" or "%0Wd".
char* PutInt(char* out, long long value, int width, bool zero_pad = false);

// "%W.Ms" (right-aligned) or "%-W.Ms" (left); max_chars < 0 means no ".M".
// The text is cut to the field as above.
char* PutText(char* out, std::string_view text, int width, int max_chars, bool left);

char* PutSpaces(char* out, int count);

}  // namespace morvex::rinex
