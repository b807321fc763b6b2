#include "decoders/point_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "core/byte_cursor.h"
#include "core/station.h"
#include "gnss/coordinates.h"
#include "gnss/time.h"

namespace morvex::decoders {

using core::CStation;
using core::PointInfo;

namespace {

constexpr std::uint8_t SYNC[3] = {0x01, 0x0B, 0xF4};
constexpr int MIN_PAYLOAD = 37;
constexpr int MAX_PAYLOAD = 150;
constexpr std::size_t MAX_FRAME = PointRecordScanner::MAX_FRAME_BYTES;
static_assert(MAX_FRAME == 4 + MAX_PAYLOAD + 2);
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

}  // namespace

namespace detail {

// Fields at fixed offsets of a payload, read through the bounded cursor; a
// field that would reach past the payload reads as absent (zero).
class PointPayload {
 public:
  explicit PointPayload(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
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

  void Record(const PointPayload& payload) {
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
  void Start(const PointPayload& payload) {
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

  void End(const PointPayload& payload) {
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

}  // namespace detail

namespace {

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

PointRecordScanner::PointRecordScanner(CStation& station) {
  // A container's antenna height that no event field could hold is ignored
  // like a missing one.
  const double height = station.m_antennaHeight;
  m_builder = std::make_unique<detail::OccupationBuilder>(
      station, FitsEventField(height) ? static_cast<float>(height) : 0.0f);
}

PointRecordScanner::~PointRecordScanner() = default;

// Decides the positions [pos, limit) of data[0, size): where a whole frame
// starts it is taken and the scan goes on behind it, elsewhere on the next
// byte (a frame may start there). Returns the first position not decided.
std::size_t PointRecordScanner::ScanRegion(const std::uint8_t* data, std::size_t size,
                                           std::size_t pos, std::size_t limit) {
  while (pos < limit) {
    const void* hit = std::memchr(data + pos, SYNC[0], limit - pos);
    if (hit == nullptr) return limit;
    pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
    const std::size_t frame = FrameAt(data + pos, size - pos);
    if (frame == 0) {
      ++pos;
      continue;
    }
    m_builder->Record(
        detail::PointPayload(std::span<const std::uint8_t>(data + pos + 4, data[pos + 3])));
    pos += frame;
  }
  return pos;
}

void PointRecordScanner::Scan(std::span<const std::uint8_t> bytes) {
  if (m_finished || bytes.empty()) return;
  // A position is decided once the longest frame would fit behind it.
  auto decidable = [](std::size_t size) { return size >= MAX_FRAME ? size - MAX_FRAME + 1 : 0; };
  std::size_t start = 0;
  if (m_heldCount > 0) {
    // The held bytes with enough of the new ones behind them to decide each.
    const std::size_t joined_from_new = std::min(bytes.size(), MAX_FRAME);
    std::memcpy(m_held.data() + m_heldCount, bytes.data(), joined_from_new);
    const std::size_t joined = m_heldCount + joined_from_new;
    const std::size_t pos =
        ScanRegion(m_held.data(), joined, 0, std::min(m_heldCount, decidable(joined)));
    if (pos < m_heldCount) {
      // Too few new bytes to decide the held ones: hold them all.
      std::memmove(m_held.data(), m_held.data() + pos, joined - pos);
      m_heldCount = joined - pos;
      return;
    }
    start = pos - m_heldCount;
    m_heldCount = 0;
  }
  const std::size_t pos =
      std::max(start, ScanRegion(bytes.data(), bytes.size(), start, decidable(bytes.size())));
  m_heldCount = bytes.size() - pos;
  std::memcpy(m_held.data(), bytes.data() + pos, m_heldCount);
}

void PointRecordScanner::Finish() {
  if (m_finished) return;
  m_finished = true;
  ScanRegion(m_held.data(), m_heldCount, 0, m_heldCount);
  m_heldCount = 0;
  m_builder->Finish();
}

void ScanSiteOccupations(CStation& station, core::FileRun& run) {
  std::FILE* file = station.m_rawFile.get();
  if (file == nullptr) return;
  std::rewind(file);
  PointRecordScanner scanner(station);
  std::vector<std::uint8_t> block(BLOCK_BYTES);
  for (;;) {
    if (core::CancelRequested(run)) return;
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    scanner.Scan(std::span<const std::uint8_t>(block.data(), got));
    if (got < block.size()) break;
  }
  scanner.Finish();
}

}  // namespace morvex::decoders
