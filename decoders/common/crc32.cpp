#include "decoders/common/crc32.h"

#include <zlib.h>

#include <array>
#include <vector>

namespace morvex::decoders {

namespace {

constexpr std::uint32_t POLYNOMIAL = 0xEDB88320u;
constexpr std::size_t ZLIB_MIN_BYTES = 64;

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

}  // namespace

std::uint32_t NovatelCrc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  // zlib's CRC-32 is the same polynomial with the register inverted before
  // and after, and hashes long runs about twice as fast as the loop below,
  // which stays for the short pieces where a call would cost more than it saves.
  if (n >= ZLIB_MIN_BYTES) return ~static_cast<std::uint32_t>(crc32_z(~crc, p, n));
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
