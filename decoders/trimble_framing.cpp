// Packet search of Trimble data-collector streams: STX 0x02, status, type,
// length N (at most 248), N data bytes, a checksum byte and ETX 0x03.
#include <cstring>

#include "core/station.h"
#include "decoders/trimble_decoder.h"
#include "decoders/trimble_packets.h"

namespace morvex::decoders {

namespace {

constexpr std::size_t TYPE_OFFSET = 2;
constexpr std::size_t LENGTH_OFFSET = 3;
constexpr std::size_t DATA_OFFSET = 4;

}  // namespace

std::uint8_t TrimbleChecksum(std::span<const std::uint8_t> packet) {
  // From the status byte after STX to the last data byte. Eight bytes at a
  // time: the even and odd bytes of a word are added into four 16-bit lanes,
  // summed after a run of at most 32 words (4 lanes * 32 * 510 < 2^16).
  constexpr std::uint64_t EVEN_BYTES = 0x00FF00FF00FF00FFull;
  constexpr std::uint64_t ADD_LANES = 0x0001000100010001ull;
  constexpr std::size_t WORDS_PER_RUN = 32;
  const std::size_t end = packet.size() >= 2 ? packet.size() - 2 : 0;
  std::size_t i = 1;
  unsigned sum = 0;
  while (i + 8 <= end) {
    std::uint64_t lanes = 0;
    for (std::size_t words = 0; words < WORDS_PER_RUN && i + 8 <= end; ++words, i += 8) {
      std::uint64_t word;
      std::memcpy(&word, packet.data() + i, sizeof word);
      lanes += (word & EVEN_BYTES) + ((word >> 8) & EVEN_BYTES);
    }
    // The four lanes together stay below 2^16: their sum is the top lane of
    // the product.
    sum += static_cast<unsigned>((lanes * ADD_LANES) >> 48);
  }
  for (; i < end; ++i) sum += packet[i];
  return static_cast<std::uint8_t>(sum);
}

bool ChecksumsAgree(const TrimbleStats& checked) {
  constexpr long CHANCE_DIVISOR = 16;
  const long framed = checked.packets + checked.badChecksum;
  return framed == 0 || checked.packets * CHANCE_DIVISOR >= framed;
}

TrimbleDecoder::TrimbleDecoder(core::CStation& station, core::FileRun& run, EpochSink sink,
                               TrimbleChecksums checksums)
    : m_station(station),
      m_run(run),
      m_sink(std::move(sink)),
      m_record(std::make_unique<core::Obs_Data>()),
      m_checksums(checksums) {}

TrimbleDecoder::~TrimbleDecoder() = default;

std::size_t TrimbleDecoder::Decode(std::span<const std::uint8_t> bytes, bool final) {
  const std::uint8_t* data = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t pos = 0;
  // Every pass either consumes a packet or moves at least one byte on.
  while (pos < n) {
    if (m_check.CancelRequested(m_run)) {
      m_stopped = true;
      return pos;
    }
    const void* hit = std::memchr(data + pos, TRIMBLE_STX, n - pos);
    if (hit == nullptr) return n;
    const std::size_t start =
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
    const std::size_t avail = n - start;
    // After a failed packet the search resumes at the byte after its STX, so
    // a packet that starts inside a damaged one is still found.
    if (avail < DATA_OFFSET) {
      if (!final) return start;
      ++m_stats.truncated;
      pos = start + 1;
      continue;
    }
    const std::size_t length = data[start + LENGTH_OFFSET];
    if (length > TRIMBLE_MAX_DATA_BYTES) {
      ++m_stats.badLength;
      pos = start + 1;
      continue;
    }
    const std::size_t frame = length + TRIMBLE_FRAME_OVERHEAD;
    if (avail < frame) {
      if (!final) return start;
      ++m_stats.truncated;
      pos = start + 1;
      continue;
    }
    if (data[start + frame - 1] != TRIMBLE_ETX) {
      ++m_stats.badEnd;
      pos = start + 1;
      continue;
    }
    // A damaged packet is dropped like a NovAtel frame with a bad CRC: the
    // search goes on at the byte after its STX.
    if ((m_checksums == TrimbleChecksums::kVerify || m_countLimit >= 0) &&
        TrimbleChecksum(bytes.subspan(start, frame)) != data[start + frame - 2]) {
      ++m_stats.badChecksum;
      pos = start + 1;
    } else {
      ++m_stats.packets;
      if (m_countLimit < 0) {
        HandlePacket(data[start + TYPE_OFFSET], bytes.subspan(start + DATA_OFFSET, length));
      }
      pos = start + frame;
    }
    if (m_countLimit >= 0 && m_stats.packets + m_stats.badChecksum >= m_countLimit) {
      m_stopped = true;
    }
    if (m_stopped) return pos;
  }
  return pos;
}

void TrimbleDecoder::HandlePacket(std::uint8_t type, std::span<const std::uint8_t> data) {
  const PacketHandler* handler = FindTrimbleHandler(type);
  if (handler == nullptr || data.size() < handler->minLength) return;
  PacketContext ctx{m_station, m_sink, *m_record, m_pages};
  handler->handle(ctx, core::ByteCursor(data));
  if (ctx.stop) m_stopped = true;
}

}  // namespace morvex::decoders
