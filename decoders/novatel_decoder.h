// The NovAtel decoder core: finds frames in bytes held in memory and hands
// each intact log to its handler. The file driver (DecodeNovatelStream) feeds
// it block by block; tests and benchmarks feed it spans directly.
//
// One decoder serves one conversion context on one thread. The station and
// the sink must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "core/records.h"
#include "decoders/common/stream_driver.h"

namespace morvex::core {
class CStation;
struct FileRun;
}  // namespace morvex::core

namespace morvex::decoders {

class PhaseHistory;

// Sync, header and CRC of a frame (little-endian; header 28 bytes).
constexpr std::size_t NOVATEL_HEADER_BYTES = 28;
constexpr std::size_t NOVATEL_CRC_BYTES = 4;
// The longest frame the 16-bit body length allows. Receivers tracking several
// systems on three frequencies send RANGE logs of well over 4 KB.
constexpr std::size_t NOVATEL_MAX_FRAME_BYTES = NOVATEL_HEADER_BYTES + 0xFFFF + NOVATEL_CRC_BYTES;

struct NovatelStats {
  long frames = 0;     // frames that passed the CRC
  long badCrc = 0;     // sync found, CRC failed
  long badLength = 0;  // sync found, length impossible for the log's id
  long truncated = 0;  // sync found, input ended inside the frame
};

class NovatelDecoder {
 public:
  NovatelDecoder(core::CStation& station, core::FileRun& run, EpochSink sink);
  ~NovatelDecoder();
  NovatelDecoder(const NovatelDecoder&) = delete;
  NovatelDecoder& operator=(const NovatelDecoder&) = delete;

  // Decodes the frames of `bytes` and returns how many leading bytes are done
  // with. Unless `final`, it stops before a frame that may continue beyond the
  // span; the caller passes the rest again with the bytes that follow.
  std::size_t Decode(std::span<const std::uint8_t> bytes, bool final);

  // True once the sink refused an epoch or a cancel request was seen.
  bool Stopped() const { return m_stopped; }
  const NovatelStats& Stats() const { return m_stats; }

 private:
  void HandleFrame(std::span<const std::uint8_t> frame);

  core::CStation& m_station;
  core::FileRun& m_run;  // polled for cancel
  EpochSink m_sink;
  std::unique_ptr<core::Obs_Data> m_record;  // scratch epoch, 8768 bytes
  std::unique_ptr<PhaseHistory> m_phases;    // last phase per satellite and signal
  NovatelStats m_stats;
  PassCheck m_check;
  bool m_stopped = false;
};

}  // namespace morvex::decoders
