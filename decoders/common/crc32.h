// CRC-32 of NovAtel OEM4 and later logs: reflected polynomial 0xEDB88320,
// initial value 0, no final inversion (not the zlib convention).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace morvex::decoders {

std::uint32_t NovatelCrc32(std::span<const std::uint8_t> bytes);
// Continues a CRC over further bytes.
std::uint32_t NovatelCrc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes);

// The CRC of `prefix` followed by `zero_bytes` zero bytes, without touching
// them: with an initial value of 0 and no final inversion the CRC is linear,
// so CRC(A B) = Shift(CRC(A), |B|) xor CRC(B). `zero_bytes` is at most
// CRC_SHIFT_MAX_BYTES.
constexpr std::size_t CRC_SHIFT_MAX_BYTES = 65600;
std::uint32_t NovatelCrc32Shift(std::uint32_t prefix, std::size_t zero_bytes);

// CRCs of many overlapping ranges of one span, for a frame search that tries
// a candidate at every sync pattern: each byte is hashed at most twice, and a
// range costs a few dozen bytes plus one shift, whatever its length. Range
// starts must not decrease from call to call, and a range may be at most
// CRC_SHIFT_MAX_BYTES long.
class RangeCrc {
 public:
  explicit RangeCrc(std::span<const std::uint8_t> bytes);
  // CRC of bytes [begin, end).
  std::uint32_t Of(std::size_t begin, std::size_t end);

 private:
  static constexpr std::size_t STRIDE = 16;
  // Checkpoints kept behind the newest: more than the longest range.
  static constexpr std::size_t RING = 8192;
  static_assert(RING * STRIDE > CRC_SHIFT_MAX_BYTES + 2 * STRIDE);

  // CRC of [m_base, pos).
  std::uint32_t PrefixAt(std::size_t pos);
  // Records the checkpoints up to `pos`.
  void CheckpointTo(std::size_t pos);

  std::span<const std::uint8_t> m_bytes;
  std::size_t m_base = 0;      // where the running CRC starts
  std::size_t m_frontier = 0;  // how far it has been run
  std::uint32_t m_frontierCrc = 0;
  // Back-to-back frames, the common case, need no checkpoints: they are
  // recorded only when a range starts or ends behind the frontier, from
  // m_checked on, so each byte is hashed for them at most once.
  std::size_t m_checked = 0;                 // last checkpoint recorded
  std::vector<std::uint32_t> m_checkpoints;  // CRC of [m_base, m_base + k * STRIDE)
};

}  // namespace morvex::decoders
