#include "decoders/point_records.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "core/byte_cursor.h"
#include "core/station.h"
#include "gnss/time.h"

namespace morvex::decoders {

using core::CStation;
using core::PointInfo;

namespace {

constexpr std::uint8_t SYNC[3] = {0x01, 0x0B, 0xF4};
constexpr int MIN_PAYLOAD = 37;
constexpr int MAX_PAYLOAD = 150;
constexpr std::size_t MAX_FRAME = 4 + MAX_PAYLOAD + 2;
constexpr std::size_t BLOCK_BYTES = 1 << 20;

// The event records print positions and antenna heights in F14.4 fields,
// which hold -99999999.9999 to 999999999.9999. A point on the Earth and a
// real antenna height stay far inside; a record beyond this is damaged and is
// ignored like one whose values are not numbers, so an event never announces
// a record it cannot write.
constexpr double MAX_EVENT_VALUE_M = 99999999.0;

bool FitsEventField(double v) { return std::isfinite(v) && std::fabs(v) <= MAX_EVENT_VALUE_M; }

constexpr std::uint8_t TYPE_START = 6;
constexpr std::uint8_t TYPE_END = 7;
constexpr std::uint8_t TYPE_ANTENNA_HEIGHT = 12;

// Fields at fixed offsets of a payload, read through the bounded cursor; a
// field that would reach past the payload reads as absent (zero).
class Payload {
 public:
  explicit Payload(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
  bool Has(std::size_t offset, std::size_t width) const { return offset + width <= m_bytes.size(); }
  std::uint8_t U8(std::size_t offset) const {
    return Field<std::uint8_t>(offset, &core::ByteCursor::ReadU8);
  }
  std::int32_t I32(std::size_t offset) const {
    return Field<std::int32_t>(offset, &core::ByteCursor::ReadI32Le);
  }
  double F64(std::size_t offset) const {
    return Field<double>(offset, &core::ByteCursor::ReadF64Le);
  }
  float F32(std::size_t offset) const { return Field<float>(offset, &core::ByteCursor::ReadF32Le); }
  const std::uint8_t* Bytes(std::size_t offset) const { return m_bytes.data() + offset; }
  std::size_t Size() const { return m_bytes.size(); }

 private:
  template <typename T>
  T Field(std::size_t offset, bool (core::ByteCursor::*read)(T*)) const {
    T value{};
    core::ByteCursor cursor(m_bytes);
    if (cursor.Seek(offset)) (cursor.*read)(&value);
    return value;
  }

  std::span<const std::uint8_t> m_bytes;
};

class OccupationBuilder {
 public:
  OccupationBuilder(CStation& station, float antenna_height)
      : m_station(station), m_height(antenna_height) {}

  void Record(const Payload& payload) {
    switch (payload.U8(0)) {
      case TYPE_START:
        Start(payload);
        break;
      case TYPE_END:
        End(payload);
        break;
      case TYPE_ANTENNA_HEIGHT:
        if (payload.Has(38, 4) && std::isfinite(payload.F32(38)) &&
            std::fabs(payload.F32(38)) <= core::MAX_ANTENNA_OFFSET_M) {
          m_height = payload.F32(38);
        }
        break;
      default:
        break;  // other point records are of no use here
    }
  }

  void Finish() {
    if (m_open) Append();
  }

 private:
  void Start(const Payload& payload) {
    const double tow = payload.F64(5);
    const double lat = payload.F64(13), lon = payload.F64(21), height = payload.F64(29);
    // A start whose time or position is not a finite number would print
    // garbage into the RINEX header lines; such a record is damaged.
    if (!std::isfinite(tow) || !std::isfinite(lat) || !std::isfinite(lon) ||
        !std::isfinite(height) || std::fabs(tow) > 1e9 ||
        std::fabs(height) > core::MAX_POSITION_M) {
      return;
    }
    double ecef[3];
    gnss::GeodeticDegreesToEcef(lat, lon, height, ecef);
    if (!FitsEventField(ecef[0]) || !FitsEventField(ecef[1]) || !FitsEventField(ecef[2])) return;
    std::memset(m_point.name, 0, sizeof m_point.name);
    std::size_t n = payload.U8(37);
    if (n > sizeof m_point.name) n = sizeof m_point.name;
    if (payload.Size() < 38) n = 0;
    if (n > payload.Size() - 38) n = payload.Size() - 38;
    std::memcpy(m_point.name, payload.Bytes(38), n);
    m_point.startWeek = payload.I32(1);
    m_point.startTow = tow;
    m_point.startTime = gnss::GpsWeekToTime(m_point.startWeek, tow);
    m_point.geodetic[0] = lat;
    m_point.geodetic[1] = lon;
    m_point.geodetic[2] = height;
    std::memcpy(m_point.ecef, ecef, sizeof ecef);
    m_point.antHeight = m_height;
    m_point.hasEnd = 0;
    m_open = true;
  }

  void End(const Payload& payload) {
    const double tow = payload.F64(5);
    if (!std::isfinite(tow) || std::fabs(tow) > 1e9) return;
    m_point.endWeek = payload.I32(1);
    m_point.endTow = tow;
    m_point.endTime = gnss::GpsWeekToTime(m_point.endWeek, tow);
    m_point.endValue = payload.I32(37);
    m_point.hasEnd = 1;
    Append();
  }

  void Append() {
    m_station.m_pointList.push_back(m_point);
    ++m_station.m_eventCount;
    m_open = false;
  }

  CStation& m_station;
  float m_height;
  PointInfo m_point;
  bool m_open = false;
};

// Checks a frame at the start of `bytes` (at least MAX_FRAME bytes unless the
// input ends sooner). Returns the frame length, or 0 when there is none.
std::size_t FrameAt(const std::uint8_t* bytes, std::size_t available) {
  if (available < 4 || bytes[0] != SYNC[0] || bytes[1] != SYNC[1] || bytes[2] != SYNC[2]) {
    return 0;
  }
  const std::size_t length = bytes[3];
  if (length < MIN_PAYLOAD || length > MAX_PAYLOAD) return 0;
  const std::size_t frame = 4 + length + 2;
  if (available < frame) return 0;
  unsigned sum = 0;
  for (std::size_t i = 0; i < 4 + length; ++i) sum += bytes[i];
  const unsigned stored = bytes[4 + length] | (static_cast<unsigned>(bytes[5 + length]) << 8);
  return (sum & 0xFFFF) == stored ? frame : 0;
}

}  // namespace

void ScanSiteOccupations(CStation& station) {
  std::FILE* file = station.m_rawFile.get();
  if (file == nullptr) return;
  std::rewind(file);
  // A container's antenna height that no event field could hold is ignored
  // like a missing one.
  const double height = station.m_antennaHeight;
  OccupationBuilder builder(station, FitsEventField(height) ? static_cast<float>(height) : 0.0f);

  // A sliding window over the file: frames may cross block boundaries, so the
  // last MAX_FRAME - 1 bytes of a block are kept for the next one.
  std::vector<std::uint8_t> window;
  window.reserve(BLOCK_BYTES + MAX_FRAME);
  std::vector<std::uint8_t> block(BLOCK_BYTES);
  bool at_end = false;
  while (!at_end) {
    if (core::CancelRequested(station)) return;
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    at_end = got < block.size();
    window.insert(window.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    std::size_t pos = 0;
    // Without the end of the input, stop where a frame could still be cut.
    const std::size_t limit =
        at_end ? window.size() : (window.size() >= MAX_FRAME ? window.size() - MAX_FRAME + 1 : 0);
    while (pos < limit) {
      const void* hit = std::memchr(window.data() + pos, SYNC[0], limit - pos);
      if (hit == nullptr) {
        pos = limit;
        break;
      }
      pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - window.data());
      const std::size_t frame = FrameAt(window.data() + pos, window.size() - pos);
      if (frame == 0) {
        // Not a frame here; a frame may still start at the very next byte.
        ++pos;
        continue;
      }
      builder.Record(
          Payload(std::span<const std::uint8_t>(window.data() + pos + 4, window[pos + 3])));
      pos += frame;
    }
    window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(pos));
  }
  builder.Finish();
}

}  // namespace morvex::decoders
