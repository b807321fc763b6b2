// RETSVDATA (0x55): ephemerides in engineering units, big-endian. Subtype 1
// GPS, 21 BeiDou (same layout), 9 GLONASS. The packet table lives here too.
#include <array>
#include <cmath>
#include <initializer_list>

#include "core/station.h"
#include "decoders/ephemeris_store.h"
#include "decoders/gps_subframe.h"
#include "decoders/trimble_decoder.h"
#include "decoders/trimble_packets.h"
#include "gnss/time.h"

namespace morvex::decoders {

namespace {

// The record's semicircle quantities are turned into radians with the
// full-precision constant, not the rounded one of IS-GPS-200.
constexpr double PI = 3.141592653589793;
// An ephemeris whose toc lies further than this from the current epoch is
// too old (or too new) to replace the satellite's stored one.
constexpr double MAX_EPHEMERIS_AGE_S = 5400.0;
// Times of week beyond two weeks are damage, not week crossings.
constexpr double MAX_TIME_OF_WEEK_S = 2.0 * gnss::SECONDS_PER_WEEK;

constexpr std::uint8_t SUBTYPE_GPS = 1;
constexpr std::uint8_t SUBTYPE_GLONASS = 9;
constexpr std::uint8_t SUBTYPE_BEIDOU = 21;
constexpr std::size_t KEPLER_MIN_BYTES = 174;
constexpr std::size_t GLONASS_MIN_BYTES = 139;

// Fields at fixed offsets of the packet data; a field the data do not hold
// reads as zero.
struct Fields {
  core::ByteCursor cursor;
  using C = core::ByteCursor;
  std::uint8_t U8(std::size_t at) const { return core::FieldAt(cursor, at, &C::ReadU8); }
  std::int16_t I16(std::size_t at) const { return core::FieldAt(cursor, at, &C::ReadI16Be); }
  std::uint16_t U16(std::size_t at) const { return core::FieldAt(cursor, at, &C::ReadU16Be); }
  std::int32_t I32(std::size_t at) const { return core::FieldAt(cursor, at, &C::ReadI32Be); }
  std::uint32_t U32(std::size_t at) const { return core::FieldAt(cursor, at, &C::ReadU32Be); }
  double F64(std::size_t at) const { return core::FieldAt(cursor, at, &C::ReadF64Be); }
};

bool AllFinite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Distance (s) between two times of week, across the week's end.
double WeekDistance(double a, double b) {
  double d = std::fmod(std::fabs(a - b), static_cast<double>(gnss::SECONDS_PER_WEEK));
  if (d > gnss::SECONDS_PER_WEEK / 2.0) d = gnss::SECONDS_PER_WEEK - d;
  return d;
}

// The reference of the age rule is the time of week of the latest decoded
// epoch; before the first epoch no ephemeris is too old.
bool TooOld(const core::CStation& station, double toc_sow, const core::eph_t& stored) {
  if (station.m_lastEpochTime.time == 0 || stored.sat == 0) return false;
  return WeekDistance(toc_sow, station.m_ephRefTow) > MAX_EPHEMERIS_AGE_S;
}

// The Keplerian record of GPS and BeiDou. Times are as read (seconds);
// false when the record is damaged (values that are not finite, times far
// outside a week, a negative week).
struct KeplerRecord {
  int prn = 0;
  int week = 0;
  double tow = 0, toc = 0, toe = 0;
  core::eph_t eph;
};

bool ReadKeplerRecord(core::ByteCursor data, KeplerRecord* r) {
  Fields f{data};
  core::eph_t& e = r->eph;
  r->prn = f.U8(1);
  r->week = f.I16(2);
  e.iodc = f.I16(4);
  e.iode = f.U8(7);
  r->tow = f.I32(8);
  r->toc = f.I32(12);
  r->toe = f.I32(16);
  e.tgd[0] = f.F64(20);
  e.af2 = f.F64(28);
  e.af1 = f.F64(36);
  e.af0 = f.F64(44);
  e.crs = f.F64(52);
  e.delta_n = f.F64(60) * PI;
  e.m0 = f.F64(68) * PI;
  e.cuc = f.F64(76) * PI;
  e.e = f.F64(84);
  e.cus = f.F64(92) * PI;
  e.sqrt_a = f.F64(100);
  e.a = e.sqrt_a * e.sqrt_a;
  e.cic = f.F64(108) * PI;
  e.omega0 = f.F64(116) * PI;
  e.cis = f.F64(124) * PI;
  e.i0 = f.F64(132) * PI;
  e.crc = f.F64(140);
  e.omega = f.F64(148) * PI;
  e.omega_dot = f.F64(156) * PI;
  e.idot = f.F64(164) * PI;
  const std::uint32_t flags = f.U32(172);
  e.l2p_flag = static_cast<int>(flags & 0x1u);
  // Bits 4..9 hold the six-bit health word of the navigation message.
  e.health = static_cast<int>((flags >> 4) & 0x3Fu);
  e.fit = static_cast<double>(flags & 0x400u);  // 0 or 1024
  return r->week >= 0 &&
         AllFinite({e.tgd[0], e.af2, e.af1, e.af0, e.crs, e.delta_n, e.m0, e.cuc, e.e, e.cus, e.a,
                    e.cic, e.omega0, e.cis, e.i0, e.crc, e.omega, e.omega_dot, e.idot});
}

// Times of the record in the week of the transmission time, toe and toc moved
// by a week when the transmission lies in the week before or after toe. The
// record's week is then that of toe, with toe_sow and toc_sow its seconds.
void SetKeplerTimes(KeplerRecord& r) {
  core::eph_t& e = r.eph;
  int week = FullGpsWeek(r.week);
  // Normalises a transmission time beyond the week into the next one.
  double tow = gnss::TimeToGpsWeek(gnss::GpsWeekToTime(week, r.tow), &week);
  ApplyWeekCrossing(r.toe, &tow, &week);
  e.toe = gnss::GpsWeekToTime(week, r.toe);
  e.toc = gnss::GpsWeekToTime(week, r.toc);
  e.t_trans = gnss::GpsWeekToTime(week, tow);
  e.toe_sow = gnss::TimeToGpsWeek(e.toe, &e.week);
  e.toc_sow = gnss::TimeToGpsWeek(e.toc);
}

bool TimesInRange(const KeplerRecord& r) {
  return std::fabs(r.tow) <= MAX_TIME_OF_WEEK_S && std::fabs(r.toc) <= MAX_TIME_OF_WEEK_S &&
         std::fabs(r.toe) <= MAX_TIME_OF_WEEK_S;
}

void DecodeGpsRecord(PacketContext& ctx, core::ByteCursor data) {
  KeplerRecord r;
  if (!ReadKeplerRecord(data, &r) || !TimesInRange(r)) return;
  if (core::SatelliteNumber(r.prn, core::SYS_GPS) == 0) return;
  core::CStation& st = ctx.station;
  if (TooOld(st, r.toc, st.m_gpsEph[r.prn - 1])) return;
  // Record type 0 observations take their week from here.
  st.m_curEpoch.week = FullGpsWeek(r.week);
  SetKeplerTimes(r);
  AcceptGpsEphemeris(st, r.prn, r.eph);
}

void DecodeBeidouRecord(PacketContext& ctx, core::ByteCursor data) {
  KeplerRecord r;
  if (!ReadKeplerRecord(data, &r) || !TimesInRange(r)) return;
  if (core::SatelliteNumber(r.prn, core::SYS_BEIDOU) == 0) return;
  // The receiver sends TOW, toc and toe of its BeiDou records on the GPS
  // clock, with the GPS week: each is the broadcast BeiDou time plus 14 s.
  // The context keeps BeiDou ephemerides in GPS time, so they are taken as
  // sent; the navigation writer shows them 14 s earlier, in BeiDou time,
  // where the broadcast toc stands.
  if (r.toe != r.toc) return;
  core::CStation& st = ctx.station;
  if (TooOld(st, r.toc, st.m_bdsEph[r.prn - 1])) return;
  SetKeplerTimes(r);
  r.eph.sat = r.prn;
  AcceptBeidouEphemeris(st, r.eph);
}

void DecodeGlonassRecord(PacketContext& ctx, core::ByteCursor data) {
  Fields f{data};
  const int slot = f.U8(1);
  const int sat = core::SatelliteNumber(slot, core::SYS_GLONASS);
  if (sat == 0) return;
  core::geph_t g;
  const int week = f.U16(2);
  const double toe_s = f.U32(4);
  g.iode = f.U8(16);
  const double frame_s = f.U32(19);
  g.age = f.U8(23);
  const int channel = f.U8(25);
  g.freq_channel = channel > 100 ? channel - 256 : channel;
  g.health = f.U8(26);
  for (std::size_t axis = 0; axis < 3; ++axis) {
    g.pos[axis] = f.F64(29 + 24 * axis);
    g.vel[axis] = f.F64(37 + 24 * axis);
    g.acc[axis] = f.F64(45 + 24 * axis);
  }
  const double offset_s = f.F64(101);
  g.tau_n = f.F64(109);
  g.gamma_n = f.F64(117);
  if (!AllFinite({g.pos[0], g.pos[1], g.pos[2], g.vel[0], g.vel[1], g.vel[2], g.acc[0], g.acc[1],
                  g.acc[2], offset_s, g.tau_n, g.gamma_n}) ||
      std::fabs(offset_s) > MAX_TIME_OF_WEEK_S) {
    return;
  }
  g.sat = sat;
  g.toe = gnss::GpsWeekToTime(week, toe_s);
  // The frame time belongs to the day of toe, moved by a day when that puts
  // it more than half a day away from toe.
  double t =
      std::floor(toe_s / gnss::SECONDS_PER_DAY) * gnss::SECONDS_PER_DAY + (frame_s - offset_s);
  if (t < toe_s - 43200.0) {
    t += gnss::SECONDS_PER_DAY;
  } else if (t > toe_s + 43200.0) {
    t -= gnss::SECONDS_PER_DAY;
  }
  g.tof = gnss::GpsWeekToTime(week, t);
  AcceptGlonassEphemeris(ctx.station, g);
}

struct SubtypeHandler {
  std::uint8_t subtype;
  std::size_t minLength;
  PacketHandlerFn handle;
};

constexpr std::array<SubtypeHandler, 3> SUBTYPES = {{
    {SUBTYPE_GPS, KEPLER_MIN_BYTES, DecodeGpsRecord},
    {SUBTYPE_GLONASS, GLONASS_MIN_BYTES, DecodeGlonassRecord},
    {SUBTYPE_BEIDOU, KEPLER_MIN_BYTES, DecodeBeidouRecord},
}};

constexpr std::array<PacketHandler, 2> PACKETS = {{
    {TRIMBLE_RETSVDATA, 2, DecodeRetSvData},
    {TRIMBLE_RAWDATA, 4, DecodeRawData},
}};

}  // namespace

void DecodeRetSvData(PacketContext& ctx, core::ByteCursor data) {
  std::uint8_t subtype = 0;
  core::ByteCursor peek = data;
  if (!peek.ReadU8(&subtype)) return;
  for (const SubtypeHandler& h : SUBTYPES) {
    if (h.subtype == subtype) {
      if (data.Remaining() >= h.minLength) h.handle(ctx, data);
      return;
    }
  }
}

const PacketHandler* FindTrimbleHandler(std::uint8_t type) {
  for (const PacketHandler& h : PACKETS) {
    if (h.type == type) return &h;
  }
  return nullptr;
}

}  // namespace morvex::decoders
