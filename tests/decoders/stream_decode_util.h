// Runs the block-fed decoders (Trimble, Hemisphere) over bytes held in
// memory, whole or in pieces, collecting the epochs they hand over.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "core/records.h"
#include "core/station.h"

namespace morvex::testing {

// Decodes `bytes` with a decoder of type D, in pieces of `piece` bytes (the
// carry-over of the file driver) or in one span when piece is 0.
template <typename D>
std::vector<core::Obs_Data> DecodeWith(core::CStation& station, std::span<const std::uint8_t> bytes,
                                       std::size_t piece = 0) {
  std::vector<core::Obs_Data> epochs;
  D decoder(station, [&epochs](const core::Obs_Data& r) {
    epochs.push_back(r);
    return true;
  });
  if (piece == 0) {
    decoder.Decode(bytes, true);
    return epochs;
  }
  std::vector<std::uint8_t> held;
  std::size_t next = 0;
  do {
    const std::size_t n = std::min(piece, bytes.size() - next);
    held.insert(held.end(), bytes.begin() + static_cast<std::ptrdiff_t>(next),
                bytes.begin() + static_cast<std::ptrdiff_t>(next + n));
    next += n;
    const std::size_t used = decoder.Decode(held, next == bytes.size());
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(used));
  } while (next < bytes.size());
  return epochs;
}

}  // namespace morvex::testing
