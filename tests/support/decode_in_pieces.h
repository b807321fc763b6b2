// Feeds bytes held in memory to a block decoder (NovAtel, Trimble, Hemisphere)
// the way the file drivers do: in pieces, the unconsumed tail of each piece
// carried over to the next. Shared by the decoder tests and the fuzz targets;
// standard library only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace morvex::testing {

// Decodes `bytes` in pieces of `piece` bytes (at least one); `after_piece`
// sees the carried-over bytes after every piece.
template <typename Decoder, typename AfterPiece>
void DecodeInPieces(Decoder& decoder, std::span<const std::uint8_t> bytes, std::size_t piece,
                    AfterPiece&& after_piece) {
  piece = std::max<std::size_t>(piece, 1);
  std::vector<std::uint8_t> held;
  std::size_t next = 0;
  do {
    const std::size_t n = std::min(piece, bytes.size() - next);
    held.insert(held.end(), bytes.begin() + static_cast<std::ptrdiff_t>(next),
                bytes.begin() + static_cast<std::ptrdiff_t>(next + n));
    next += n;
    const std::size_t used = decoder.Decode(held, next == bytes.size());
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(used));
    after_piece(held);
  } while (next < bytes.size());
}

template <typename Decoder>
void DecodeInPieces(Decoder& decoder, std::span<const std::uint8_t> bytes, std::size_t piece) {
  DecodeInPieces(decoder, bytes, piece, [](const std::vector<std::uint8_t>&) {});
}

}  // namespace morvex::testing
