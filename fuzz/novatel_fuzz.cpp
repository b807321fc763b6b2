// libFuzzer target of the NovAtel decoder: the input is taken as a raw file,
// decoded once from memory in pieces (the file driver's carry-over) and once
// in one span; both must agree. Run with `scripts/fuzz novatel [MINUTES]`.
#include <cstddef>
#include <cstdint>

#include "decoders/novatel_decoder.h"
#include "fuzz/decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvex::fuzzing::CheckPiecesAgree<morvex::decoders::NovatelDecoder>(
      data, size, 97, morvex::decoders::NOVATEL_MAX_FRAME_BYTES);
  return 0;
}
