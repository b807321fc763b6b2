// libFuzzer target of the Hemisphere decoder: the input is taken as a raw file,
// decoded once from memory in pieces (the file driver's carry-over) and once
// in one span; both must agree. Run with `scripts/fuzz hemisphere [MINUTES]`.
#include <cstddef>
#include <cstdint>

#include "decoders/hemisphere_decoder.h"
#include "fuzz/decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvex::fuzzing::CheckPiecesAgree<morvex::decoders::HemisphereDecoder>(
      data, size, 61, morvex::decoders::HEMISPHERE_MAX_FRAME_BYTES);
  return 0;
}
