// RAWDATA (0x57): observation records split into pages. Record type 0 holds
// GPS L1/L2 observations, record type 6 observations of every system.
#include <array>
#include <cmath>
#include <cstring>

#include "core/station.h"
#include "decoders/trimble_decoder.h"
#include "decoders/trimble_packets.h"
#include "gnss/time.h"

namespace morvex::decoders {

namespace {

constexpr std::uint8_t RECORD_GPS = 0;
constexpr std::uint8_t RECORD_GPS_FLAGS = 3;
constexpr std::uint8_t RECORD_MULTI_SYSTEM = 6;
constexpr double MAX_TIME_OF_WEEK_S = 2.0 * gnss::SECONDS_PER_WEEK;
// An L2 range below this is an offset from the L1 pseudorange.
constexpr double L2_RANGE_IS_OFFSET_BELOW_M = 10000.0;
// The 32-bit pseudorange of multi-system records holds 2^25 m; a flag adds
// this much for satellites further away.
constexpr double PSEUDORANGE_EXTENSION_M = 33554431.0;
constexpr double PHASE_CYCLES_PER_UNIT = 1.0 / 32768.0;  // 2^-15
constexpr double DOPPLER_HZ_PER_UNIT = 1.0 / 256.0;
constexpr int MAX_SNR = 255;

// Header of a multi-system record.
constexpr int MIN_HEADER_BYTES = 12;
constexpr int MAX_HEADER_BYTES = 17;
constexpr std::uint8_t EXTENSION_FOLLOWS = 0x20;
constexpr int MIN_SATELLITE_HEADER_BYTES = 8;
constexpr int MAX_SATELLITE_HEADER_BYTES = 14;
constexpr int MIN_MEASUREMENT_BYTES = 15;
constexpr int MAX_MEASUREMENT_BYTES = 23;

double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

// Satellite number of a record type 0 PRN: GPS PRNs, the SBAS range above.
int GpsRecordSatellite(int prn) {
  return prn <= core::LastPrn(core::SYS_GPS) ? core::SatelliteNumber(prn, core::SYS_GPS)
                                             : core::SatelliteNumber(prn, core::SYS_SBAS);
}

int SystemCode(int system) {
  switch (system) {
    case 0:
      return core::SYS_GPS;
    case 1:
      return core::SYS_SBAS;
    case 2:
      return core::SYS_GLONASS;
    case 3:
      return core::SYS_GALILEO;
    case 4:
      return core::SYS_QZSS;
    case 7:
      return core::SYS_BEIDOU;
    default:
      return core::SYS_NONE;
  }
}

// A signal strength in dB-Hz rounded half up; 0 (unknown) when it does not
// fit the record's byte.
std::uint8_t SnrByte(double dbhz) {
  const double rounded = std::trunc(dbhz + 0.5);
  return rounded >= 0.0 && rounded <= MAX_SNR ? static_cast<std::uint8_t>(rounded) : 0;
}

void ClearEntry(core::Obs_Sat& entry) { std::memset(static_cast<void*>(&entry), 0, sizeof entry); }

void Emit(PacketContext& ctx, core::Obs_Data& record) {
  if (record.n <= 0) return;
  if (!ctx.sink(record)) {
    ctx.stop = true;
    return;
  }
  // The sink keeps the time of the latest epoch taken; the age rule of the
  // ephemerides measures from it.
  core::CStation& st = ctx.station;
  st.m_ephRefTow = gnss::TimeToGpsWeek(st.m_lastEpochTime);
}

// Record type 0: receive time (ms of week), a double not used, the satellite
// count, then per satellite PRN, two flag bytes, 3 bytes, an L1 part when
// flags1 bit 6 is set, an L2 part when bit 0 is set, and 3 bytes.
void DecodeGpsRecord(PacketContext& ctx, std::span<const std::uint8_t> bytes) {
  core::CStation& st = ctx.station;
  // The week comes from the GPS ephemerides; none has been seen yet.
  if (st.m_curEpoch.week == 0) return;
  core::ByteCursor c(bytes);
  double ms = 0;
  std::uint8_t count = 0;
  if (!c.ReadF64Be(&ms) || !c.Skip(8) || !c.ReadU8(&count)) return;
  const double tow = ms / 1000.0;
  if (!std::isfinite(tow) || std::fabs(tow) > MAX_TIME_OF_WEEK_S) return;
  // The record carries no week: it belongs to the week that puts it nearest
  // the last epoch. A time of week that went back by more than half a week
  // has passed the week's end; a record only a little earlier than the last
  // epoch is late, not next week's, and the time order of the sink leaves it
  // out (as it does one from just before a week's end that comes late).
  int week = FullGpsWeek(st.m_curEpoch.week);
  const core::GnssTime last = st.m_lastEpochTime;
  if (last.time != 0 || last.sec != 0.0) {
    const double ahead = gnss::TimeDiff(gnss::GpsWeekToTime(week, tow), last);
    if (ahead < -gnss::SECONDS_PER_WEEK / 2.0) {
      ++week;
    } else if (ahead > gnss::SECONDS_PER_WEEK / 2.0) {
      --week;
    }
  }
  FillEpochHeader(st.m_curEpoch, week, tow);

  core::Obs_Data& rec = ctx.record;
  rec.n = 0;
  rec.epoch = st.m_curEpoch;
  // A record that claims more satellites than an epoch holds keeps the first.
  const int kept = count < core::MAX_EPOCH_SATELLITES ? count : core::MAX_EPOCH_SATELLITES;
  for (int i = 0; i < kept; ++i) {
    std::uint8_t prn = 0, flags1 = 0, flags2 = 0;
    if (!c.ReadU8(&prn) || !c.ReadU8(&flags1) || !c.ReadU8(&flags2) || !c.Skip(3)) return;
    core::Obs_Sat& entry = rec.sat[i];
    ClearEntry(entry);
    entry.sat = static_cast<std::uint8_t>(GpsRecordSatellite(prn));
    if ((flags1 & 0x40u) != 0) {
      std::uint8_t snr = 0;
      double psr = 0, phase = 0;
      float doppler = 0;
      if (!c.ReadU8(&snr) || !c.ReadF64Be(&psr) || !c.ReadF64Be(&phase) || !c.ReadF32Be(&doppler)) {
        return;
      }
      entry.snr[0] = static_cast<std::uint8_t>(snr / 4);
      entry.p[0] = Finite(psr);
      entry.l[0] = Finite(phase);
      entry.d[0] = std::isfinite(doppler) ? doppler : 0.0f;
      entry.code[0] =
          static_cast<std::uint8_t>((flags2 & 0x01u) != 0 ? core::CODE_1P : core::CODE_1C);
    }
    if ((flags1 & 0x01u) != 0) {
      std::uint8_t snr = 0;
      double phase = 0;
      float range = 0;
      if (!c.ReadU8(&snr) || !c.ReadF64Be(&phase) || !c.ReadF32Be(&range)) return;
      const double r = std::isfinite(range) ? range : 0.0;
      entry.snr[1] = static_cast<std::uint8_t>(snr / 4);
      entry.l[1] = Finite(phase);
      entry.p[1] = r >= L2_RANGE_IS_OFFSET_BELOW_M ? r : r + entry.p[0];
      entry.code[1] =
          static_cast<std::uint8_t>((flags2 & 0x02u) != 0 ? core::CODE_2P : core::CODE_2D);
    }
    if (!c.Skip(3)) return;
  }
  rec.n = kept;
  Emit(ctx, rec);
}

// One measurement block of a multi-system record. Fields beyond the block's
// own length read as absent.
struct Measurement {
  core::ByteCursor block;
  using C = core::ByteCursor;
  std::uint8_t U8(std::size_t at) const { return core::FieldAt(block, at, &C::ReadU8); }
  std::uint16_t U16(std::size_t at) const { return core::FieldAt(block, at, &C::ReadU16Be); }
  std::int16_t I16(std::size_t at) const { return core::FieldAt(block, at, &C::ReadI16Be); }
  std::uint32_t U24(std::size_t at) const { return core::FieldAt(block, at, &C::ReadU24Be); }
  std::uint32_t U32(std::size_t at) const { return core::FieldAt(block, at, &C::ReadU32Be); }
  std::int64_t I48(std::size_t at) const { return core::FieldAt(block, at, &C::ReadI48Be); }
  bool Has(std::size_t at) {
    core::ByteCursor probe = block;
    return probe.Seek(at) && probe.Remaining() > 0;
  }

  // Flag bytes at `at`: F1, then F2 when F1 bit 7 says so. The Doppler, when
  // F1 bit 2 says there is one, follows them, one byte later again when F2
  // bit 7 is set.
  struct Flags {
    std::uint8_t f2 = 0;
    bool hasF2 = false;
    bool hasDoppler = false;
    std::size_t dopplerAt = 0;
  };
  Flags ReadFlags(std::size_t at) {
    Flags f;
    const std::uint8_t f1 = U8(at);
    f.hasF2 = (f1 & 0x80u) != 0 && Has(at + 1);
    if (f.hasF2) f.f2 = U8(at + 1);
    f.hasDoppler = (f1 & 0x04u) != 0;
    // Only an F2 byte of this block moves the Doppler; one of an earlier
    // block says nothing about this one.
    f.dopplerAt = at + 1 + (f.hasF2 ? 1 : 0) + (f.hasF2 && (f.f2 & 0x80u) != 0 ? 1 : 0);
    return f;
  }
};

void DecodePrimary(Measurement& m, int system, int code_id, core::Obs_Sat& entry) {
  const double scale =
      system == core::SYS_SBAS || system == core::SYS_QZSS ? 1.0 / 64.0 : 1.0 / 128.0;
  entry.snr[0] = SnrByte(m.U16(3) / 10.0);
  double p = m.U32(5) * scale;
  entry.l[0] = static_cast<double>(m.I48(9)) * PHASE_CYCLES_PER_UNIT;
  entry.code[0] = static_cast<std::uint8_t>(TrimblePrimaryCode(code_id));
  entry.d[0] = 0.0f;
  const Measurement::Flags flags = m.ReadFlags(16);
  if (flags.hasF2 && (flags.f2 & 0x02u) != 0) p += PSEUDORANGE_EXTENSION_M;
  entry.p[0] = p;
  if (flags.hasDoppler) {
    entry.d[0] = static_cast<float>(m.U24(flags.dopplerAt) * DOPPLER_HZ_PER_UNIT);
  }
}

void DecodeSecondary(Measurement& m, int code_id, core::Obs_Sat& entry) {
  entry.snr[1] = SnrByte(m.U16(3) / 10.0);
  entry.p[1] = entry.p[0] + m.I16(5) / 256.0;
  entry.l[1] = static_cast<double>(m.I48(7)) * PHASE_CYCLES_PER_UNIT;
  entry.code[1] = static_cast<std::uint8_t>(TrimbleSecondaryCode(code_id));
  entry.d[1] = 0.0f;
  const Measurement::Flags flags = m.ReadFlags(14);
  if (flags.hasDoppler) {
    entry.d[1] = static_cast<float>(m.U24(flags.dopplerAt) * DOPPLER_HZ_PER_UNIT);
  }
}

// Record type 6: a header of H bytes (week, ms of week, satellite count,
// flags), an optional extension block, then per satellite a header of L bytes
// and M measurement blocks of B bytes each. A length out of its range, or one
// that points past the record, drops the record.
void DecodeMultiSystemRecord(PacketContext& ctx, std::span<const std::uint8_t> bytes) {
  core::CStation& st = ctx.station;
  core::ByteCursor c(bytes);
  std::uint8_t header = 0, count = 0, flags = 0;
  std::int16_t week = 0;
  std::int32_t ms = 0;
  if (!c.ReadU8(&header) || !c.ReadI16Be(&week) || !c.ReadI32Be(&ms) || !c.Seek(10) ||
      !c.ReadU8(&count) || !c.ReadU8(&flags)) {
    return;
  }
  if (header < MIN_HEADER_BYTES || header > MAX_HEADER_BYTES || week < 0) return;
  FillEpochHeader(st.m_curEpoch, FullGpsWeek(week), ms / 1000.0);
  core::Obs_Data& rec = ctx.record;
  rec.n = 0;
  rec.epoch = st.m_curEpoch;

  std::size_t first = header;
  if ((flags & EXTENSION_FOLLOWS) != 0) {
    std::uint8_t extension = 0;
    if (!c.Seek(header) || !c.ReadU8(&extension)) return;
    first += extension;
  }
  if (!c.Seek(first)) return;
  const int kept = count < core::MAX_EPOCH_SATELLITES ? count : core::MAX_EPOCH_SATELLITES;
  for (int i = 0; i < kept; ++i) {
    core::ByteCursor peek = c;
    std::uint8_t length = 0;
    core::ByteCursor sat_header;
    if (!peek.ReadU8(&length) || length < MIN_SATELLITE_HEADER_BYTES ||
        length > MAX_SATELLITE_HEADER_BYTES || !c.Sub(length, &sat_header)) {
      return;
    }
    std::uint8_t prn = 0, system = 0, measurements = 0;
    sat_header.Skip(1);
    sat_header.ReadU8(&prn);
    sat_header.ReadU8(&system);
    sat_header.Skip(1);
    sat_header.ReadU8(&measurements);
    const int system_code = SystemCode(system);
    core::Obs_Sat& entry = rec.sat[i];
    ClearEntry(entry);
    // A satellite outside the numbering keeps an entry without a number,
    // which the writers pass over.
    entry.sat = static_cast<std::uint8_t>(core::SatelliteNumber(prn, system_code));
    for (int k = 0; k < measurements; ++k) {
      core::ByteCursor peek_block = c;
      std::uint8_t block_length = 0;
      core::ByteCursor block;
      if (!peek_block.ReadU8(&block_length) || block_length < MIN_MEASUREMENT_BYTES ||
          block_length > MAX_MEASUREMENT_BYTES || !c.Sub(block_length, &block)) {
        return;
      }
      Measurement m{block};
      const int signal = m.U8(1);
      const int code_id = m.U8(2);
      if ((signal == 0 && code_id == 0) || (signal == 6 && code_id == 26)) {
        DecodePrimary(m, system_code, code_id, entry);
      } else if (signal == 1 || signal == 3) {
        DecodeSecondary(m, code_id, entry);
      }
    }
  }
  rec.n = kept;
  Emit(ctx, rec);
}

using RecordDecodeFn = void (*)(PacketContext& ctx, std::span<const std::uint8_t> record);

struct RecordKind {
  std::uint8_t type;
  int flags;  // the record flags a record must carry, -1 for any
  RecordDecodeFn decode;
};

// Record type 0 is decoded only in its layout with flags 3.
constexpr std::array<RecordKind, 2> RECORD_KINDS = {{
    {RECORD_GPS, RECORD_GPS_FLAGS, DecodeGpsRecord},
    {RECORD_MULTI_SYSTEM, -1, DecodeMultiSystemRecord},
}};

const RecordKind* FindRecordKind(std::uint8_t type, std::uint8_t flags) {
  for (const RecordKind& k : RECORD_KINDS) {
    if (k.type == type && (k.flags < 0 || k.flags == flags)) return &k;
  }
  return nullptr;
}

}  // namespace

int TrimblePrimaryCode(int id) {
  switch (id) {
    case 0:
    case 26:
      return core::CODE_1C;
    case 1:
    case 27:
      return core::CODE_1P;
    case 2:
      return 12;  // 1X
    case 9:
      return 4;  // 1Y
    case 10:
      return 5;  // 1M
    default:
      return 0;
  }
}

int TrimbleSecondaryCode(int id) {
  switch (id) {
    case 0:
      return core::CODE_2C;
    case 1:
    case 29:
      return core::CODE_2P;
    case 2:
    case 28:
      return core::CODE_2D;
    case 3:
      return 16;  // 2S
    case 4:
      return 17;  // 2L
    case 5:
      return core::CODE_2X;
    case 9:
      return 21;  // 2Y
    case 10:
      return 22;  // 2M
    default:
      return 0;
  }
}

void DecodeRawData(PacketContext& ctx, core::ByteCursor data) {
  std::uint8_t type = 0, page_byte = 0, reply = 0, flags = 0;
  if (!data.ReadU8(&type) || !data.ReadU8(&page_byte) || !data.ReadU8(&reply) ||
      !data.ReadU8(&flags)) {
    return;
  }
  const RecordKind* kind = FindRecordKind(type, flags);
  if (kind == nullptr) return;

  // Pages of one record share a reply number and a page count and arrive in
  // order, page 1 first. A page that does not continue the record being
  // assembled (one before it missing or damaged, a repeat, another record's)
  // abandons the record: it completes only with all its pages, in order.
  core::CStation& st = ctx.station;
  TrimblePageSequence& seq = ctx.pages;
  auto abandon = [&st, &seq] {
    st.m_packetLen = 0;
    seq.pagesInSequence = 0;
  };
  const int page = page_byte >> 4;
  const int pages = page_byte & 0x0F;
  const bool continues = page > 1 && reply == seq.lastReplyNumber && pages == seq.recordPages &&
                         page == seq.pagesInSequence + 1;
  seq.lastReplyNumber = reply;
  if (page > pages || (page != 1 && !continues)) return abandon();
  if (page == 1) {
    st.m_packetLen = 0;
    seq.recordPages = static_cast<std::uint8_t>(pages);
  }
  seq.pagesInSequence = static_cast<std::uint8_t>(page);
  const std::size_t room = sizeof st.m_packetBuf;
  const std::size_t held = st.m_packetLen > 0 ? static_cast<std::size_t>(st.m_packetLen) : 0;
  const std::size_t body = data.Remaining();
  if (body > room - held || !data.ReadBytes(st.m_packetBuf + held, body)) return abandon();
  st.m_packetLen = static_cast<int>(held + body);
  if (st.m_packetLen > TRIMBLE_MAX_RECORD_BYTES) return abandon();
  if (page != pages) return;
  seq.pagesInSequence = 0;

  const std::span<const std::uint8_t> record(st.m_packetBuf,
                                             static_cast<std::size_t>(st.m_packetLen));
  kind->decode(ctx, record);
}

}  // namespace morvex::decoders
