/*
 * Builds NovAtel binary logs byte by byte. LeWriter lays out little-endian bodies, and each Add*
 * method turns observations or ephemerides into a body and passes it to AddLog. AddLog prepends
 * the 28-byte header, appends a CRC-32 over header plus body, and records where the frame starts.
 * At sets the week and millisecond time stamped into every header written after it, and m_sequence
 * goes up by one per log. SetLengthField and IncrementByte change bytes after framing without
 * recomputing the CRC, so tests can feed damaged frames.
 */
#include "tests/support/novatel_stream_builder.h"

#include <bit>
#include <cmath>
#include <fstream>

#include "decoders/common/crc32.h"
#include "gnss/time.h"
#include "tests/support/gps_subframe_builder.h"

namespace morvex::testing {

namespace {

// Written as the time status byte of every log header.
constexpr std::uint8_t TIME_STATUS_FINESTEERING = 180;

// Maps core::SYS_* to the system code that NovatelTrackingStatus shifts to bit 16, so SYS_GALILEO
// gives 3, which becomes 0x30000. Any system not listed gets 7.
int SystemField(int system) {
  switch (system) {
    case core::SYS_GPS:
      return 0;
    case core::SYS_GLONASS:
      return 1;
    case core::SYS_SBAS:
      return 2;
    case core::SYS_GALILEO:
      return 3;
    case core::SYS_BEIDOU:
      return 4;
    case core::SYS_QZSS:
      return 5;
    default:
      return 7;
  }
}

// GLONASS slots are logged offset by 37 (slot 1 as 38), the same offset AddGloEphemeris applies to
// sat - 32; other systems keep their own number.
int LoggedPrn(const NovatelObservation& obs) {
  return obs.system == core::SYS_GLONASS ? obs.prn + 37 : obs.prn;
}

}  // namespace

// Puts tracking state 4 in the low bits, the phase-lock, parity and code-lock flags at bits 10-12,
// the system code at bit 16 and the low 5 bits of the signal type at bit 21. For example, GPS L1
// C/A with all three flags set gives 4 | 0x400 | 0x800 | 0x1000 = 0x1C04.
std::uint32_t NovatelTrackingStatus(const NovatelObservation& obs) {
  std::uint32_t s = 4;  // tracking state: phase lock loop
  if (obs.phase_locked) s |= 1u << 10;
  if (obs.parity_known) s |= 1u << 11;
  if (obs.code_locked) s |= 1u << 12;
  s |= static_cast<std::uint32_t>(SystemField(obs.system)) << 16;
  s |= static_cast<std::uint32_t>(obs.signal & 0x1F) << 21;
  return s;
}

// Every writer appends least significant byte first, so U16(0x1234) appends 34 12.
LeWriter& LeWriter::U8(std::uint8_t v) {
  m_bytes.push_back(v);
  return *this;
}
LeWriter& LeWriter::U16(std::uint16_t v) {
  for (int i = 0; i < 2; ++i) m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}
LeWriter& LeWriter::U32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}
LeWriter& LeWriter::U64(std::uint64_t v) {
  for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}
// Floats go out as their IEEE bit patterns through the same little-endian integer writers.
LeWriter& LeWriter::F32(float v) { return U32(std::bit_cast<std::uint32_t>(v)); }
LeWriter& LeWriter::F64(double v) { return U64(std::bit_cast<std::uint64_t>(v)); }
LeWriter& LeWriter::Zeros(std::size_t n) {
  m_bytes.insert(m_bytes.end(), n, 0);
  return *this;
}

// Rounds to whole milliseconds, so 345600.0004 s gives 345600000. Logs added before any call to At
// carry week 0 and 0 ms.
NovatelStreamBuilder& NovatelStreamBuilder::At(int week, double tow_s) {
  m_week = week;
  m_ms = static_cast<std::int32_t>(std::llround(tow_s * 1000.0));
  return *this;
}

// Header fields in order: sync AA 44 12, header length 28, id, message type, 0x20, body length,
// sequence, a zero byte, time status, week, ms, then 4 + 2 zero bytes and the constant 9570, which
// totals 28 bytes. The length is cast to 16 bits, and the sequence wraps after 65535.
NovatelStreamBuilder& NovatelStreamBuilder::AddLog(std::uint16_t id,
                                                   std::span<const std::uint8_t> body,
                                                   std::uint8_t message_type) {
  LeWriter h;
  h.U8(0xAA).U8(0x44).U8(0x12).U8(28);
  h.U16(id).U8(message_type).U8(0x20);
  h.U16(static_cast<std::uint16_t>(body.size())).U16(m_sequence++);
  h.U8(0).U8(TIME_STATUS_FINESTEERING);
  h.U16(static_cast<std::uint16_t>(m_week)).U32(static_cast<std::uint32_t>(m_ms));
  h.U32(0).U16(0).U16(9570);
  // The offset is taken before inserting, so it points at the first sync byte. The CRC then covers
  // header and body but not itself.
  m_frames.push_back(m_bytes.size());
  const std::size_t start = m_bytes.size();
  m_bytes.insert(m_bytes.end(), h.Bytes().begin(), h.Bytes().end());
  m_bytes.insert(m_bytes.end(), body.begin(), body.end());
  const std::uint32_t crc = decoders::NovatelCrc32(
      std::span<const std::uint8_t>(m_bytes).subspan(start, m_bytes.size() - start));
  LeWriter c;
  c.U32(crc);
  m_bytes.insert(m_bytes.end(), c.Bytes().begin(), c.Bytes().end());
  return *this;
}

NovatelStreamBuilder& NovatelStreamBuilder::AddBytes(std::span<const std::uint8_t> bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

// RANGE body: a 32-bit count, then 44 bytes per observation with the PRN, k + 7 for GLONASS (0
// otherwise), the pseudorange with a fixed 0.05 deviation, the ADR with 0.01, then Doppler, C/N0,
// lock time and status.
NovatelStreamBuilder& NovatelStreamBuilder::AddRange(std::span<const NovatelObservation> obs) {
  LeWriter b;
  b.U32(static_cast<std::uint32_t>(obs.size()));
  for (const NovatelObservation& o : obs) {
    b.U16(static_cast<std::uint16_t>(LoggedPrn(o)));
    b.U16(static_cast<std::uint16_t>(o.system == core::SYS_GLONASS ? o.glonass_channel + 7 : 0));
    b.F64(o.psr_m).F32(0.05f).F64(o.adr_cycles).F32(0.01f);
    b.F32(o.doppler_hz).F32(o.cn0_dbhz).F32(o.lock_time_s);
    b.U32(NovatelTrackingStatus(o));
  }
  return AddLog(NOVATEL_RANGE, b.Bytes());
}

// Each observation becomes 24 bytes as three 64-bit words. Word 0 holds the status, 28 bits of
// Doppler in 1/256 Hz at bit 32, and the low 4 bits of the 36-bit pseudorange (1/128 m) at bit 60.
// Word 1 holds the remaining 32 pseudorange bits and then the ADR.
NovatelStreamBuilder& NovatelStreamBuilder::AddRangeCmp(std::span<const NovatelObservation> obs) {
  LeWriter b;
  b.U32(static_cast<std::uint32_t>(obs.size()));
  for (const NovatelObservation& o : obs) {
    // A negative value is cast to two's complement before masking, so -1 Hz becomes -256, which is
    // 0xFFFFF00.
    const auto doppler =
        static_cast<std::uint64_t>(std::llround(o.doppler_hz * 256.0)) & 0xFFFFFFFu;
    const auto psr = static_cast<std::uint64_t>(std::llround(o.psr_m * 128.0)) & 0xFFFFFFFFFull;
    // The ADR field keeps 32 bits of 1/256 cycle: it wraps, as on the receiver.
    const auto adr = static_cast<std::uint64_t>(std::llround(o.adr_cycles * 256.0)) & 0xFFFFFFFFu;
    // C/N0 is sent minus 20 and clamped to 0..31, so 45 dB-Hz becomes 25, anything under 20 dB-Hz
    // becomes 0 and anything over 51 dB-Hz becomes 31.
    long cn0 = std::lround(o.cn0_dbhz) - 20;
    cn0 = cn0 < 0 ? 0 : (cn0 > 31 ? 31 : cn0);
    // Lock time in 1/32 s within 21 bits, so 100 s becomes 3200.
    const auto lock = static_cast<std::uint64_t>(std::llround(o.lock_time_s * 32.0)) & 0x1FFFFFu;
    const std::uint64_t w0 = NovatelTrackingStatus(o) | doppler << 32 | (psr & 0xF) << 60;
    const std::uint64_t w1 = (psr >> 4) | adr << 32;
    // GLONASS channel k as k + 7 in bits 170-175 of the record.
    const std::uint64_t channel = o.system == core::SYS_GLONASS
                                      ? static_cast<std::uint64_t>(o.glonass_channel + 7) & 0x3Fu
                                      : 0;
    // The low byte is the fixed 0x11, then the PRN in bits 8-15, lock time in bits 16-36 and C/N0
    // in bits 37-41.
    const std::uint64_t w2 = 0x11u | static_cast<std::uint64_t>(LoggedPrn(o) & 0xFF) << 8 |
                             lock << 16 | static_cast<std::uint64_t>(cn0) << 37 | channel << 42;
    b.U64(w0).U64(w1).U64(w2);
  }
  return AddLog(NOVATEL_RANGECMP, b.Bytes());
}

// Writes the PRN, then the week and seconds of toe (seconds truncated by the cast), then the
// packed subframes 1, 2 and 3 from EncodeGpsSubframes in that order.
NovatelStreamBuilder& NovatelStreamBuilder::AddRawEphem(int prn, const core::eph_t& eph) {
  const GpsSubframeSet sf = EncodeGpsSubframes(eph);
  int week = 0;
  const double sow = gnss::TimeToGpsWeek(eph.toe, &week);
  LeWriter b;
  b.U32(static_cast<std::uint32_t>(prn)).U32(static_cast<std::uint32_t>(week));
  b.U32(static_cast<std::uint32_t>(sow));
  for (const PackedGpsSubframe* s : {&sf.sf1, &sf.sf2, &sf.sf3}) {
    for (std::uint8_t byte : *s) b.U8(byte);
  }
  return AddLog(NOVATEL_RAWEPHEM, b.Bytes());
}

// t_trans and toc are kept only as seconds of their week. A URA index of 15 or more is looked up
// as 14, and the accuracy is sent squared. IODE and week are each written twice.
NovatelStreamBuilder& NovatelStreamBuilder::AddGpsEphem(int prn, const core::eph_t& eph) {
  const double tow = gnss::TimeToGpsWeek(eph.t_trans);
  const double toc = gnss::TimeToGpsWeek(eph.toc);
  const double ura =
      core::UraTable[static_cast<std::size_t>(eph.ura_index < 15 ? eph.ura_index : 14)];
  LeWriter b;
  b.U32(static_cast<std::uint32_t>(prn)).F64(tow).U32(static_cast<std::uint32_t>(eph.health));
  b.U32(static_cast<std::uint32_t>(eph.iode)).U32(static_cast<std::uint32_t>(eph.iode));
  b.U32(static_cast<std::uint32_t>(eph.week)).U32(static_cast<std::uint32_t>(eph.week));
  b.F64(eph.toe_sow).F64(eph.a).F64(eph.delta_n).F64(eph.m0).F64(eph.e).F64(eph.omega);
  b.F64(eph.cuc).F64(eph.cus).F64(eph.crc).F64(eph.crs).F64(eph.cic).F64(eph.cis);
  b.F64(eph.i0).F64(eph.idot).F64(eph.omega0).F64(eph.omega_dot);
  b.U32(static_cast<std::uint32_t>(eph.iodc)).F64(toc).F64(eph.tgd[0]);
  b.F64(eph.af0).F64(eph.af1).F64(eph.af2).U32(0);
  b.F64(0.0).F64(ura * ura);
  return AddLog(NOVATEL_GPSEPHEM, b.Bytes());
}

// PRN is sat - 32 + 37 (sat 33 gives 38) and the channel is k + 7. tk is tof's second of day plus
// the offset, wrapped into one day. For example, tof_sow 172900 gives 100 + 10782 = 10882. The
// fields take 140 bytes, and 4 zero bytes pad the body to 144.
NovatelStreamBuilder& NovatelStreamBuilder::AddGloEphemeris(const core::geph_t& g,
                                                            std::uint32_t offset_s) {
  int week = 0;
  const double toe_sow = gnss::TimeToGpsWeek(g.toe, &week);
  const double tof_sow = gnss::TimeToGpsWeek(g.tof);
  const auto tk = static_cast<std::uint32_t>(
      std::fmod(std::fmod(tof_sow, 86400.0) + offset_s + 86400.0, 86400.0));
  LeWriter b;
  b.U16(static_cast<std::uint16_t>(g.sat - 32 + 37))
      .U16(static_cast<std::uint16_t>(g.freq_channel + 7));
  b.U8(1).U8(0).U16(static_cast<std::uint16_t>(week));
  b.U32(static_cast<std::uint32_t>(std::llround(toe_sow * 1000.0))).U32(offset_s);
  b.U16(0).U16(0).U32(static_cast<std::uint32_t>(g.iode)).U32(static_cast<std::uint32_t>(g.health));
  for (double v : g.pos) b.F64(v);
  for (double v : g.vel) b.F64(v);
  for (double v : g.acc) b.F64(v);
  b.F64(g.tau_n).F64(0.0).F64(g.gamma_n).U32(tk).U32(0).U32(0).U32(
      static_cast<std::uint32_t>(g.age));
  b.Zeros(144 - b.Size());
  return AddLog(NOVATEL_GLOEPHEMERIS, b.Bytes());
}

// Subtracting 1356 turns the GPS-numbered week into the BeiDou week. The URA is sent as looked up,
// not squared. toc fills both time fields, and id 1696 inserts tgd[1] after tgd[0].
NovatelStreamBuilder& NovatelStreamBuilder::AddBdsEphemeris(int prn, const core::eph_t& eph,
                                                            std::uint16_t id) {
  const double ura =
      core::UraTable[static_cast<std::size_t>(eph.ura_index < 15 ? eph.ura_index : 14)];
  const auto toc = static_cast<std::uint32_t>(eph.toc_sow);
  LeWriter b;
  b.U32(static_cast<std::uint32_t>(prn)).U32(static_cast<std::uint32_t>(eph.week - 1356));
  b.F64(ura).U32(static_cast<std::uint32_t>(eph.health)).F64(eph.tgd[0]);
  if (id == NOVATEL_BDSEPHEMERIS_1696) b.F64(eph.tgd[1]);
  b.U32(static_cast<std::uint32_t>(eph.iodc)).U32(toc).F64(eph.af0).F64(eph.af1).F64(eph.af2);
  b.U32(static_cast<std::uint32_t>(eph.iode)).U32(toc).F64(eph.sqrt_a).F64(eph.e).F64(eph.omega);
  b.F64(eph.delta_n).F64(eph.m0).F64(eph.omega0).F64(eph.omega_dot).F64(eph.i0).F64(eph.idot);
  b.F64(eph.cuc).F64(eph.cus).F64(eph.crc).F64(eph.crs).F64(eph.cic).F64(eph.cis);
  return AddLog(id, b.Bytes());
}

// The body length sits at bytes 8-9 of the frame header, little-endian. A frame index out of range
// makes at() throw.
void NovatelStreamBuilder::SetLengthField(std::size_t frame, std::uint16_t length) {
  const std::size_t at = m_frames.at(frame) + 8;
  m_bytes.at(at) = static_cast<std::uint8_t>(length);
  m_bytes.at(at + 1) = static_cast<std::uint8_t>(length >> 8);
}

// Returns false if opening, writing or flushing failed, because each failure leaves the stream in
// a failed state.
bool NovatelStreamBuilder::WriteFile(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(m_bytes.data()),
            static_cast<std::streamsize>(m_bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace morvex::testing
