// Frame search of NovAtel logs: sync AA 44 12, a 28-byte header with the body
// length at offset 8, the body, and a CRC-32 over header and body.
#include <cstring>

#include "core/byte_cursor.h"
#include "core/station.h"
#include "decoders/common/crc32.h"
#include "decoders/common/stream_driver.h"
#include "decoders/novatel_decoder.h"
#include "decoders/novatel_logs.h"
#include "gnss/time.h"

namespace morvex::decoders {

namespace {

constexpr std::uint8_t SYNC0 = 0xAA;
constexpr std::uint8_t SYNC1 = 0x44;
constexpr std::uint8_t SYNC2 = 0x12;
constexpr std::size_t LENGTH_OFFSET = 8;
// Bits 4 and 5 of the message type mark logs that are not binary.
constexpr std::uint8_t NOT_BINARY_BITS = 0x30;

struct FrameHeader {
  std::uint16_t id = 0;
  std::uint8_t type = 0;
  std::uint16_t length = 0;
  std::uint16_t week = 0;
  std::int32_t ms = 0;
};

FrameHeader ReadHeader(std::span<const std::uint8_t> frame) {
  FrameHeader h;
  core::ByteCursor c(frame);
  c.Seek(4);
  c.ReadU16Le(&h.id);
  c.ReadU8(&h.type);
  c.Seek(LENGTH_OFFSET);
  c.ReadU16Le(&h.length);
  c.Seek(14);
  c.ReadU16Le(&h.week);
  c.ReadI32Le(&h.ms);
  return h;
}

}  // namespace

NovatelDecoder::NovatelDecoder(core::CStation& station, core::FileRun& run, EpochSink sink)
    : m_station(station),
      m_run(run),
      m_sink(std::move(sink)),
      m_record(std::make_unique<core::Obs_Data>()),
      m_phases(std::make_unique<PhaseHistory>()) {}

NovatelDecoder::~NovatelDecoder() = default;

bool LengthFitsLog(const LogHandler& handler, std::uint16_t length,
                   std::span<const std::uint8_t> body) {
  if (handler.recordBytes == 0) return length == handler.minLength;
  if (length < handler.minLength) return false;
  const std::size_t records = length - handler.minLength;
  if (records % handler.recordBytes != 0) return false;
  std::uint32_t count = 0;
  core::ByteCursor c(body);
  return c.ReadU32Le(&count) && count == records / handler.recordBytes;
}

std::size_t NovatelDecoder::Decode(std::span<const std::uint8_t> bytes, bool final) {
  const std::uint8_t* data = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t pos = 0;
  // Candidates overlap when a sync pattern stands inside a damaged frame; the
  // ranges' CRCs share their hashing so that a flood of them stays linear.
  RangeCrc crc(bytes);
  // Every pass either consumes a frame or moves at least one byte on.
  while (pos < n) {
    if (m_check.CancelRequested(m_run)) {
      m_stopped = true;
      return pos;
    }

    const void* hit = std::memchr(data + pos, SYNC0, n - pos);
    if (hit == nullptr) return n;
    const std::size_t start =
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
    const std::size_t avail = n - start;
    // A byte that breaks the sync is itself looked at again as a first sync
    // byte, so AA AA 44 12 still finds the frame.
    if (avail < 3) return final ? n : start;
    if (data[start + 1] != SYNC1 || data[start + 2] != SYNC2) {
      pos = start + 1;
      continue;
    }
    if (avail < NOVATEL_HEADER_BYTES) {
      if (!final) return start;
      ++m_stats.truncated;
      pos = start + 1;
      continue;
    }
    const FrameHeader header = ReadHeader(bytes.subspan(start, NOVATEL_HEADER_BYTES));
    // Summed in size_t: a 16-bit sum would wrap a lying length to a short frame.
    const std::size_t frameBytes = NOVATEL_HEADER_BYTES + header.length + NOVATEL_CRC_BYTES;
    if (avail < frameBytes) {
      if (!final) return start;
      ++m_stats.truncated;
      pos = start + 1;
      continue;
    }
    const std::span<const std::uint8_t> frame = bytes.subspan(start, frameBytes);
    // After a failed frame the search resumes right after its sync, so a good
    // frame that starts inside a damaged one is still found.
    const LogHandler* handler = FindLogHandler(header.id);
    if (handler != nullptr && (header.type & NOT_BINARY_BITS) == 0 &&
        !LengthFitsLog(*handler, header.length,
                       frame.subspan(NOVATEL_HEADER_BYTES, header.length))) {
      ++m_stats.badLength;
      pos = start + 1;
      continue;
    }
    const std::size_t covered = frameBytes - NOVATEL_CRC_BYTES;
    std::uint32_t stored = 0;
    core::ByteCursor crcField(frame.subspan(covered));
    crcField.ReadU32Le(&stored);
    if (crc.Of(start, start + covered) != stored) {
      ++m_stats.badCrc;
      pos = start + 1;
      continue;
    }
    ++m_stats.frames;
    HandleFrame(frame);
    pos = start + frameBytes;
    if (m_stopped) return pos;
  }
  return pos;
}

void NovatelDecoder::HandleFrame(std::span<const std::uint8_t> frame) {
  const FrameHeader h = ReadHeader(frame);
  // NovAtel headers carry the full GPS week (see FullGpsWeek).
  const int week = FullGpsWeek(h.week);
  // Every intact frame moves the epoch time on, whatever its log.
  FillEpochHeader(m_station.m_curEpoch, week, h.ms / 1000.0);
  if ((h.type & NOT_BINARY_BITS) != 0) return;
  const LogHandler* handler = FindLogHandler(h.id);
  if (handler == nullptr || h.length < handler->minLength) return;
  LogContext ctx{m_station, m_sink, *m_record, week, false, m_phases.get()};
  handler->handle(ctx, core::ByteCursor(frame.subspan(NOVATEL_HEADER_BYTES, h.length)));
  if (ctx.stop) m_stopped = true;
}

}  // namespace morvex::decoders
