/*
 * Builds Trimble packets. BeWriter lays out big-endian fields, the ephemeris methods turn eph_t
 * and geph_t into RETSVDATA data, and the record functions build observation records that AddPages
 * cuts into RAWDATA pages. Each packet goes through AddPacket, which writes STX, status 0, type,
 * length, data, a checksum placeholder and ETX, records the STX offset, and then has SetChecksum
 * fill the placeholder. Tests can call SetChecksum again after altering a packet on purpose.
 */
#include "tests/support/trimble_stream_builder.h"

#include <bit>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "gnss/time.h"

namespace morvex::testing {

namespace {

constexpr double PI = 3.141592653589793;
// Primary pseudoranges at or above this are sent minus it, with F2 bit 1 set.
constexpr double PSEUDORANGE_EXTENSION_M = 33554431.0;
constexpr std::uint8_t RECORD_GPS = 0;
constexpr std::uint8_t RECORD_GPS_FLAGS = 3;
constexpr std::uint8_t RECORD_MULTI_SYSTEM = 6;

std::int64_t Round(double v) { return std::llround(v); }

// Seconds of the GPS week, with the week returned through the pointer when one is given.
double SowOf(core::GnssTime t, int* week = nullptr) { return gnss::TimeToGpsWeek(t, week); }

// The Keplerian layout shared by GPS and BeiDou: times as given (seconds).
std::vector<std::uint8_t> KeplerData(std::uint8_t subtype, int prn, int week, double tow,
                                     double toc, double toe, const core::eph_t& e) {
  // Angles, their rates and the cuc, cus, cic, cis terms are divided by PI. The trailing flags
  // word holds the L2 P flag at bit 0, 6 bits of health at bits 4-9 and bit 10 when fit is
  // nonzero, so health 1 with fit 0 gives 0x10.
  BeWriter w;
  w.U8(subtype).U8(static_cast<std::uint8_t>(prn));
  w.U16(static_cast<std::uint16_t>(week)).U16(static_cast<std::uint16_t>(e.iodc));
  w.U8(0).U8(static_cast<std::uint8_t>(e.iode));
  // Times are rounded and go out as 32-bit two's complement, so a negative seconds value still
  // fits the field.
  w.U32(static_cast<std::uint32_t>(static_cast<std::int32_t>(Round(tow))));
  w.U32(static_cast<std::uint32_t>(static_cast<std::int32_t>(Round(toc))));
  w.U32(static_cast<std::uint32_t>(static_cast<std::int32_t>(Round(toe))));
  w.F64(e.tgd[0]).F64(e.af2).F64(e.af1).F64(e.af0).F64(e.crs);
  w.F64(e.delta_n / PI).F64(e.m0 / PI).F64(e.cuc / PI).F64(e.e).F64(e.cus / PI);
  w.F64(e.sqrt_a).F64(e.cic / PI).F64(e.omega0 / PI).F64(e.cis / PI).F64(e.i0 / PI);
  w.F64(e.crc).F64(e.omega / PI).F64(e.omega_dot / PI).F64(e.idot / PI);
  std::uint32_t flags = static_cast<std::uint32_t>(e.l2p_flag) & 0x1u;
  flags |= (static_cast<std::uint32_t>(e.health) & 0x3Fu) << 4;
  if (e.fit != 0.0) flags |= 0x400u;
  w.U32(flags);
  return w.Data();
}

}  // namespace

// Writers emit the most significant byte first, so U16(0x1234) gives 12 34.
BeWriter& BeWriter::U8(std::uint8_t v) {
  m_bytes.push_back(v);
  return *this;
}
BeWriter& BeWriter::U16(std::uint16_t v) {
  for (int i = 1; i >= 0; --i) m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}
BeWriter& BeWriter::U24(std::uint32_t v) {
  for (int i = 2; i >= 0; --i) m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}
BeWriter& BeWriter::U32(std::uint32_t v) {
  for (int i = 3; i >= 0; --i) m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}
// Sends the low 48 bits of the two's complement value, so -1 becomes six FF bytes.
BeWriter& BeWriter::I48(std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  for (int i = 5; i >= 0; --i) m_bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  return *this;
}
BeWriter& BeWriter::F32(float v) { return U32(std::bit_cast<std::uint32_t>(v)); }
BeWriter& BeWriter::F64(double v) {
  const auto u = std::bit_cast<std::uint64_t>(v);
  for (int i = 7; i >= 0; --i) m_bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  return *this;
}
BeWriter& BeWriter::Zeros(std::size_t n) {
  m_bytes.insert(m_bytes.end(), n, 0);
  return *this;
}
BeWriter& BeWriter::Bytes(std::span<const std::uint8_t> bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

TrimbleStreamBuilder& TrimbleStreamBuilder::AddPacket(std::uint8_t type,
                                                      std::span<const std::uint8_t> data) {
  // The throw comes before any byte is written, so the stream and offsets are unchanged. Each
  // packet is its data plus 6 bytes.
  if (data.size() > 248) throw std::invalid_argument("a Trimble packet holds at most 248 bytes");
  m_packets.push_back(m_bytes.size());
  const std::uint8_t status = 0;
  m_bytes.push_back(0x02);
  m_bytes.push_back(status);
  m_bytes.push_back(type);
  m_bytes.push_back(static_cast<std::uint8_t>(data.size()));
  m_bytes.insert(m_bytes.end(), data.begin(), data.end());
  m_bytes.push_back(0);
  m_bytes.push_back(0x03);
  SetChecksum(m_packets.size() - 1);
  return *this;
}

void TrimbleStreamBuilder::SetChecksum(std::size_t index) {
  // Status, type, length and data bytes summed modulo 256.
  const std::size_t start = m_packets.at(index);
  // Reads the length byte from the stream, so if a test changes that byte, the checksum goes to
  // the position it implies. An empty packet of type 0x55 gets the checksum 0x55.
  const std::size_t length = m_bytes.at(start + 3);
  unsigned sum = 0;
  for (std::size_t i = start + 1; i < start + 4 + length; ++i) sum += m_bytes.at(i);
  m_bytes.at(start + 4 + length) = static_cast<std::uint8_t>(sum);
}

TrimbleStreamBuilder& TrimbleStreamBuilder::AddBytes(std::span<const std::uint8_t> bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

TrimbleStreamBuilder& TrimbleStreamBuilder::AddGpsEphemeris(int prn, const core::eph_t& eph,
                                                            int week_field) {
  // The week sent is the transmission's; toe and toc may lie in the week
  // before or after it.
  int week = 0;
  // The chosen week goes in the week field, while toc and toe are sent as seconds of their own
  // weeks, whatever week is sent.
  const double tow = SowOf(eph.t_trans, &week);
  return AddPacket(TRIMBLE_PACKET_RETSVDATA, KeplerData(1, prn, week_field >= 0 ? week_field : week,
                                                        tow, SowOf(eph.toc), SowOf(eph.toe), eph));
}

// Same layout as GPS with subtype 21, always sending t_trans's week.
TrimbleStreamBuilder& TrimbleStreamBuilder::AddBeidouEphemeris(int prn, const core::eph_t& eph) {
  int week = 0;
  const double tow = SowOf(eph.t_trans, &week);
  return AddPacket(TRIMBLE_PACKET_RETSVDATA,
                   KeplerData(21, prn, week, tow, SowOf(eph.toc), SowOf(eph.toe), eph));
}

// Subtype 9 sends slot sat - 32, toe's week and seconds, and tof's second of day rounded. A
// negative channel k goes as 256 + k, so -7 becomes 249. Position, velocity and acceleration are
// interleaved per axis, and 125 bytes of fields are padded to 139.
TrimbleStreamBuilder& TrimbleStreamBuilder::AddGlonassEphemeris(const core::geph_t& g,
                                                                int channel_byte) {
  int week = 0;
  const double toe = SowOf(g.toe, &week);
  const double frame = std::fmod(SowOf(g.tof), 86400.0);
  BeWriter w;
  w.U8(9).U8(static_cast<std::uint8_t>(g.sat - 32)).U16(static_cast<std::uint16_t>(week));
  w.U32(static_cast<std::uint32_t>(Round(toe))).Zeros(8);
  w.U8(static_cast<std::uint8_t>(g.iode)).Zeros(2);
  w.U32(static_cast<std::uint32_t>(Round(frame))).U8(static_cast<std::uint8_t>(g.age)).U8(0);
  w.U8(static_cast<std::uint8_t>(channel_byte >= 0 ? channel_byte : (g.freq_channel & 0xFF)));
  w.U8(static_cast<std::uint8_t>(g.health)).Zeros(2);
  for (int axis = 0; axis < 3; ++axis) w.F64(g.pos[axis]).F64(g.vel[axis]).F64(g.acc[axis]);
  w.F64(0.0).F64(g.tau_n).F64(g.gamma_n);
  w.Zeros(139 - w.Size());
  return AddPacket(TRIMBLE_PACKET_RETSVDATA, w.Data());
}

// Time goes in milliseconds as a double, then a zero double and the satellite count. Each
// satellite takes 6 header bytes, a 21-byte L1 block and a 13-byte L2 block when present, then 3
// zero bytes. SNR is sent in quarters, so 45 dB-Hz becomes 180 and only values up to 63.75 fit the
// byte.
std::vector<std::uint8_t> TrimbleGpsRecordBytes(double tow_s,
                                                std::span<const TrimbleGpsSatellite> sats) {
  BeWriter w;
  w.F64(tow_s * 1000.0).F64(0.0).U8(static_cast<std::uint8_t>(sats.size()));
  for (const TrimbleGpsSatellite& s : sats) {
    std::uint8_t flags1 = 0, flags2 = 0;
    if (s.has_l1) flags1 |= 0x40;
    if (s.has_l2) flags1 |= 0x01;
    if (s.l1_p_code) flags2 |= 0x01;
    if (s.l2_p_code) flags2 |= 0x02;
    w.U8(static_cast<std::uint8_t>(s.prn)).U8(flags1).U8(flags2).Zeros(3);
    if (s.has_l1) {
      w.U8(static_cast<std::uint8_t>(Round(s.l1_snr_dbhz * 4.0)));
      w.F64(s.l1_psr_m).F64(s.l1_phase_cycles).F32(s.l1_doppler_hz);
    }
    if (s.has_l2) {
      w.U8(static_cast<std::uint8_t>(Round(s.l2_snr_dbhz * 4.0)));
      w.F64(s.l2_phase_cycles).F32(s.l2_range_m);
    }
    w.Zeros(3);
  }
  return w.Data();
}

// Header fields: the byte 12, week, milliseconds, 3 zeros, satellite count and flags (0x20 when an
// extension follows). The extension's first byte is its own length. Each satellite starts with an
// 8-byte header whose first byte is 8.
std::vector<std::uint8_t> TrimbleMultiSystemRecordBytes(int week, double tow_s,
                                                        std::span<const TrimbleSatellite> sats,
                                                        std::size_t extension_bytes) {
  BeWriter w;
  const std::uint8_t flags = extension_bytes > 0 ? 0x20 : 0x00;
  w.U8(12).U16(static_cast<std::uint16_t>(week));
  w.U32(static_cast<std::uint32_t>(Round(tow_s * 1000.0))).Zeros(3);
  w.U8(static_cast<std::uint8_t>(sats.size())).U8(flags);
  if (extension_bytes > 0) {
    w.U8(static_cast<std::uint8_t>(extension_bytes)).Zeros(extension_bytes - 1);
  }
  for (const TrimbleSatellite& s : sats) {
    w.U8(8).U8(static_cast<std::uint8_t>(s.prn)).U8(static_cast<std::uint8_t>(s.system)).U8(0);
    w.U8(static_cast<std::uint8_t>(s.measurements.size())).Zeros(3);
    // If a satellite has several primaries, the last one wins. Without any, secondaries are
    // offsets from 0.
    double primary_psr = 0;
    for (const TrimbleMeasurement& m : s.measurements) {
      if (m.primary) primary_psr = m.psr_m;
    }
    for (const TrimbleMeasurement& m : s.measurements) {
      // A 40,000,000 m primary is extended and sent as 40,000,000 - 33,554,431 = 6,445,569 m.
      const bool extended = m.primary && m.psr_m >= PSEUDORANGE_EXTENSION_M;
      const bool has_f2 = extended || m.extra_flag_byte;
      std::uint8_t f1 = 0, f2 = 0;
      if (has_f2) f1 |= 0x80;
      if (m.has_doppler) f1 |= 0x04;
      if (extended) f2 |= 0x02;
      if (m.extra_flag_byte) f2 |= 0x80;
      BeWriter b;
      b.U8(static_cast<std::uint8_t>(m.signal)).U8(static_cast<std::uint8_t>(m.code_id));
      b.U16(static_cast<std::uint16_t>(Round(m.snr_dbhz * 10.0)));
      if (m.primary) {
        // SBAS and QZSS ranges are sent in 1/64 m, the others in 1/128 m.
        const double scale = s.system == 1 || s.system == 4 ? 64.0 : 128.0;
        const double psr = extended ? m.psr_m - PSEUDORANGE_EXTENSION_M : m.psr_m;
        b.U32(static_cast<std::uint32_t>(Round(psr * scale)));
        b.I48(Round(m.phase_cycles * 32768.0)).U8(0);
      } else {
        // A 1/256 m signed 16-bit offset covers about ±128 m, and larger offsets wrap.
        b.U16(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(Round((m.psr_m - primary_psr) * 256.0))));
        b.I48(Round(m.phase_cycles * 32768.0)).U8(0);
      }
      b.U8(f1);
      if (has_f2) b.U8(f2);
      if (m.extra_flag_byte) b.U8(0);
      // 24 bits of 1/256 Hz, so -1 Hz is sent as 0xFFFF00.
      if (m.has_doppler) b.U24(static_cast<std::uint32_t>(Round(m.doppler_hz * 256.0)));
      // The length byte counts itself. A primary without F2 or Doppler takes 16 bytes and gets
      // length 17.
      w.U8(static_cast<std::uint8_t>(b.Size() + 1)).Bytes(b.Data());
    }
  }
  return w.Data();
}

TrimbleStreamBuilder& TrimbleStreamBuilder::AddRawDataPage(std::uint8_t record_type, int page,
                                                           int pages, std::uint8_t reply,
                                                           std::uint8_t flags,
                                                           std::span<const std::uint8_t> bytes) {
  BeWriter w;
  // Page number in the high nibble and page count in the low one, so page 2 of 3 is 0x23. Four
  // bytes of page header plus 244 default bytes fill the 248-byte limit.
  w.U8(record_type).U8(static_cast<std::uint8_t>((page << 4) | (pages & 0x0F)));
  w.U8(reply).U8(flags).Bytes(bytes);
  return AddPacket(TRIMBLE_PACKET_RAWDATA, w.Data());
}

TrimbleStreamBuilder& TrimbleStreamBuilder::AddPages(std::uint8_t record_type, std::uint8_t flags,
                                                     std::span<const std::uint8_t> record,
                                                     std::uint8_t reply, std::size_t page_bytes) {
  // Rounds up, so 500 bytes at 244 per page give pages of 244, 244 and 12. An empty record adds no
  // page.
  const std::size_t pages = (record.size() + page_bytes - 1) / page_bytes;
  if (pages > 15) throw std::invalid_argument("a record spans at most 15 pages");
  for (std::size_t i = 0; i < pages; ++i) {
    const std::size_t from = i * page_bytes;
    const std::size_t n = std::min(page_bytes, record.size() - from);
    AddRawDataPage(record_type, static_cast<int>(i + 1), static_cast<int>(pages), reply, flags,
                   record.subspan(from, n));
  }
  return *this;
}

TrimbleStreamBuilder& TrimbleStreamBuilder::AddGpsRecord(double tow_s,
                                                         std::span<const TrimbleGpsSatellite> sats,
                                                         std::uint8_t reply,
                                                         std::size_t page_bytes) {
  const std::vector<std::uint8_t> record = TrimbleGpsRecordBytes(tow_s, sats);
  // Type 0 records go out with flags 3, and multi-system records below with flags 0.
  return AddPages(RECORD_GPS, RECORD_GPS_FLAGS, record, reply, page_bytes);
}

TrimbleStreamBuilder& TrimbleStreamBuilder::AddMultiSystemRecord(
    int week, double tow_s, std::span<const TrimbleSatellite> sats, std::uint8_t reply,
    std::size_t page_bytes, std::size_t extension_bytes) {
  const std::vector<std::uint8_t> record =
      TrimbleMultiSystemRecordBytes(week, tow_s, sats, extension_bytes);
  return AddPages(RECORD_MULTI_SYSTEM, 0, record, reply, page_bytes);
}

// Returns false if opening, writing or flushing failed.
bool TrimbleStreamBuilder::WriteFile(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(m_bytes.data()),
            static_cast<std::streamsize>(m_bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace morvex::testing
