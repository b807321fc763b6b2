// Message search of Hemisphere streams: "$BIN", block id and data length
// (at most 320), the data, their 16-bit sum and CR LF.
#include <array>
#include <cstring>

#include "core/station.h"
#include "decoders/hemisphere_decoder.h"

namespace morvex::decoders {

namespace {

constexpr std::uint8_t SYNC[4] = {'$', 'B', 'I', 'N'};
constexpr std::size_t ID_OFFSET = 4;
constexpr std::size_t LENGTH_OFFSET = 6;

using MessageHandlerFn = void (*)(MessageContext& ctx, core::ByteCursor data);
struct MessageHandler {
  std::uint16_t id;
  std::uint16_t minLength;  // data bytes the handler reads
  MessageHandlerFn handle;
};

// Message 95: PRN, spare, time of week, three subframes of ten words.
// Message 96: spare, week, time of week, twelve channels of 24 bytes.
constexpr std::array<MessageHandler, 2> HANDLERS = {{
    {HEMISPHERE_BIN95, 8 + 3 * 10 * 4, DecodeBin95},
    {HEMISPHERE_BIN96, 12 + 12 * 24, DecodeBin96},
}};

std::uint16_t U16At(std::span<const std::uint8_t> bytes, std::size_t at) {
  return core::FieldAt(core::ByteCursor(bytes), at, &core::ByteCursor::ReadU16Le);
}

}  // namespace

bool HemisphereChecksum(std::span<const std::uint8_t> frame) {
  const std::size_t n = frame.size();
  if (n < HEMISPHERE_HEADER_BYTES + HEMISPHERE_TRAILER_BYTES) return false;
  if (frame[n - 2] != '\r' || frame[n - 1] != '\n') return false;
  unsigned sum = 0;
  for (std::size_t i = HEMISPHERE_HEADER_BYTES; i < n - HEMISPHERE_TRAILER_BYTES; ++i) {
    sum += frame[i];
  }
  return (sum & 0xFFFFu) == U16At(frame, n - HEMISPHERE_TRAILER_BYTES);
}

HemisphereDecoder::HemisphereDecoder(core::CStation& station, core::FileRun& run, EpochSink sink)
    : m_station(station),
      m_run(run),
      m_sink(std::move(sink)),
      m_record(std::make_unique<core::Obs_Data>()) {}

HemisphereDecoder::~HemisphereDecoder() = default;

std::size_t HemisphereDecoder::Decode(std::span<const std::uint8_t> bytes, bool final) {
  const std::uint8_t* data = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t pos = 0;
  // Every pass either consumes a message or moves at least one byte on.
  while (pos < n) {
    if (m_check.CancelRequested(m_run)) {
      m_stopped = true;
      return pos;
    }
    const void* hit = std::memchr(data + pos, SYNC[0], n - pos);
    if (hit == nullptr) return n;
    const std::size_t start =
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
    const std::size_t avail = n - start;
    // A byte that breaks the sync is itself looked at again as a first sync
    // byte, so "$$BIN" still finds the message.
    std::size_t matched = 1;
    while (matched < sizeof SYNC && matched < avail && data[start + matched] == SYNC[matched]) {
      ++matched;
    }
    if (matched < sizeof SYNC && matched < avail) {
      pos = start + 1;
      continue;
    }
    if (avail < HEMISPHERE_HEADER_BYTES) {
      if (!final) return start;
      ++m_stats.truncated;
      pos = start + 1;
      continue;
    }
    const std::size_t length = U16At(bytes, start + LENGTH_OFFSET);
    // After a failed message the search resumes right after its "$", so a
    // message that starts inside a damaged one is still found.
    if (length > HEMISPHERE_MAX_DATA_BYTES) {
      ++m_stats.badLength;
      pos = start + 1;
      continue;
    }
    const std::size_t frame_bytes = HEMISPHERE_HEADER_BYTES + length + HEMISPHERE_TRAILER_BYTES;
    if (avail < frame_bytes) {
      if (!final) return start;
      ++m_stats.truncated;
      pos = start + 1;
      continue;
    }
    const std::span<const std::uint8_t> frame = bytes.subspan(start, frame_bytes);
    if (!HemisphereChecksum(frame)) {
      ++m_stats.badChecksum;
      pos = start + 1;
      continue;
    }
    ++m_stats.frames;
    HandleMessage(U16At(frame, ID_OFFSET), frame.subspan(HEMISPHERE_HEADER_BYTES, length));
    pos = start + frame_bytes;
    if (m_stopped) return pos;
  }
  return pos;
}

void HemisphereDecoder::HandleMessage(std::uint16_t id, std::span<const std::uint8_t> data) {
  for (const MessageHandler& h : HANDLERS) {
    if (h.id != id) continue;
    if (data.size() < h.minLength) return;
    MessageContext ctx{m_station, m_sink, *m_record};
    h.handle(ctx, core::ByteCursor(data));
    if (ctx.stop) m_stopped = true;
    return;
  }
}

}  // namespace morvex::decoders
