// libFuzzer target of the NovAtel decoder: the input is taken as a raw file,
// decoded once from memory in pieces (the file driver's carry-over) and once
// in one span; both must agree. Run with `scripts/fuzz novatel [MINUTES]`.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/station.h"
#include "decoders/novatel_decoder.h"

namespace {

struct Outcome {
  long epochs = 0;
  long satellites = 0;
  int gps = 0, glo = 0, bds = 0;
};

Outcome Run(std::span<const std::uint8_t> bytes, std::size_t piece) {
  morvex::core::CStation station;
  Outcome out;
  morvex::decoders::NovatelDecoder decoder(station, [&out](const morvex::core::Obs_Data& r) {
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
  } while (next < bytes.size());
  out.gps = station.m_gpsEphNum;
  out.glo = station.m_gloEphNum;
  out.bds = station.m_bdsEphNum;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const Outcome whole = Run(bytes, size == 0 ? 1 : size);
  const Outcome pieces = Run(bytes, 97);
  if (whole.epochs != pieces.epochs || whole.satellites != pieces.satellites ||
      whole.gps != pieces.gps || whole.glo != pieces.glo || whole.bds != pieces.bds) {
    std::abort();
  }
  return 0;
}
