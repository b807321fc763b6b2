// The Trimble decoder core: finds packets (STX, status, type, length, data,
// checksum, ETX; big-endian fields) in bytes held in memory and hands each to
// its handler. The file driver (DecodeTrimbleStream) feeds it block by block;
// tests, benchmarks and the fuzz target feed it spans directly.
//
// One decoder serves one conversion context on one thread. The station and
// the run must outlive it. The pages of an observation record are assembled
// in the context's m_packetBuf/m_packetLen; where the page sequence stands is
// the decoder's own (TrimblePageSequence).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/records.h"
#include "decoders/common/stream_driver.h"

namespace morvex::core {
class CStation;
struct FileRun;
}  // namespace morvex::core

namespace morvex::decoders {

constexpr std::uint8_t TRIMBLE_STX = 0x02;
constexpr std::uint8_t TRIMBLE_ETX = 0x03;
constexpr std::uint8_t TRIMBLE_RETSVDATA = 0x55;
constexpr std::uint8_t TRIMBLE_RAWDATA = 0x57;
// Longest data field a packet may carry, and the frame around it (STX,
// status, type, length; checksum, ETX).
constexpr std::size_t TRIMBLE_MAX_DATA_BYTES = 248;
constexpr std::size_t TRIMBLE_FRAME_OVERHEAD = 6;
constexpr std::size_t TRIMBLE_MAX_FRAME_BYTES = TRIMBLE_MAX_DATA_BYTES + TRIMBLE_FRAME_OVERHEAD;
// Assembled observation records longer than this are dropped.
constexpr int TRIMBLE_MAX_RECORD_BYTES = 4096;

struct TrimbleStats {
  long packets = 0;      // framed packets taken: checksum agrees, or is not checked
  long badChecksum = 0;  // framed packets whose checksum does not agree
  long badLength = 0;    // STX found, length above 248
  long badEnd = 0;       // STX found, no ETX where the length says
  long truncated = 0;    // STX found, input ended inside the packet
};

// The packet checksum: status, type, length and data bytes summed modulo 256.
std::uint8_t TrimbleChecksum(std::span<const std::uint8_t> packet);

// Whether a stream's checksums can be trusted to tell damage: in a stream
// whose packets were written by another rule (nearly) no framed packet
// agrees, and dropping those would drop the recording. A wrong rule agrees
// with one packet in 256 by chance; fewer than one in 16 counts as none.
bool ChecksumsAgree(const TrimbleStats& checked);

// The framed packets at the start of a file that decide whether its
// checksums are used.
constexpr long TRIMBLE_CHECKSUM_SAMPLE = 4096;

// Observation code numbers of the signal ids of multi-system records.
int TrimblePrimaryCode(int id);
int TrimbleSecondaryCode(int id);

enum class TrimbleChecksums { kVerify, kIgnore };

// Where the pages of the observation record being assembled stand: the last
// page number taken in sequence, the reply number of the last page and the
// page count of the record.
struct TrimblePageSequence {
  std::uint8_t pagesInSequence = 0;
  std::uint8_t lastReplyNumber = 0;
  std::uint8_t recordPages = 0;
};

class TrimbleDecoder {
 public:
  // With kVerify a packet whose checksum does not agree is dropped, as damage;
  // kIgnore decodes every framed packet (a stream of another checksum rule).
  TrimbleDecoder(core::CStation& station, core::FileRun& run, EpochSink sink,
                 TrimbleChecksums checksums = TrimbleChecksums::kVerify);
  ~TrimbleDecoder();
  TrimbleDecoder(const TrimbleDecoder&) = delete;
  TrimbleDecoder& operator=(const TrimbleDecoder&) = delete;

  // Decodes the packets of `bytes` and returns how many leading bytes are done
  // with. Unless `final`, it stops before a packet that may continue beyond
  // the span; the caller passes the rest again with the bytes that follow.
  std::size_t Decode(std::span<const std::uint8_t> bytes, bool final);

  // From now on packets are framed and their checksums counted, but none is
  // handled; after `limit` framed packets the decoder stops.
  void CountOnly(long limit) { m_countLimit = limit; }

  // True once the sink refused an epoch or a cancel request was seen.
  bool Stopped() const { return m_stopped; }
  const TrimbleStats& Stats() const { return m_stats; }

 private:
  void HandlePacket(std::uint8_t type, std::span<const std::uint8_t> data);

  core::CStation& m_station;
  core::FileRun& m_run;  // polled for cancel
  EpochSink m_sink;
  std::unique_ptr<core::Obs_Data> m_record;  // scratch epoch, 8768 bytes
  TrimbleStats m_stats;
  PassCheck m_check;
  TrimbleChecksums m_checksums;
  TrimblePageSequence m_pages;
  long m_countLimit = -1;  // count-only mode when not negative
  bool m_stopped = false;
};

}  // namespace morvex::decoders
