// libFuzzer entry point for the Trimble decoder: the input is taken as a raw
// file, decoded once from memory in pieces (the file driver's carry-over) and
// once in one span; both must agree, and every epoch must hold 1..64
// satellites. Not part of the default build. From the source root:
//   clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     fuzz/trimble_fuzz.cpp $(find core decoders gnss -name '*.cpp') -o trimble_fuzz
//   ./trimble_fuzz -max_len=8192 fuzz/corpus/trimble
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/station.h"
#include "decoders/trimble_decoder.h"

namespace {

struct Outcome {
  long epochs = 0;
  long satellites = 0;
  int gps = 0, glo = 0, bds = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome Run(std::span<const std::uint8_t> bytes, std::size_t piece) {
  morvex::core::CStation station;
  Outcome out;
  morvex::decoders::TrimbleDecoder decoder(station, [&out](const morvex::core::Obs_Data& r) {
    if (r.n < 1 || r.n > morvex::core::MAX_EPOCH_SATELLITES) std::abort();
    ++out.epochs;
    out.satellites += r.n;
    return true;
  });
  std::vector<std::uint8_t> held;
  std::size_t next = 0;
  do {
    const std::size_t n = std::min(piece, bytes.size() - next);
    held.insert(held.end(), bytes.begin() + static_cast<std::ptrdiff_t>(next),
                bytes.begin() + static_cast<std::ptrdiff_t>(next + n));
    next += n;
    const std::size_t used = decoder.Decode(held, next == bytes.size());
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(used));
    // The carry-over never exceeds one packet.
    if (held.size() > morvex::decoders::TRIMBLE_MAX_FRAME_BYTES) std::abort();
  } while (next < bytes.size());
  if (station.m_packetLen < 0 || station.m_packetLen > morvex::decoders::TRIMBLE_MAX_RECORD_BYTES) {
    std::abort();
  }
  out.gps = station.m_gpsEphNum;
  out.glo = station.m_gloEphNum;
  out.bds = station.m_bdsEphNum;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (!(Run(bytes, size == 0 ? 1 : size) == Run(bytes, 61))) std::abort();
  return 0;
}
