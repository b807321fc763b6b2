// Ephemeris logs: RAWEPHEM (41, GPS subframes), GPSEPHEM (7), GLOEPHEMERIS
// (723) and BDSEPHEMERIS (1583 and 1696). The handler table lives here too.
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "core/station.h"
#include "decoders/ephemeris_store.h"
#include "decoders/gps_subframe.h"
#include "decoders/novatel_logs.h"
#include "gnss/time.h"

namespace morvex::decoders {

namespace {

constexpr int GPS_MAX_PRN = 32;
constexpr int GLONASS_PRN_OFFSET = 37;
constexpr int GLONASS_MAX_SLOT = 24;
constexpr int GLONASS_MAX_FREQ_OFFSET = 20;  // channel +13
constexpr int GLONASS_FREQ_BIAS = 7;
constexpr int BDS_MAX_PRN = 35;

bool AllFinite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Body reads at fixed offsets; the table's minimum length guarantees them,
// and a short body reads as zeros rather than past its end.
struct Body {
  core::ByteCursor cursor;
  using C = core::ByteCursor;
  std::uint32_t U32(std::size_t at) const { return core::FieldAt(cursor, at, &C::ReadU32Le); }
  std::uint16_t U16(std::size_t at) const { return core::FieldAt(cursor, at, &C::ReadU16Le); }
  double F64(std::size_t at) const { return core::FieldAt(cursor, at, &C::ReadF64Le); }
};

// Field offsets of the two BDSEPHEMERIS layouts; tgd2 < 0 when absent.
struct BdsLayout {
  int tgd2, aodc, toc, a0, a1, a2, aode, toe, sqrtA, e, omega, deltaN, m0, omega0, omegaDot, i0,
      idot, cuc, cus, crc, crs, cic, cis;
};
constexpr BdsLayout BDS_1583 = {-1,  28,  32,  36,  44,  52,  60,  64,  68,  76,  84, 92,
                                100, 108, 116, 124, 132, 140, 148, 156, 164, 172, 180};
// The maker's later layout adds TGD2 at 28 and moves every later field by 8.
constexpr BdsLayout BDS_1696 = {28,  36,  40,  44,  52,  60,  68,  72,  76,  84,  92, 100,
                                108, 116, 124, 132, 140, 148, 156, 164, 172, 180, 188};

void DecodeBdsEphemeris(LogContext& ctx, core::ByteCursor cursor, const BdsLayout& f) {
  Body b{cursor};
  const std::uint32_t prn = b.U32(0);
  if (prn < 1 || prn > BDS_MAX_PRN) return;
  const double ura = b.F64(8);
  core::eph_t eph;
  eph.sat = static_cast<int>(prn);
  const int bdtWeek = static_cast<int>(b.U32(4) % 65536);
  eph.health = static_cast<int>(b.U32(16));
  eph.tgd[0] = b.F64(20);
  if (f.tgd2 >= 0) eph.tgd[1] = b.F64(static_cast<std::size_t>(f.tgd2));
  eph.iodc = static_cast<int>(b.U32(f.aodc));
  const std::uint32_t toc = b.U32(f.toc);
  eph.af0 = b.F64(f.a0);
  eph.af1 = b.F64(f.a1);
  eph.af2 = b.F64(f.a2);
  eph.iode = static_cast<int>(b.U32(f.aode));
  const std::uint32_t toe = b.U32(f.toe);
  eph.sqrt_a = b.F64(f.sqrtA);
  eph.a = eph.sqrt_a * eph.sqrt_a;
  eph.e = b.F64(f.e);
  eph.omega = b.F64(f.omega);
  eph.delta_n = b.F64(f.deltaN);
  eph.m0 = b.F64(f.m0);
  eph.omega0 = b.F64(f.omega0);
  eph.omega_dot = b.F64(f.omegaDot);
  eph.i0 = b.F64(f.i0);
  eph.idot = b.F64(f.idot);
  eph.cuc = b.F64(f.cuc);
  eph.cus = b.F64(f.cus);
  eph.crc = b.F64(f.crc);
  eph.crs = b.F64(f.crs);
  eph.cic = b.F64(f.cic);
  eph.cis = b.F64(f.cis);
  if (toe != toc) return;
  if (!AllFinite({ura,           eph.tgd[0], eph.tgd[1], eph.af0,     eph.af1, eph.af2,
                  eph.a,         eph.e,      eph.omega,  eph.delta_n, eph.m0,  eph.omega0,
                  eph.omega_dot, eph.i0,     eph.idot,   eph.cuc,     eph.cus, eph.crc,
                  eph.crs,       eph.cic,    eph.cis})) {
    return;
  }
  eph.ura_index = core::UraToIndex(ura);
  // The log's week and times are BeiDou time; the context keeps every
  // ephemeris in GPS time (14 s later), weeks and seconds of week included.
  eph.toc = gnss::BdtWeekToTime(bdtWeek, toc);
  eph.toe = gnss::BdtWeekToTime(bdtWeek, toe);
  eph.toc_sow = gnss::TimeToGpsWeek(eph.toc, &eph.week);
  eph.toe_sow = gnss::TimeToGpsWeek(eph.toe);
  eph.t_trans = eph.toc;

  AcceptBeidouEphemeris(ctx.station, eph);
}

}  // namespace

void DecodeRawEphem(LogContext& ctx, core::ByteCursor body) {
  std::uint32_t prn = 0;
  std::array<std::uint8_t, 3 * GPS_SUBFRAME_BYTES> sf{};
  if (!body.ReadU32Le(&prn) || !body.Skip(8) || !body.ReadBytes(sf.data(), sf.size())) return;
  if (prn < 1 || prn > GPS_MAX_PRN) return;
  core::eph_t eph;
  const std::span<const std::uint8_t> all(sf);
  // The frame's full week anchors the 10-bit week of subframe 1.
  if (!DecodeGpsSubframeSet(&eph, all.subspan<0, GPS_SUBFRAME_BYTES>(),
                            all.subspan<GPS_SUBFRAME_BYTES, GPS_SUBFRAME_BYTES>(),
                            all.subspan<2 * GPS_SUBFRAME_BYTES, GPS_SUBFRAME_BYTES>(),
                            GpsWeekReference{ctx.headerWeek >= 1024 ? ctx.headerWeek : 0})) {
    return;
  }
  AcceptGpsEphemeris(ctx.station, static_cast<int>(prn), eph);
}

void DecodeGpsEphem(LogContext& ctx, core::ByteCursor cursor) {
  Body b{cursor};
  const std::uint32_t prn = b.U32(0);
  if (prn < 1 || prn > GPS_MAX_PRN) return;
  double tow = b.F64(4);
  core::eph_t eph;
  eph.health = static_cast<int>(b.U32(12));
  eph.iode = static_cast<int>(b.U32(16));
  int week = static_cast<int>(b.U32(24) % 65536);
  eph.toe_sow = b.F64(32);
  eph.a = b.F64(40);
  eph.delta_n = b.F64(48);
  eph.m0 = b.F64(56);
  eph.e = b.F64(64);
  eph.omega = b.F64(72);
  eph.cuc = b.F64(80);
  eph.cus = b.F64(88);
  eph.crc = b.F64(96);
  eph.crs = b.F64(104);
  eph.cic = b.F64(112);
  eph.cis = b.F64(120);
  eph.i0 = b.F64(128);
  eph.idot = b.F64(136);
  eph.omega0 = b.F64(144);
  eph.omega_dot = b.F64(152);
  eph.iodc = static_cast<int>(b.U32(160));
  const double toc = b.F64(164);
  eph.tgd[0] = b.F64(172);
  eph.af0 = b.F64(180);
  eph.af1 = b.F64(188);
  eph.af2 = b.F64(196);
  const double uraVariance = b.F64(216);
  if (!AllFinite({tow,        eph.toe_sow, eph.a,    eph.delta_n, eph.m0,        eph.e,
                  eph.omega,  eph.cuc,     eph.cus,  eph.crc,     eph.crs,       eph.cic,
                  eph.cis,    eph.i0,      eph.idot, eph.omega0,  eph.omega_dot, toc,
                  eph.tgd[0], eph.af0,     eph.af1,  eph.af2,     uraVariance}) ||
      eph.a < 0.0 || std::fabs(tow) > 2.0 * gnss::SECONDS_PER_WEEK ||
      std::fabs(eph.toe_sow) > 2.0 * gnss::SECONDS_PER_WEEK ||
      std::fabs(toc) > 2.0 * gnss::SECONDS_PER_WEEK) {
    return;
  }
  eph.sqrt_a = std::sqrt(eph.a);
  eph.fit = core::FIT_FLAG_UNKNOWN;  // the log has no fit interval flag
  // The log gives the URA as a variance.
  eph.ura_index = core::UraToIndex(uraVariance > 0.0 ? std::sqrt(uraVariance) : 0.0);
  // The log's week is that of toe and toc; the transmission time is brought within half a week of
  // toe, so a log sent late in the week before toe's gets a negative time of week.
  int unused = week;
  ApplyWeekCrossing(eph.toe_sow, &tow, &unused);
  eph.week = week;
  eph.toe = gnss::GpsWeekToTime(week, eph.toe_sow);
  eph.toc = gnss::GpsWeekToTime(week, toc);
  eph.t_trans = gnss::GpsWeekToTime(week, tow);
  AcceptGpsEphemeris(ctx.station, static_cast<int>(prn), eph);
}

void DecodeIonUtc(LogContext& ctx, core::ByteCursor cursor) {
  // The GPS broadcast's Klobuchar coefficients and UTC parameters (IS-GPS-200
  // 20.3.3.5.1.6-7), already in engineering units.
  constexpr int WEEKS_IN_8_BITS = 256;
  constexpr int MAX_LEAP_SECONDS = 255;  // an 8-bit count in the broadcast
  Body b{cursor};
  double alpha[4], beta[4];
  for (std::size_t i = 0; i < 4; ++i) {
    alpha[i] = b.F64(8 * i);
    beta[i] = b.F64(32 + 8 * i);
  }
  int week = static_cast<int>(b.U32(64) % 65536);
  const double tot = b.U32(68);
  const double a0 = b.F64(72);
  const double a1 = b.F64(80);
  const auto leap = static_cast<std::int32_t>(b.U32(96));
  if (!AllFinite(
          {alpha[0], alpha[1], alpha[2], alpha[3], beta[0], beta[1], beta[2], beta[3], a0, a1}) ||
      tot >= gnss::SECONDS_PER_WEEK || leap < 0 || leap > MAX_LEAP_SECONDS) {
    return;
  }
  // The broadcast counts the week in 8 bits; a log may pass that on. Such a
  // week is the one nearest the frame's.
  if (ctx.headerWeek > 0 && std::abs(week - ctx.headerWeek) > WEEKS_IN_8_BITS / 2) {
    const int low = week % WEEKS_IN_8_BITS;
    week = ctx.headerWeek +
           ((low - ctx.headerWeek % WEEKS_IN_8_BITS + 3 * WEEKS_IN_8_BITS / 2) % WEEKS_IN_8_BITS -
            WEEKS_IN_8_BITS / 2);
  }
  core::CStation& st = ctx.station;
  for (std::size_t i = 0; i < 4; ++i) {
    st.m_ionAlpha[i] = alpha[i];
    st.m_ionBeta[i] = beta[i];
  }
  st.m_utcParams[0] = a0;
  st.m_utcParams[1] = a1;
  st.m_utcParams[2] = tot;
  st.m_utcParams[3] = week;
  st.m_navLeapSeconds = leap;
  st.m_ionKnown = true;
  st.m_utcKnown = true;
}

void DecodeGloEphemeris(LogContext& ctx, core::ByteCursor cursor) {
  Body b{cursor};
  const int slotNumber = static_cast<int>(b.U16(0)) - GLONASS_PRN_OFFSET;
  if (slotNumber < 1 || slotNumber > GLONASS_MAX_SLOT) return;
  const int freqOffset = b.U16(2);
  if (freqOffset > GLONASS_MAX_FREQ_OFFSET) return;
  const int week = b.U16(6);
  const double toeS = std::floor(b.U32(8) / 1000.0 + 0.5);
  const double offset = b.U32(12);
  core::geph_t geph;
  geph.sat = slotNumber + 32;
  geph.freq_channel = freqOffset - GLONASS_FREQ_BIAS;
  geph.iode = static_cast<int>(b.U32(20) & 0x7Fu);
  geph.health = static_cast<int>(b.U32(24));
  for (int i = 0; i < 3; ++i) {
    geph.pos[i] = b.F64(28 + 8 * static_cast<std::size_t>(i));
    geph.vel[i] = b.F64(52 + 8 * static_cast<std::size_t>(i));
    geph.acc[i] = b.F64(76 + 8 * static_cast<std::size_t>(i));
  }
  geph.tau_n = b.F64(100);
  geph.gamma_n = b.F64(116);
  const double tk = b.U32(124);
  geph.age = static_cast<int>(b.U32(136));
  if (!AllFinite({geph.pos[0], geph.pos[1], geph.pos[2], geph.vel[0], geph.vel[1], geph.vel[2],
                  geph.acc[0], geph.acc[1], geph.acc[2], geph.tau_n, geph.gamma_n})) {
    return;
  }
  geph.toe = gnss::GpsWeekToTime(week, toeS);
  // Tk is the time of day of the frame; it belongs to the day of toe, moved by
  // a day when that puts it more than half a day away from toe.
  double t = std::floor(toeS / gnss::SECONDS_PER_DAY) * gnss::SECONDS_PER_DAY + (tk - offset);
  if (t < toeS - 43200.0) {
    t += gnss::SECONDS_PER_DAY;
  } else if (t > toeS + 43200.0) {
    t -= gnss::SECONDS_PER_DAY;
  }
  geph.tof = gnss::GpsWeekToTime(week, t);

  AcceptGlonassEphemeris(ctx.station, geph);
}

void DecodeBdsEphemerisLog(LogContext& ctx, core::ByteCursor body) {
  DecodeBdsEphemeris(ctx, body, BDS_1583);
}

void DecodeBdsEphemeris1696(LogContext& ctx, core::ByteCursor body) {
  DecodeBdsEphemeris(ctx, body, BDS_1696);
}

namespace {

constexpr std::array<LogHandler, 8> LOG_HANDLERS = {{
    {7, 224, DecodeGpsEphem},
    {8, 108, DecodeIonUtc},
    {41, 102, DecodeRawEphem},
    {43, 4, DecodeRange, 44},
    {140, 4, DecodeRangeCmp, 24},
    {723, 144, DecodeGloEphemeris},
    {1583, 188, DecodeBdsEphemerisLog},
    {1696, 196, DecodeBdsEphemeris1696},
}};

}  // namespace

const LogHandler* FindLogHandler(std::uint16_t id) {
  for (const LogHandler& h : LOG_HANDLERS) {
    if (h.id == id) return &h;
  }
  return nullptr;
}

}  // namespace morvex::decoders
