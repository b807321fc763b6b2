// Bit fields of receiver data. Two orders occur: GPS navigation words are
// read most significant bit first (bit 0 is the top bit of byte 0); NovAtel
// compressed records count bit 0 as the least significant bit of byte 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace morvex::decoders {

// Unsigned value of `width` bits (1..32) from bit `position`, most significant
// bit first. Bits beyond the buffer read as 0.
std::uint32_t ExtractBits(std::span<const std::uint8_t> buffer, std::size_t position, int width);
// The same field sign-extended from its top bit (two's complement).
std::int32_t ExtractSignedBits(std::span<const std::uint8_t> buffer, std::size_t position,
                               int width);

// Unsigned value of `width` bits (1..64) from bit `position`, bit 0 being the
// least significant bit of byte 0. Bits beyond the buffer read as 0.
std::uint64_t ExtractBitsLsb(std::span<const std::uint8_t> buffer, std::size_t position, int width);

// Two's complement of the low `width` bits of `value`.
constexpr std::int64_t SignExtend(std::uint64_t value, int width) {
  const std::uint64_t sign = std::uint64_t{1} << (width - 1);
  const std::uint64_t mask = width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
  value &= mask;
  return static_cast<std::int64_t>(value ^ sign) - static_cast<std::int64_t>(sign);
}

}  // namespace morvex::decoders
