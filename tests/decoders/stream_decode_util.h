// Runs the block-fed decoders (Trimble, Hemisphere) over bytes held in
// memory, whole or in pieces, collecting the epochs they hand over.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "core/records.h"
#include "core/station.h"
#include "decoders/common/stream_driver.h"
#include "tests/support/decode_in_pieces.h"

namespace morvex::testing {

// Decodes `bytes` with a decoder of type D, in pieces of `piece` bytes (the
// carry-over of the file driver) or in one span when piece is 0. Epochs are
// taken in time order as the file driver takes them.
template <typename D>
std::vector<core::Obs_Data> DecodeWith(core::CStation& station, std::span<const std::uint8_t> bytes,
                                       std::size_t piece = 0) {
  std::vector<core::Obs_Data> epochs;
  core::FileRun run;
  D decoder(station, run, [&station, &epochs](const core::Obs_Data& r) {
    if (decoders::TakeEpochInTimeOrder(station, r)) epochs.push_back(r);
    return true;
  });
  if (piece == 0) {
    decoder.Decode(bytes, true);
    return epochs;
  }
  DecodeInPieces(decoder, bytes, piece);
  return epochs;
}

}  // namespace morvex::testing
