#include "decoders/common/crc32.h"

#include <zlib.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <array>
#include <vector>

#include "core/cpu_features.h"

namespace morvex::decoders {

namespace {

constexpr std::uint32_t POLYNOMIAL = 0xEDB88320u;
constexpr std::size_t FAST_MIN_BYTES = 64;

// Slicing-by-8 tables: table[0] is the classic byte table; table[k][b] is the
// CRC of byte b followed by k zero bytes. Built at compile time.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables MakeTables() {
  CrcTables t{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t crc = b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ POLYNOMIAL : crc >> 1;
    t[0][b] = crc;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::uint32_t b = 0; b < 256; ++b)
      t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFFu];
  }
  return t;
}

constexpr CrcTables TABLES = MakeTables();

#if defined(__x86_64__) && defined(__GNUC__)
#define MORVEX_CRC_CLMUL 1

// Folding with carry-less multiplication (Intel, "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ Instruction", 2009), for this reflected
// polynomial: four 128-bit lanes are folded 64 bytes at a time, then into one
// lane, then reduced to 32 bits by Barrett's method. About five times as fast
// as zlib here, and the CRC runs over every byte of the input. The constants
// are x^k mod P for the fold distances, bit-reflected and shifted as the paper
// derives them.
constexpr std::uint64_t FOLD_BY_4_LOW = 0x154442bd4;    // x^(4*128+32) mod P
constexpr std::uint64_t FOLD_BY_4_HIGH = 0x1c6e41596;   // x^(4*128-32) mod P
constexpr std::uint64_t FOLD_BY_1_LOW = 0x1751997d0;    // x^(128+32) mod P
constexpr std::uint64_t FOLD_BY_1_HIGH = 0x0ccaa009e;   // x^(128-32) mod P
constexpr std::uint64_t FOLD_64_TO_32 = 0x163cd6124;    // x^64 mod P
constexpr std::uint64_t POLYNOMIAL_FULL = 0x1db710641;  // P, reflected, with x^32
constexpr std::uint64_t BARRETT_MU = 0x1f7011641;       // floor(x^64 / P), reflected

__attribute__((target("sse2"))) __m128i Load(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// A lane times x^(distance) as two 64 x 64 products, plus the next block.
__attribute__((target("pclmul,sse2"))) __m128i Fold(__m128i lane, __m128i k, __m128i next) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11)),
      next);
}

// CRC register after `n` bytes, `n` a multiple of 16 and at least 64.
__attribute__((target("pclmul,sse2"))) std::uint32_t FoldCrc(std::uint32_t crc,
                                                             const std::uint8_t* p, std::size_t n) {
  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(p + 16);
  __m128i x3 = Load(p + 32);
  __m128i x4 = Load(p + 48);
  p += 64;
  n -= 64;
  const __m128i by4 =
      _mm_set_epi64x(static_cast<long long>(FOLD_BY_4_HIGH), static_cast<long long>(FOLD_BY_4_LOW));
  for (; n >= 64; p += 64, n -= 64) {
    x1 = Fold(x1, by4, Load(p));
    x2 = Fold(x2, by4, Load(p + 16));
    x3 = Fold(x3, by4, Load(p + 32));
    x4 = Fold(x4, by4, Load(p + 48));
  }
  const __m128i by1 =
      _mm_set_epi64x(static_cast<long long>(FOLD_BY_1_HIGH), static_cast<long long>(FOLD_BY_1_LOW));
  x1 = Fold(x1, by1, x2);
  x1 = Fold(x1, by1, x3);
  x1 = Fold(x1, by1, x4);
  for (; n >= 16; p += 16, n -= 16) x1 = Fold(x1, by1, Load(p));
  // 128 bits to 64: the low half times x^(128-32), added to the high half.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(by1, x1, 0x01));
  // 64 bits to 32.
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  const __m128i k64 = _mm_set_epi64x(0, static_cast<long long>(FOLD_64_TO_32));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4),
                     _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k64, 0x00));
  // Barrett reduction to the 32-bit remainder.
  const __m128i barrett =
      _mm_set_epi64x(static_cast<long long>(BARRETT_MU), static_cast<long long>(POLYNOMIAL_FULL));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), barrett, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}
#endif

}  // namespace

std::uint32_t NovatelCrc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  if (n >= FAST_MIN_BYTES) {
#ifdef MORVEX_CRC_CLMUL
    if (core::UsableCpuFeatures().clmul) {
      const std::size_t folded = n & ~std::size_t{15};
      crc = FoldCrc(crc, p, folded);
      p += folded;
      n -= folded;
    } else
#endif
    {
      // zlib's CRC-32 is the same polynomial with the register inverted
      // before and after, and about twice as fast as the loop below.
      return ~static_cast<std::uint32_t>(crc32_z(~crc, p, n));
    }
  }
  // Short pieces (and the last few bytes), where a call would cost more than
  // it saves.
  while (n >= 8) {
    const std::uint32_t lo =
        crc ^ (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    crc = TABLES[7][lo & 0xFFu] ^ TABLES[6][(lo >> 8) & 0xFFu] ^ TABLES[5][(lo >> 16) & 0xFFu] ^
          TABLES[4][lo >> 24] ^ TABLES[3][p[4]] ^ TABLES[2][p[5]] ^ TABLES[1][p[6]] ^
          TABLES[0][p[7]];
    p += 8;
    n -= 8;
  }
  while (n-- > 0) crc = (crc >> 8) ^ TABLES[0][(crc ^ *p++) & 0xFFu];
  return crc;
}

std::uint32_t NovatelCrc32(std::span<const std::uint8_t> bytes) {
  return NovatelCrc32Update(0u, bytes);
}

namespace {

// a * b modulo the polynomial, both in the reflected bit order of the CRC
// (bit 31 is the coefficient of x^0).
std::uint32_t MultiplyModPolynomial(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
    if ((a & bit) != 0) product ^= b;
    b = (b & 1u) ? (b >> 1) ^ POLYNOMIAL : b >> 1;
  }
  return product;
}

// x^(8n) modulo the polynomial for n = 0 .. CRC_SHIFT_MAX_BYTES: the effect
// of n zero bytes on a CRC register.
const std::vector<std::uint32_t>& ZeroByteShifts() {
  static const std::vector<std::uint32_t> shifts = [] {
    std::vector<std::uint32_t> t(CRC_SHIFT_MAX_BYTES + 1);
    t[0] = 1u << 31;  // the polynomial 1
    for (std::size_t n = 1; n < t.size(); ++n) {
      t[n] = (t[n - 1] >> 8) ^ TABLES[0][t[n - 1] & 0xFFu];
    }
    return t;
  }();
  return shifts;
}

}  // namespace

std::uint32_t NovatelCrc32Shift(std::uint32_t prefix, std::size_t zero_bytes) {
  if (prefix == 0 || zero_bytes == 0) return prefix;
  return MultiplyModPolynomial(ZeroByteShifts()[zero_bytes], prefix);
}

RangeCrc::RangeCrc(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

void RangeCrc::CheckpointTo(std::size_t pos) {
  std::uint32_t crc = m_checkpoints[((m_checked - m_base) / STRIDE) % RING];
  while (m_checked + STRIDE <= pos) {
    crc = NovatelCrc32Update(crc, m_bytes.subspan(m_checked, STRIDE));
    m_checked += STRIDE;
    m_checkpoints[((m_checked - m_base) / STRIDE) % RING] = crc;
  }
}

std::uint32_t RangeCrc::PrefixAt(std::size_t pos) {
  if (pos >= m_frontier) {
    m_frontierCrc =
        NovatelCrc32Update(m_frontierCrc, m_bytes.subspan(m_frontier, pos - m_frontier));
    m_frontier = pos;
    return m_frontierCrc;
  }
  if (pos >= m_checked + STRIDE) CheckpointTo(pos);
  const std::size_t k = (pos - m_base) / STRIDE;
  const std::size_t from = m_base + k * STRIDE;
  return NovatelCrc32Update(m_checkpoints[k % RING], m_bytes.subspan(from, pos - from));
}

std::uint32_t RangeCrc::Of(std::size_t begin, std::size_t end) {
  if (m_checkpoints.empty()) m_checkpoints.assign(RING, 0);
  if (begin >= m_frontier) {
    // Nothing before `begin` is needed again: start afresh here, so a range
    // that follows the previous one is a single pass over its bytes.
    m_base = m_frontier = m_checked = begin;
    m_frontierCrc = 0;
    m_checkpoints[0] = 0;
  }
  const std::uint32_t whole = PrefixAt(end);
  const std::uint32_t head = PrefixAt(begin);
  return whole ^ NovatelCrc32Shift(head, end - begin);
}

}  // namespace morvex::decoders
