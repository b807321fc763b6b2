// The Hemisphere decoder core: finds "$BIN" messages (block id, data length,
// data, 16-bit sum, CR LF; little-endian) in bytes held in memory and hands
// each intact message to its handler. The file driver
// (DecodeHemisphereStream) feeds it block by block; tests, benchmarks and the
// fuzz target feed it spans directly.
//
// One decoder serves one conversion context on one thread. The station must
// outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/byte_cursor.h"
#include "core/records.h"
#include "decoders/common/stream_driver.h"

namespace morvex::core {
class CStation;
struct FileRun;
}  // namespace morvex::core

namespace morvex::decoders {

// "$BIN", block id, data length; then the data, the sum and CR LF.
constexpr std::size_t HEMISPHERE_HEADER_BYTES = 8;
constexpr std::size_t HEMISPHERE_TRAILER_BYTES = 4;
constexpr std::size_t HEMISPHERE_MAX_DATA_BYTES = 320;
constexpr std::size_t HEMISPHERE_MAX_FRAME_BYTES =
    HEMISPHERE_HEADER_BYTES + HEMISPHERE_MAX_DATA_BYTES + HEMISPHERE_TRAILER_BYTES;
constexpr std::uint16_t HEMISPHERE_BIN95 = 95;  // GPS ephemeris, raw subframe words
constexpr std::uint16_t HEMISPHERE_BIN96 = 96;  // GPS/SBAS L1 observations, 12 channels

struct HemisphereStats {
  long frames = 0;       // frames that passed the checksum
  long badChecksum = 0;  // sync found, sum or CR LF wrong
  long badLength = 0;    // sync found, data length above 320
  long truncated = 0;    // sync found, input ended inside the frame
};

// True when the 16-bit little-endian value 4 bytes before the end of `frame`
// equals the sum of its data bytes (offset 8 up to the sum) modulo 65536 and
// the frame ends in CR LF.
bool HemisphereChecksum(std::span<const std::uint8_t> frame);

// Message handlers, given the message's data bytes.
struct MessageContext {
  core::CStation& station;
  const EpochSink& sink;
  core::Obs_Data& record;  // scratch epoch record
  bool stop = false;       // set when the sink refused an epoch
};
void DecodeBin95(MessageContext& ctx, core::ByteCursor data);
void DecodeBin96(MessageContext& ctx, core::ByteCursor data);

class HemisphereDecoder {
 public:
  HemisphereDecoder(core::CStation& station, core::FileRun& run, EpochSink sink);
  ~HemisphereDecoder();
  HemisphereDecoder(const HemisphereDecoder&) = delete;
  HemisphereDecoder& operator=(const HemisphereDecoder&) = delete;

  // Decodes the messages of `bytes` and returns how many leading bytes are
  // done with. Unless `final`, it stops before a message that may continue
  // beyond the span; the caller passes the rest again with the bytes that
  // follow.
  std::size_t Decode(std::span<const std::uint8_t> bytes, bool final);

  // True once the sink refused an epoch or a cancel request was seen.
  bool Stopped() const { return m_stopped; }
  const HemisphereStats& Stats() const { return m_stats; }

 private:
  void HandleMessage(std::uint16_t id, std::span<const std::uint8_t> data);

  core::CStation& m_station;
  core::FileRun& m_run;  // polled for cancel
  EpochSink m_sink;
  std::unique_ptr<core::Obs_Data> m_record;  // scratch epoch, 8768 bytes
  HemisphereStats m_stats;
  PassCheck m_check;
  bool m_stopped = false;
};

}  // namespace morvex::decoders
