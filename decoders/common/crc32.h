// CRC-32 of NovAtel OEM4 and later logs: reflected polynomial 0xEDB88320,
// initial value 0, no final inversion (not the zlib convention).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace morvex::decoders {

std::uint32_t NovatelCrc32(std::span<const std::uint8_t> bytes);
// Continues a CRC over further bytes.
std::uint32_t NovatelCrc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace morvex::decoders
