// What the decoder fuzz targets check: an input decoded from memory in pieces
// (the file driver's carry-over) and in one span gives the same epochs and
// ephemerides, every epoch holds 1..64 satellites, and the carry-over never
// exceeds one frame. A target may add a check of the decoder's state in the
// context after the last piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/station.h"
#include "tests/support/decode_in_pieces.h"

namespace morvex::fuzzing {

struct Outcome {
  long epochs = 0;
  long satellites = 0;
  int gps = 0, glo = 0, bds = 0;
  bool operator==(const Outcome&) const = default;
};

using StateCheck = bool (*)(const core::CStation&);

template <typename Decoder>
Outcome DecodeOutcome(std::span<const std::uint8_t> bytes, std::size_t piece,
                      std::size_t max_carry_bytes, StateCheck state_ok) {
  core::CStation station;
  Outcome out;
  core::FileRun run;
  Decoder decoder(station, run, [&out](const core::Obs_Data& r) {
    if (r.n < 1 || r.n > core::MAX_EPOCH_SATELLITES) std::abort();
    ++out.epochs;
    out.satellites += r.n;
    return true;
  });
  testing::DecodeInPieces(decoder, bytes, piece, [&](const std::vector<std::uint8_t>& held) {
    if (held.size() > max_carry_bytes) std::abort();
  });
  if (state_ok != nullptr && !state_ok(station)) std::abort();
  out.gps = station.m_gpsEphNum;
  out.glo = station.m_gloEphNum;
  out.bds = station.m_bdsEphNum;
  return out;
}

// Aborts (a finding) when decoding in pieces of `piece` bytes differs from
// decoding in one span.
template <typename Decoder>
void CheckPiecesAgree(const std::uint8_t* data, std::size_t size, std::size_t piece,
                      std::size_t max_carry_bytes, StateCheck state_ok = nullptr) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (!(DecodeOutcome<Decoder>(bytes, size, max_carry_bytes, state_ok) ==
        DecodeOutcome<Decoder>(bytes, piece, max_carry_bytes, state_ok))) {
    std::abort();
  }
}

}  // namespace morvex::fuzzing
