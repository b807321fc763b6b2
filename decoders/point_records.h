// Stop-and-go site occupations embedded in the raw data: point records with
// sync 0x01 0x0B 0xF4 mark when the antenna was set up on a named point and
// when it left. They become RINEX event records in the observation file
// (rinex/site_events.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace morvex::core {
class CStation;
struct FileRun;
}  // namespace morvex::core

namespace morvex::decoders {

namespace detail {
class OccupationBuilder;
}

// Finds point records in the bytes of the input as they pass, so that the
// decoder's reading of the file serves the scan as well. Fed the whole input
// in order, in pieces of any size, it finds the same records as a scan of the
// whole file: each occupation is appended to m_pointList and counted in
// m_eventCount. Belongs to one conversion; with helper threads it runs on
// the read-ahead thread (the threading contract in core/station.h).
class PointRecordScanner {
 public:
  // The antenna height of the occupations before any height record is the
  // context's m_antennaHeight, taken here.
  explicit PointRecordScanner(core::CStation& station);
  ~PointRecordScanner();
  PointRecordScanner(const PointRecordScanner&) = delete;
  PointRecordScanner& operator=(const PointRecordScanner&) = delete;

  // The next bytes of the input.
  void Scan(std::span<const std::uint8_t> bytes);
  // The input has ended: the bytes held back (a frame that may have been
  // cut) are looked at, and an occupation without an end is appended.
  void Finish();

  // The longest frame: sync, length byte, payload of at most 150, checksum.
  static constexpr std::size_t MAX_FRAME_BYTES = 4 + 150 + 2;

 private:
  std::size_t ScanRegion(const std::uint8_t* data, std::size_t size, std::size_t pos,
                         std::size_t limit);

  std::unique_ptr<detail::OccupationBuilder> m_builder;
  // Bytes not yet decided: a frame may start among them and run on into the
  // next bytes. Fewer than MAX_FRAME_BYTES after each Scan.
  std::array<std::uint8_t, 2 * MAX_FRAME_BYTES> m_held{};
  std::size_t m_heldCount = 0;
  bool m_finished = false;
};

// Scans the open input (m_rawFile) from its start for point records, appends
// each occupation to m_pointList and counts it in m_eventCount. Conversions
// let the decoder's reading feed a PointRecordScanner instead.
void ScanSiteOccupations(core::CStation& station, core::FileRun& run);

}  // namespace morvex::decoders
