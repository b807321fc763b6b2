// Writes Trimble BD950/970 data-collector streams from physical values:
// RETSVDATA ephemeris packets and RAWDATA observation records split into
// pages, every field big-endian, each packet framed with STX, status, type,
// length, checksum and ETX. Tests, benchmarks and fuzz seeds state their
// inputs as observations and ephemerides and let this class lay out bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "core/records.h"

namespace morvex::testing {

// A big-endian field writer for packet data.
class BeWriter {
 public:
  BeWriter& U8(std::uint8_t v);
  BeWriter& U16(std::uint16_t v);
  BeWriter& U24(std::uint32_t v);
  BeWriter& U32(std::uint32_t v);
  BeWriter& I48(std::int64_t v);
  BeWriter& F32(float v);
  BeWriter& F64(double v);
  BeWriter& Zeros(std::size_t n);
  BeWriter& Bytes(std::span<const std::uint8_t> bytes);
  const std::vector<std::uint8_t>& Data() const { return m_bytes; }
  std::size_t Size() const { return m_bytes.size(); }

 private:
  std::vector<std::uint8_t> m_bytes;
};

// One GPS satellite of a record type 0 (L1/L2) observation record.
struct TrimbleGpsSatellite {
  int prn = 0;
  bool has_l1 = true;
  bool l1_p_code = false;   // flags2 bit 0: "1P" instead of "1C"
  double l1_snr_dbhz = 45;  // sent in quarters of a dB-Hz
  double l1_psr_m = 0;
  double l1_phase_cycles = 0;
  float l1_doppler_hz = 0;
  bool has_l2 = true;
  bool l2_p_code = true;  // flags2 bit 1: "2P" instead of "2D"
  double l2_snr_dbhz = 38;
  double l2_phase_cycles = 0;
  // Sent as it stands: below 10000 m the decoder adds the L1 pseudorange.
  float l2_range_m = 0;
};

// One measurement block of a record type 6 (multi-system) record.
struct TrimbleMeasurement {
  bool primary = true;   // primary (slot 0) or secondary (slot 1) layout
  int signal = 0;        // signal byte: primary 0 (or 6), secondary 1 or 3
  int code_id = 0;       // see TrimblePrimaryCode / TrimbleSecondaryCode
  double snr_dbhz = 45;  // sent in tenths
  // Primary: the pseudorange; secondary: its own pseudorange, sent as the
  // offset from the satellite's primary one (within +-128 m).
  double psr_m = 0;
  double phase_cycles = 0;  // sent in 2^-15 cycles
  bool has_doppler = false;
  double doppler_hz = 0;         // sent unsigned in 1/256 Hz
  bool extra_flag_byte = false;  // F2 with bit 7 and one more byte before the Doppler
};

struct TrimbleSatellite {
  int prn = 0;
  int system = 0;  // system byte: 0 GPS, 1 SBAS, 2 GLONASS, 3 Galileo, 4 QZSS, 7 BeiDou
  std::vector<TrimbleMeasurement> measurements;
};

constexpr std::uint8_t TRIMBLE_PACKET_RETSVDATA = 0x55;
constexpr std::uint8_t TRIMBLE_PACKET_RAWDATA = 0x57;

class TrimbleStreamBuilder {
 public:
  // A packet with the given data (at most 248 bytes).
  TrimbleStreamBuilder& AddPacket(std::uint8_t type, std::span<const std::uint8_t> data);
  // Bytes outside any packet.
  TrimbleStreamBuilder& AddBytes(std::span<const std::uint8_t> bytes);

  // GPS ephemeris (subtype 1): toe, toc, t_trans and the orbit as decoded;
  // the week sent is that of t_trans unless `week_field` gives another (e.g.
  // a 10-bit one).
  TrimbleStreamBuilder& AddGpsEphemeris(int prn, const core::eph_t& eph, int week_field = -1);
  // BeiDou ephemeris (subtype 21): toe, toc and t_trans in GPS time, as the
  // receiver sends them (the broadcast BeiDou times plus 14 s, GPS week).
  TrimbleStreamBuilder& AddBeidouEphemeris(int prn, const core::eph_t& eph);
  // GLONASS ephemeris (subtype 9): sat 33..56, toe and tof in GPS time;
  // channel_byte overrides the channel byte sent (values above 100 are
  // negative channels).
  TrimbleStreamBuilder& AddGlonassEphemeris(const core::geph_t& geph, int channel_byte = -1);

  // Observation records as RAWDATA pages of at most `page_bytes` record bytes
  // each, all with reply number `reply`.
  // Record type 0 carries no week: the decoder takes it from the GPS ephemerides.
  TrimbleStreamBuilder& AddGpsRecord(double tow_s, std::span<const TrimbleGpsSatellite> sats,
                                     std::uint8_t reply, std::size_t page_bytes = 244);
  TrimbleStreamBuilder& AddMultiSystemRecord(int week, double tow_s,
                                             std::span<const TrimbleSatellite> sats,
                                             std::uint8_t reply, std::size_t page_bytes = 244,
                                             std::size_t extension_bytes = 0);
  // One RAWDATA page as sent: record type, page byte, reply, flags, bytes.
  TrimbleStreamBuilder& AddRawDataPage(std::uint8_t record_type, int page, int pages,
                                       std::uint8_t reply, std::uint8_t flags,
                                       std::span<const std::uint8_t> bytes);

  const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
  // Offset of each packet's STX, in order of adding.
  const std::vector<std::size_t>& PacketOffsets() const { return m_packets; }
  bool WriteFile(const std::filesystem::path& path) const;

  // Damage for robustness tests.
  void IncrementByte(std::size_t offset) { ++m_bytes.at(offset); }
  void SetByte(std::size_t offset, std::uint8_t value) { m_bytes.at(offset) = value; }
  // Sets the checksum of packet `index` (in order of adding) to agree with its
  // bytes again, after a test changed them on purpose.
  void SetChecksum(std::size_t index);

 private:
  TrimbleStreamBuilder& AddPages(std::uint8_t record_type, std::uint8_t flags,
                                 std::span<const std::uint8_t> record, std::uint8_t reply,
                                 std::size_t page_bytes);
  std::vector<std::uint8_t> m_bytes;
  std::vector<std::size_t> m_packets;
};

// Record bytes, for tests that page or damage them by hand.
std::vector<std::uint8_t> TrimbleGpsRecordBytes(double tow_s,
                                                std::span<const TrimbleGpsSatellite> sats);
std::vector<std::uint8_t> TrimbleMultiSystemRecordBytes(int week, double tow_s,
                                                        std::span<const TrimbleSatellite> sats,
                                                        std::size_t extension_bytes = 0);

}  // namespace morvex::testing
