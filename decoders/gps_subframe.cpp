#include "decoders/gps_subframe.h"

#include <cmath>

#include "core/station.h"
#include "decoders/common/bit_reader.h"
#include "decoders/ephemeris_store.h"
#include "gnss/time.h"

namespace morvex::decoders {

namespace {

// Scale factors of IS-GPS-200 tables 20-I and 20-III. C33, C43 and C55 are
// the decimal constants receivers have long used for 2^-33, 2^-43 and 2^-55;
// they sit one or two units in the last place below the powers of two.
constexpr double P2_5 = 1.0 / 32.0;
constexpr double P2_19 = 1.0 / 524288.0;
constexpr double P2_29 = 1.0 / 536870912.0;
constexpr double P2_31 = 1.0 / 2147483648.0;
constexpr double C33 = 1.164153218269348e-10;
constexpr double C43 = 1.13686837721616e-13;
constexpr double C55 = 2.775557561562891e-17;

constexpr std::int64_t GPS_EPOCH_UNIX_S = 315964800;  // 1980-01-06 00:00:00

std::uint32_t U(PackedSubframe sf, std::size_t pos, int width) {
  return ExtractBits(sf, pos, width);
}
double S(PackedSubframe sf, std::size_t pos, int width) {
  return static_cast<double>(ExtractSignedBits(sf, pos, width));
}

int ResolveWeek(int week10, GpsWeekReference ref) {
  constexpr int WEEK_ROLLOVER = 1024;
  if (ref.week <= 0) return gnss::ResolveGpsWeek(week10);
  // The week of the same 1024-week cycle nearest to the reference, whatever
  // its era: the clock rule's floor (week 1560) does not apply to a week the
  // data itself gives.
  const int offset =
      ((week10 - ref.week) % WEEK_ROLLOVER + WEEK_ROLLOVER + WEEK_ROLLOVER / 2) % WEEK_ROLLOVER -
      WEEK_ROLLOVER / 2;
  return ref.week + offset;
}

// Seconds of week of a GPS time, whole seconds taken modulo one week.
double SecondsOfWeek(core::GnssTime t) {
  std::int64_t s = (t.time - GPS_EPOCH_UNIX_S) % gnss::SECONDS_PER_WEEK;
  if (s < 0) s += gnss::SECONDS_PER_WEEK;
  return static_cast<double>(s) + t.sec;
}

}  // namespace

void ApplyWeekCrossing(double toe_sow, double* tow, int* week) {
  if (*tow - 302400.0 > toe_sow) {
    ++*week;
    *tow -= 604800.0;
  } else if (*tow + 302400.0 < toe_sow) {
    --*week;
    *tow += 604800.0;
  }
}

int DecodeGpsSubframe1(core::eph_t* eph, PackedSubframe sf, GpsWeekReference ref) {
  const double tow = U(sf, 24, 17) * 6.0;
  const int week10 = static_cast<int>(U(sf, 48, 10));
  eph->l2_codes = static_cast<int>(U(sf, 58, 2));
  eph->ura_index = static_cast<int>(U(sf, 60, 4));
  eph->health = static_cast<int>(U(sf, 64, 6));
  const int iodc_msb = static_cast<int>(U(sf, 70, 2));
  eph->l2p_flag = static_cast<int>(U(sf, 72, 1));
  eph->tgd[0] = S(sf, 160, 8) * P2_31;
  eph->iodc = iodc_msb * 256 + static_cast<int>(U(sf, 168, 8));
  const double toc = U(sf, 176, 16) * 16.0;
  eph->af2 = S(sf, 192, 8) * C55;
  eph->af1 = S(sf, 200, 16) * C43;
  eph->af0 = S(sf, 216, 22) * P2_31;

  eph->week = ResolveWeek(week10, ref);
  eph->t_trans = gnss::GpsWeekToTime(eph->week, tow);
  eph->toc = gnss::GpsWeekToTime(eph->week, toc);
  return 1;
}

int DecodeGpsSubframe2(core::eph_t* eph, PackedSubframe sf) {
  eph->iode = static_cast<int>(U(sf, 48, 8));
  eph->crs = S(sf, 56, 16) * P2_5;
  eph->delta_n = S(sf, 72, 16) * C43 * GPS_PI;
  eph->m0 = S(sf, 88, 32) * P2_31 * GPS_PI;
  eph->cuc = S(sf, 120, 16) * P2_29;
  eph->e = U(sf, 136, 32) * C33;
  eph->cus = S(sf, 168, 16) * P2_29;
  eph->sqrt_a = U(sf, 184, 32) * P2_19;
  eph->a = eph->sqrt_a * eph->sqrt_a;
  eph->toe_sow = U(sf, 216, 16) * 16.0;
  eph->fit = U(sf, 232, 1) != 0 ? 1.0 : 0.0;
  return 2;
}

int DecodeGpsSubframe3(core::eph_t* eph, PackedSubframe sf) {
  eph->cic = S(sf, 48, 16) * P2_29;
  eph->omega0 = S(sf, 64, 32) * P2_31 * GPS_PI;
  eph->cis = S(sf, 96, 16) * P2_29;
  eph->i0 = S(sf, 112, 32) * P2_31 * GPS_PI;
  eph->crc = S(sf, 144, 16) * P2_5;
  eph->omega = S(sf, 160, 32) * P2_31 * GPS_PI;
  eph->omega_dot = S(sf, 192, 24) * C43 * GPS_PI;
  const int iode = static_cast<int>(U(sf, 216, 8));
  eph->idot = S(sf, 224, 14) * C43 * GPS_PI;

  // Subframes 1 to 3 belong together only when IODE and the IODC low byte match.
  if (iode != eph->iode || iode != (eph->iodc & 0xFF)) return 0;

  int week = 0;
  double tow = gnss::TimeToGpsWeek(eph->t_trans, &week);
  const double toc = SecondsOfWeek(eph->toc);
  // toe may lie in the week after (or before) the transmission time.
  ApplyWeekCrossing(eph->toe_sow, &tow, &week);
  eph->week = week;
  eph->toe = gnss::GpsWeekToTime(week, eph->toe_sow);
  eph->toc = gnss::GpsWeekToTime(week, toc);
  eph->t_trans = gnss::GpsWeekToTime(week, tow);
  return 3;
}

int DecodeGpsSubframe(core::eph_t* eph, PackedSubframe sf, GpsWeekReference ref) {
  switch (U(sf, 43, 3)) {
    case 1:
      return DecodeGpsSubframe1(eph, sf, ref);
    case 2:
      return DecodeGpsSubframe2(eph, sf);
    case 3:
      return DecodeGpsSubframe3(eph, sf);
    default:
      return 0;
  }
}

bool DecodeGpsSubframeSet(core::eph_t* eph, PackedSubframe sf1, PackedSubframe sf2,
                          PackedSubframe sf3, GpsWeekReference ref) {
  return DecodeGpsSubframe(eph, sf1, ref) == 1 && DecodeGpsSubframe(eph, sf2, ref) == 2 &&
         DecodeGpsSubframe(eph, sf3, ref) == 3;
}

void PackGpsWords(const std::uint32_t words[10], std::uint8_t out[GPS_SUBFRAME_BYTES]) {
  for (int k = 0; k < 10; ++k) {
    out[3 * k] = static_cast<std::uint8_t>(words[k] >> 22);
    out[3 * k + 1] = static_cast<std::uint8_t>(words[k] >> 14);
    out[3 * k + 2] = static_cast<std::uint8_t>(words[k] >> 6);
  }
}

int AcceptGpsEphemeris(core::CStation& station, int prn, const core::eph_t& eph) {
  core::eph_t& slot = station.m_gpsEph[prn - 1];
  // An empty slot (sat 0) holds IODE 0 only because it is zero-filled; the
  // first ephemeris of a PRN is never a repeat, whatever its IODE.
  if (slot.sat != 0 && slot.iode == eph.iode) return EPH_REPEAT;
  core::eph_t stored = eph;
  stored.sat = prn;
  if (!AppendGpsEphemeris(station, stored)) return EPH_REPEAT;
  ++station.m_gpsEphNum;
  slot = stored;
  return EPH_STORED;
}

}  // namespace morvex::decoders
