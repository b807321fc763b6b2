#include "rinex/observation_fields.h"

#include <array>
#include <bit>
#include <cstring>

#include "core/cpu_features.h"
#include "rinex/number_format.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define MORVEX_WIDE_FIELDS 1
#if !defined(__clang__)
// GCC 12 takes the deliberately undefined start value inside several AVX-512
// intrinsics for an uninitialised variable.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#endif

namespace morvex::rinex {

namespace {

constexpr double BLANK_LIMIT = 1e9;  // values at or beyond it do not fit F14.3
constexpr int VALUE_CHARS = 14;

char* PutFieldsOneByOne(char* out, const FieldSources& sources, const std::uint8_t* pick,
                        int count) {
  for (int j = 0; j < count; ++j) {
    PutObservationFieldValue(out, sources.value[pick[j]]);
    std::memcpy(out + VALUE_CHARS, &sources.after[pick[j]], 2);
    out += OBSERVATION_FIELD_CHARS;
  }
  return out;
}

#ifdef MORVEX_WIDE_FIELDS

#define MORVEX_WIDE_TARGET gnu::target("avx512f,avx512dq,avx512bw,avx512vl,avx512vbmi")

// Eight fields are built from the digits of their four groups of three
// (q = ((g1 * 1000 + g2) * 1000 + g3) * 1000 + g4), held as 32 words: group G
// of field f is word 8G + f. Each word becomes its hundreds, tens and units,
// and one byte permutation per four fields puts every digit in its column.
struct DigitPlaces {
  // Indices into 128 bytes: the hundreds and tens of word w at bytes 2w and
  // 2w + 1, its units at byte 64 + 2w.
  alignas(64) std::uint8_t index[2][64];
  constexpr DigitPlaces() : index() {
    for (int half = 0; half < 2; ++half) {
      for (int f = 0; f < 4; ++f) {
        const int field = 4 * half + f;
        for (int group = 0; group < 4; ++group) {
          // Characters 1..9 are the integer digits, 10 the point, 11..13 the
          // decimals.
          const int column = 1 + 3 * group + (group == 3 ? 1 : 0);
          const int word = 8 * group + field;
          index[half][16 * f + column] = static_cast<std::uint8_t>(2 * word);
          index[half][16 * f + column + 1] = static_cast<std::uint8_t>(2 * word + 1);
          index[half][16 * f + column + 2] = static_cast<std::uint8_t>(64 + 2 * word);
        }
      }
    }
  }
};
constexpr DigitPlaces DIGIT_PLACES;

// Bit i of a set of four fields becomes the 16 mask bits of field i's
// characters.
constexpr std::array<std::uint64_t, 16> FIELD_BITS = [] {
  std::array<std::uint64_t, 16> bits{};
  for (unsigned set = 0; set < 16; ++set) {
    for (unsigned i = 0; i < 4; ++i) {
      if ((set >> i & 1) != 0) bits[set] |= std::uint64_t{0xFFFF} << (16 * i);
    }
  }
  return bits;
}();

// In the masks below each field owns 16 bits, one per character: the blank,
// nine integer digits (bits 1..9), the point (bit 10), three decimals, the
// two characters after.
constexpr std::uint64_t DIGITS = 0x3BFE3BFE3BFE3BFE;          // bits 1..9 and 11..13
constexpr std::uint64_t LEADING_DIGITS = 0x01FE01FE01FE01FE;  // bits 1..8: may become blanks
constexpr std::uint64_t UNITS_DIGIT = 0x0200020002000200;     // bit 9: always a digit
constexpr std::uint64_t FIRST_DIGIT = 0x0002000200020002;     // bit 1
constexpr std::uint64_t NUMBER_CHARS = 0x3FFF3FFF3FFF3FFF;    // bits 0..13

// Four fields of 16 characters: the digits from `digit_pairs` and `units`
// put in their columns, the leading zeros blanked, the sign before the first
// digit, and the fields of `blank` (bit i: field i) all blanks.
[[MORVEX_WIDE_TARGET]] inline __m512i FourFields(__m512i digit_pairs, __m512i units, int half,
                                                 __m512i after, unsigned negative, unsigned blank) {
  // " 000000000.000" and the characters after; the digits are added in.
  const __m512i frame = _mm512_broadcast_i32x4(
      _mm_setr_epi8(' ', '0', '0', '0', '0', '0', '0', '0', '0', '0', '.', '0', '0', '0', 0, 0));
  const __m512i digits = _mm512_maskz_permutex2var_epi8(
      _cvtu64_mask64(DIGITS), digit_pairs, _mm512_load_si512(DIGIT_PLACES.index[half]), units);
  __m512i text = _mm512_or_si512(_mm512_or_si512(digits, frame), after);

  // The digits from the first one that is not 0 stay (the units digit
  // always does); the sign goes just before it.
  const std::uint64_t zeros = _cvtmask64_u64(_mm512_cmpeq_epi8_mask(text, _mm512_set1_epi8('0')));
  const std::uint64_t significant = (~zeros & LEADING_DIGITS) | UNITS_DIGIT;
  // Within each field, subtracting bit 1 borrows up to its first digit and
  // never past the units digit, so the fields do not disturb each other.
  const std::uint64_t borrowed = significant - FIRST_DIGIT;
  const std::uint64_t leading_zeros = borrowed & ~significant;
  const std::uint64_t first_digit = significant & ~borrowed;
  const std::uint64_t blank_fields = FIELD_BITS[blank] & NUMBER_CHARS;
  const std::uint64_t sign = (first_digit >> 1) & FIELD_BITS[negative] & ~blank_fields;
  text = _mm512_mask_mov_epi8(text, _cvtu64_mask64(leading_zeros | blank_fields),
                              _mm512_set1_epi8(' '));
  return _mm512_mask_mov_epi8(text, _cvtu64_mask64(sign), _mm512_set1_epi8('-'));
}

// The fields from sources held in registers: values 0..7 and 8..15, and
// their characters after.
[[MORVEX_WIDE_TARGET]] inline char* PutFieldsWide(char* out, __m512d values_low,
                                                  __m512d values_high, __m256i after_table,
                                                  const std::uint8_t* pick, int count) {
  const __m512i one = _mm512_set1_epi64(1);
  const __m512i magnitude_bits = _mm512_set1_epi64(0x7FFFFFFFFFFFFFFF);
  const __m512i blank_from =
      _mm512_set1_epi64(static_cast<long long>(std::bit_cast<std::uint64_t>(BLANK_LIMIT) - 1));
  const __m512i fraction_bits = _mm512_set1_epi64((std::int64_t{1} << 52) - 1);
  const __m512i implicit_bit = _mm512_set1_epi64(std::int64_t{1} << 52);
  const __m512i thousand = _mm512_set1_epi64(1000);
  const __m512i million = _mm512_set1_epi64(1000000);
  // Only a value within half a thousandth of 1e9 rounds this far (see
  // PutObservationValue); such fields are written one at a time.
  const __m512i ten_digits = _mm512_set1_epi64(1000000000000);
  // x / 1000 = x * ceil(2^30 / 1000) >> 30 for every x below 6.1e6.
  const __m512i per_thousand = _mm512_set1_epi64(1073742);
  // The characters after field f go to bytes 14 and 15 of its 16.
  const __m512i after_first = _mm512_setr_epi64(0, std::int64_t{0} << 48, 0, std::int64_t{1} << 48,
                                                0, std::int64_t{2} << 48, 0, std::int64_t{3} << 48);
  const __m512i after_last = _mm512_setr_epi64(0, std::int64_t{4} << 48, 0, std::int64_t{5} << 48,
                                               0, std::int64_t{6} << 48, 0, std::int64_t{7} << 48);
  constexpr __mmask32 AFTER_WORDS = 0x80808080;
  const __mmask64 number_chars = _cvtu64_mask64(NUMBER_CHARS);

  for (int k = 0; k < count; k += 8) {
    const int left = count - k;
    const auto live = static_cast<__mmask8>(left >= 8 ? 0xFF : (1u << left) - 1);
    std::uint64_t picked = 0;
    std::memcpy(&picked, pick + k, sizeof picked);
    const __m128i pick8 = _mm_cvtsi64_si128(static_cast<long long>(picked));
    // Fields past the run are blanks of value 0.
    const __m512i bits = _mm512_castpd_si512(
        _mm512_maskz_permutex2var_pd(live, values_low, _mm512_cvtepu8_epi64(pick8), values_high));
    const __m512i magnitude = _mm512_and_si512(bits, magnitude_bits);
    // 0, +-1e9 and beyond, infinities and NaNs: every magnitude outside
    // (0, 1e9), whose bit patterns are ordered as the numbers are.
    const __mmask8 blank = _mm512_cmpge_epu64_mask(_mm512_sub_epi64(magnitude, one), blank_from);
    const __mmask8 negative = _mm512_movepi64_mask(bits);
    char* at = out + static_cast<std::ptrdiff_t>(k) * OBSERVATION_FIELD_CHARS;
    const __m512i after_words =
        _mm512_castsi256_si512(_mm256_permutexvar_epi16(_mm256_cvtepu8_epi16(pick8), after_table));
    const __m512i after_of_first =
        _mm512_maskz_permutexvar_epi16(AFTER_WORDS, after_first, after_words);
    const __m512i after_of_last =
        _mm512_maskz_permutexvar_epi16(AFTER_WORDS, after_last, after_words);
    if (blank == 0xFF) {
      // Types that the satellite does not have are common (a list serves
      // every satellite of its system), often eight in a row.
      const __m512i blanks = _mm512_set1_epi8(' ');
      _mm512_storeu_si512(at, _mm512_mask_mov_epi8(after_of_first, number_chars, blanks));
      _mm512_storeu_si512(at + 64, _mm512_mask_mov_epi8(after_of_last, number_chars, blanks));
      continue;
    }

    // The value times 1000 rounded as printf rounds the binary value (see
    // ScaledMagnitude): exact integer arithmetic on the mantissa.
    const __m512i biased = _mm512_srli_epi64(magnitude, 52);
    const __mmask8 normal = _mm512_test_epi64_mask(biased, biased);
    const __m512i fraction = _mm512_and_si512(magnitude, fraction_bits);
    const __m512i mantissa = _mm512_mask_or_epi64(fraction, normal, fraction, implicit_bit);
    // 1075 - max(biased, 1): at least 23 below 1e9. Shifts of 64 and more
    // give 0, as the value is then below half a thousandth.
    const __m512i shift = _mm512_sub_epi64(_mm512_set1_epi64(1075), _mm512_max_epu64(biased, one));
    const __m512i product = _mm512_mullo_epi64(mantissa, thousand);  // < 2^63
    const __m512i half_less_one =
        _mm512_sub_epi64(_mm512_sllv_epi64(one, _mm512_sub_epi64(shift, one)), one);
    const __m512i odd = _mm512_and_si512(_mm512_srlv_epi64(product, shift), one);
    __m512i q =
        _mm512_srlv_epi64(_mm512_add_epi64(_mm512_add_epi64(product, half_less_one), odd), shift);
    // Lanes past the run are blank already.
    const __mmask8 one_by_one =
        static_cast<__mmask8>(_mm512_cmpge_epu64_mask(q, ten_digits) & ~blank);
    q = _mm512_maskz_mov_epi64(static_cast<__mmask8>(~(blank | one_by_one)), q);

    // q / 1e6 for q < 1e12: q is exact as a double, and q * 1e-6 + 5e-7 in
    // one rounding lies within 4e-10 of q / 1e6 + 5e-7, so its integer part
    // is the quotient whatever the remainder.
    const __m512i high = _mm512_cvttpd_epu64(
        _mm512_fmadd_pd(_mm512_cvtepu64_pd(q), _mm512_set1_pd(1e-6), _mm512_set1_pd(5e-7)));
    const __m512i low = _mm512_sub_epi64(q, _mm512_mul_epu32(high, million));
    const __m512i g1 = _mm512_srli_epi64(_mm512_mul_epu32(high, per_thousand), 30);
    const __m512i g2 = _mm512_sub_epi64(high, _mm512_mul_epu32(g1, thousand));
    const __m512i g3 = _mm512_srli_epi64(_mm512_mul_epu32(low, per_thousand), 30);
    const __m512i g4 = _mm512_sub_epi64(low, _mm512_mul_epu32(g3, thousand));
    __m512i groups = _mm512_castsi128_si512(_mm512_cvtepi64_epi16(g1));
    groups = _mm512_inserti32x4(groups, _mm512_cvtepi64_epi16(g2), 1);
    groups = _mm512_inserti32x4(groups, _mm512_cvtepi64_epi16(g3), 2);
    groups = _mm512_inserti32x4(groups, _mm512_cvtepi64_epi16(g4), 3);
    // Hundreds, tens and units of each group below 1000: x * 656 >> 16 is
    // x / 100 and x * 6554 >> 16 is x / 10 for x below 1000 and 100.
    const __m512i hundreds = _mm512_mulhi_epu16(groups, _mm512_set1_epi16(656));
    const __m512i below_hundred =
        _mm512_sub_epi16(groups, _mm512_mullo_epi16(hundreds, _mm512_set1_epi16(100)));
    const __m512i tens = _mm512_mulhi_epu16(below_hundred, _mm512_set1_epi16(6554));
    const __m512i units =
        _mm512_sub_epi16(below_hundred, _mm512_mullo_epi16(tens, _mm512_set1_epi16(10)));
    const __m512i digit_pairs = _mm512_or_si512(hundreds, _mm512_slli_epi16(tens, 8));

    const unsigned negatives = negative;
    const unsigned blanks = blank;
    _mm512_storeu_si512(
        at, FourFields(digit_pairs, units, 0, after_of_first, negatives & 15, blanks & 15));
    _mm512_storeu_si512(
        at + 64, FourFields(digit_pairs, units, 1, after_of_last, negatives >> 4, blanks >> 4));
    if (one_by_one != 0) [[unlikely]] {
      alignas(64) double lanes[8];
      _mm512_store_pd(lanes, _mm512_castsi512_pd(bits));
      for (unsigned rest = one_by_one; rest != 0; rest &= rest - 1) {
        const int f = std::countr_zero(rest);
        PutObservationValue(at + f * OBSERVATION_FIELD_CHARS, lanes[f]);
      }
    }
  }
  return out + static_cast<std::ptrdiff_t>(count) * OBSERVATION_FIELD_CHARS;
}

[[MORVEX_WIDE_TARGET]] char* PutSourcesWide(char* out, const FieldSources& sources,
                                            const std::uint8_t* pick, int count) {
  static_assert(FieldSources::COUNT == 16);
  return PutFieldsWide(out, _mm512_load_pd(sources.value), _mm512_load_pd(sources.value + 8),
                       _mm256_load_si256(reinterpret_cast<const __m256i*>(sources.after)), pick,
                       count);
}

// The sources of an entry built in registers: a table just stored value by
// value and loaded whole would wait for every store to reach the cache.
[[MORVEX_WIDE_TARGET]] char* PutEntryWide(char* out, const core::ObsEntry& entry,
                                          const std::uint8_t* pick, int count) {
  static_assert(SOURCE_PSEUDORANGE == 0 && SOURCE_PHASE == 4 && SOURCE_DOPPLER == 8 &&
                SOURCE_STRENGTH == 12);
  constexpr __mmask8 SLOTS = 0x7;
  // Lanes 3 and 7 of each half are 0 or -0: blanks.
  const __m256d pseudoranges = _mm256_maskz_loadu_pd(SLOTS, entry.p);
  // Stored phases have the opposite sign of RINEX phases.
  const __m256d phases = _mm256_xor_pd(_mm256_maskz_loadu_pd(SLOTS, entry.l), _mm256_set1_pd(-0.0));
  const __m256d dopplers = _mm256_cvtps_pd(_mm_maskz_loadu_ps(SLOTS, entry.d));
  const __m256d strengths =
      _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_maskz_loadu_epi8(SLOTS, entry.snr)));
  const __m512d values_low = _mm512_insertf64x4(_mm512_castpd256_pd512(pseudoranges), phases, 1);
  const __m512d values_high = _mm512_insertf64x4(_mm512_castpd256_pd512(dopplers), strengths, 1);
  // The loss-of-lock digit of the three defined bits, or a blank, then a
  // blank; moved to the phases' words 4..6.
  const __m128i lli =
      _mm_and_si128(_mm_cvtepu8_epi16(_mm_maskz_loadu_epi8(SLOTS, entry.lli)), _mm_set1_epi16(7));
  const __m128i lli_text =
      _mm_mask_mov_epi16(_mm_or_si128(lli, _mm_set1_epi16(0x2030)),
                         _mm_cmpeq_epi16_mask(lli, _mm_setzero_si128()), _mm_set1_epi16(0x2020));
  const __m256i after_table =
      _mm256_mask_mov_epi16(_mm256_set1_epi16(0x2020), static_cast<__mmask16>(0x7 << SOURCE_PHASE),
                            _mm256_castsi128_si256(_mm_bslli_si128(lli_text, 2 * SOURCE_PHASE)));
  return PutFieldsWide(out, values_low, values_high, after_table, pick, count);
}

#endif  // MORVEX_WIDE_FIELDS

}  // namespace

char* PutObservationFieldValue(char* out, double value) {
  if (value == 0.0 || !(value > -BLANK_LIMIT && value < BLANK_LIMIT)) {
    std::memset(out, ' ', VALUE_CHARS);
    return out + VALUE_CHARS;
  }
  return PutObservationValue(out, value);
}

bool WideObservationFieldsAvailable() {
#ifdef MORVEX_WIDE_FIELDS
  return core::UsableCpuFeatures().avx512Fields;
#else
  return false;
#endif
}

FieldSources SourcesOf(const core::ObsEntry& entry) {
  FieldSources sources;
  for (double& value : sources.value) value = 0.0;
  constexpr std::uint16_t TWO_BLANKS = 0x2020;
  for (std::uint16_t& characters : sources.after) characters = TWO_BLANKS;
  for (std::size_t f = 0; f < 3; ++f) {
    sources.value[SOURCE_PSEUDORANGE + f] = entry.p[f];
    // Stored phases have the opposite sign of RINEX phases.
    sources.value[SOURCE_PHASE + f] = -entry.l[f];
    sources.value[SOURCE_DOPPLER + f] = static_cast<double>(entry.d[f]);
    sources.value[SOURCE_STRENGTH + f] = static_cast<double>(entry.snr[f]);
    // Both characters stored at once: a field that read two bytes from two
    // separate stores would wait for both to reach the cache.
    sources.after[SOURCE_PHASE + f] = static_cast<std::uint16_t>(
        0x2000 | static_cast<unsigned char>(LossOfLockCharacter(entry.lli[f])));
  }
  return sources;
}

char* PutObservationFields(char* out, const FieldSources& sources, const std::uint8_t* pick,
                           int count, bool wide) {
#ifdef MORVEX_WIDE_FIELDS
  if (wide) return PutSourcesWide(out, sources, pick, count);
#else
  (void)wide;
#endif
  return PutFieldsOneByOne(out, sources, pick, count);
}

char* PutEntryFields(char* out, const core::ObsEntry& entry, const std::uint8_t* pick, int count,
                     bool wide) {
#ifdef MORVEX_WIDE_FIELDS
  if (wide) return PutEntryWide(out, entry, pick, count);
#else
  (void)wide;
#endif
  return PutFieldsOneByOne(out, SourcesOf(entry), pick, count);
}

}  // namespace morvex::rinex
