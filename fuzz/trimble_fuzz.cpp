// libFuzzer target of the Trimble decoder: the input is taken as a raw file,
// decoded once from memory in pieces (the file driver's carry-over) and once
// in one span; both must agree. Both ways of reading a file are fuzzed: with
// checksums, and without them as for a file whose packets follow another
// rule (which reaches the handlers with every mutated packet). Run with
// `scripts/fuzz trimble [MINUTES]`.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "decoders/trimble_decoder.h"
#include "fuzz/decoder_fuzz.h"

namespace {

// Page assembly never holds more than the record buffer.
bool PacketLengthInBounds(const morvex::core::CStation& station) {
  return station.m_packetLen >= 0 &&
         station.m_packetLen <= morvex::decoders::TRIMBLE_MAX_RECORD_BYTES;
}

class DecoderWithoutChecksums : public morvex::decoders::TrimbleDecoder {
 public:
  DecoderWithoutChecksums(morvex::core::CStation& station, morvex::core::FileRun& run,
                          morvex::decoders::EpochSink sink)
      : TrimbleDecoder(station, run, std::move(sink), morvex::decoders::TrimbleChecksums::kIgnore) {
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvex::fuzzing::CheckPiecesAgree<morvex::decoders::TrimbleDecoder>(
      data, size, 61, morvex::decoders::TRIMBLE_MAX_FRAME_BYTES, PacketLengthInBounds);
  morvex::fuzzing::CheckPiecesAgree<DecoderWithoutChecksums>(
      data, size, 61, morvex::decoders::TRIMBLE_MAX_FRAME_BYTES, PacketLengthInBounds);
  return 0;
}
