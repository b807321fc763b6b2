/*
 * Reads bit fields from byte buffers. ExtractBits counts bit 0 as the top bit of byte 0 and builds
 * the value from its first bit down. ExtractBitsLsb counts bit 0 as the lowest bit of byte 0 and
 * places the first bit lowest in the value. In both, bits past the end of the buffer read as zero.
 */
#include "decoders/common/bit_reader.h"

namespace morvex::decoders {

std::uint32_t ExtractBits(std::span<const std::uint8_t> buffer, std::size_t position, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    const std::size_t p = position + static_cast<std::size_t>(i);
    const std::size_t byte = p / 8;
    // Example: byte 0xB6 (10110110), position 3, width 4 gives bits 1,0,1,1, so the value is 11.
    const unsigned bit = byte < buffer.size() ? (buffer[byte] >> (7 - p % 8)) & 1u : 0u;
    value = (value << 1) | bit;
  }
  return value;
}

std::int32_t ExtractSignedBits(std::span<const std::uint8_t> buffer, std::size_t position,
                               int width) {
  return static_cast<std::int32_t>(SignExtend(ExtractBits(buffer, position, width), width));
}

std::uint64_t ExtractBitsLsb(std::span<const std::uint8_t> buffer, std::size_t position,
                             int width) {
  std::uint64_t value = 0;
  int done = 0;
  while (done < width) {
    const std::size_t p = position + static_cast<std::size_t>(done);
    const std::size_t byte = p / 8;
    const int offset = static_cast<int>(p % 8);
    // Takes up to the rest of the current byte at once. Starting at offset 6 with width 5, this
    // takes 2 bits, then 3 from the next byte.
    int take = 8 - offset;
    if (take > width - done) take = width - done;
    const unsigned raw = byte < buffer.size() ? buffer[byte] : 0u;
    const std::uint64_t bits = (raw >> offset) & ((1u << take) - 1u);
    value |= bits << done;
    done += take;
  }
  return value;
}

}  // namespace morvex::decoders
