// Satellite positions and clocks from precise orbit and clock records: Neville
// interpolation of the orbits over 11 records, linear interpolation of the
// clocks, and the offset of the antenna phase centre from the centre of mass.
#include <cmath>
#include <vector>

#include "gnss/coordinates.h"
#include "gnss/ephemeris.h"
#include "gnss/models.h"

namespace morvex::gnss {

namespace {

constexpr double VELOCITY_INTERVAL_S = 0.001;

bool ValidSatellite(int sat) { return sat >= 1 && sat <= core::MaxSatellites; }

// Index of the last record before t, 0 when none is (records in ascending time).
template <class Record>
int LastBefore(const std::vector<Record>& records, GnssTime t) {
  int lo = 0, hi = static_cast<int>(records.size());  // first record at or after t in [lo, hi]
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (TimeDiff(records[static_cast<std::size_t>(mid)].time, t) < 0.0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo > 0 ? lo - 1 : 0;
}

// Whether t lies within the time window around the records.
template <class Record>
bool WithinWindow(const std::vector<Record>& records, GnssTime t) {
  const double before_first = TimeDiff(t, records.front().time);
  const double after_last = TimeDiff(t, records.back().time);
  return before_first >= -PRECISE_TIME_WINDOW_S && after_last <= PRECISE_TIME_WINDOW_S;
}

// The clock at t from the two records around it (i, and i + 1 when there is
// one), with its standard deviation (m); `missing_sd` when the clock needed is
// 0 (no value). Reads clocks and deviations (s) through the accessors. Returns
// false when the clock cannot be had: a missing value where `require` is set,
// or two records of different files (each file has its own clock datum, and a
// blend of two would be wrong by the jump between them).
struct ClockPick {
  double clock = 0.0;
  double sd_m = 0.0;
};
template <class Record, class ClockOf, class SdOf>
bool InterpolateClock(const std::vector<Record>& records, int i, GnssTime t, double missing_sd,
                      bool require, ClockOf clock_of, SdOf sd_of, ClockPick* pick) {
  const Record& a = records[static_cast<std::size_t>(i)];
  const double c0 = clock_of(a);
  const double t0 = TimeDiff(t, a.time);
  // One record alone: at or before the first, or past the last record.
  auto single = [&](const Record& r, double c, double dt) {
    if (c == 0.0) {
      pick->clock = 0.0;
      pick->sd_m = missing_sd;
      return !require;
    }
    pick->clock = c;
    pick->sd_m = sd_of(r) * SPEED_OF_LIGHT + PRECISE_CLOCK_ERROR_RATE * std::fabs(dt);
    return true;
  };
  if (t0 <= 0.0) return single(a, c0, t0);
  if (static_cast<std::size_t>(i) + 1 >= records.size()) return single(a, c0, t0);
  const Record& b = records[static_cast<std::size_t>(i) + 1];
  const double c1 = clock_of(b);
  const double t1 = TimeDiff(t, b.time);
  if (t1 >= 0.0) return single(b, c1, t1);
  if (c0 == 0.0 || c1 == 0.0) {
    pick->clock = 0.0;
    pick->sd_m = missing_sd;
    return !require;
  }
  if (a.index != b.index) return false;
  pick->clock = (t1 * c0 - t0 * c1) / (t1 - t0);
  const bool first_nearer = std::fabs(t0) <= std::fabs(t1);
  pick->sd_m = sd_of(first_nearer ? a : b) * SPEED_OF_LIGHT +
               PRECISE_CLOCK_ERROR_RATE * std::fabs(first_nearer ? t0 : t1);
  return true;
}

void Cross(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

// v / |v|; false for a zero or non-finite length.
bool Normalise(double* v) {
  const double n = std::sqrt(Dot(v, v, 3));
  if (!(n > 0.0) || !std::isfinite(n)) return false;
  for (int i = 0; i < 3; ++i) v[i] /= n;
  return true;
}

}  // namespace

int CEphemeris::PrecisePosition(GnssTime t, int sat, const NavSet& nav, double* rs, double* dts,
                                double* var, EarthRotationCache* cache) const {
  if (!ValidSatellite(sat)) return 0;
  double pos[3], later[3], clock = 0.0, clock_later = 0.0;
  double position_var = 0.0, clock_var = 0.0, ignored_p = 0.0, ignored_c = 0.0;
  const GnssTime t_later = TimeAdd(t, VELOCITY_INTERVAL_S);
  if (!PreciseOrbit(t, sat, nav, pos, &clock, &position_var, &clock_var) ||
      !PreciseClock(t, sat, nav, &clock, &clock_var) ||
      !PreciseOrbit(t_later, sat, nav, later, &clock_later, &ignored_p, &ignored_c) ||
      !PreciseClock(t_later, sat, nav, &clock_later, &ignored_c)) {
    return 0;
  }
  double offset[3];
  SatelliteAntennaOffset(t, pos, nav.satellite_antenna[sat - 1], offset, cache);
  double state[6];
  for (int i = 0; i < 3; ++i) {
    state[i] = pos[i] + offset[i];
    state[i + 3] = (later[i] - pos[i]) / VELOCITY_INTERVAL_S;
  }
  // A product without this satellite's clock leaves bias and drift 0, the mark
  // of a source without clock, rather than a bias made of the relativistic
  // term alone; positioning then takes the broadcast clock with a wide variance.
  double bias = 0.0, drift = 0.0;
  if (clock != 0.0) {
    // Relativistic correction -2 r.v / c^2 (IS-GPS-200 20.3.3.3.3.1 in vector form).
    bias = clock - 2.0 * Dot(state, state + 3, 3) / (SPEED_OF_LIGHT * SPEED_OF_LIGHT);
    if (clock_later != 0.0) drift = (clock_later - clock) / VELOCITY_INTERVAL_S;
  }
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(state[i])) return 0;
  }
  if (!std::isfinite(bias) || !std::isfinite(drift)) return 0;
  for (int i = 0; i < 6; ++i) rs[i] = state[i];
  dts[0] = bias;
  dts[1] = drift;
  *var = position_var + clock_var;
  return 1;
}

int CEphemeris::PreciseOrbit(GnssTime t, int sat, const NavSet& nav, double* rs, double* dts,
                             double* position_var, double* clock_var) const {
  rs[0] = rs[1] = rs[2] = 0.0;
  *dts = 0.0;
  *position_var = *clock_var = 0.0;
  const std::vector<core::peph_t>& records = nav.peph;
  const int n = static_cast<int>(records.size());
  if (!ValidSatellite(sat) || n < PRECISE_INTERPOLATION_RECORDS || !WithinWindow(records, t)) {
    return 0;
  }
  const int s = sat - 1;
  const int i = LastBefore(records, t);
  int k = i - (PRECISE_INTERPOLATION_RECORDS - 1) / 2;
  if (k < 0) k = 0;
  if (k > n - PRECISE_INTERPOLATION_RECORDS) k = n - PRECISE_INTERPOLATION_RECORDS;

  double dt[PRECISE_INTERPOLATION_RECORDS];
  double xyz[3][PRECISE_INTERPOLATION_RECORDS];
  for (int j = 0; j < PRECISE_INTERPOLATION_RECORDS; ++j) {
    const core::peph_t& record = records[static_cast<std::size_t>(k + j)];
    dt[j] = TimeDiff(record.time, t);
    const double* p = record.pos[s];
    const double length = std::sqrt(Dot(p, p, 3));
    // A satellite missing from any record of the window: no position.
    if (!(length > 0.0) || !std::isfinite(length)) return 0;
    // Turn each record's Earth-fixed position to the orientation of the Earth
    // at t, so that the interpolated coordinates follow the inertial motion.
    const double theta = EARTH_ROTATION * dt[j];
    const double c = std::cos(theta), sn = std::sin(theta);
    xyz[0][j] = p[0] * c - p[1] * sn;
    xyz[1][j] = p[0] * sn + p[1] * c;
    xyz[2][j] = p[2];
  }
  double pos[3];
  for (int c = 0; c < 3; ++c) {
    pos[c] = NevilleInterpolate(dt, xyz[c]);
    if (!std::isfinite(pos[c])) return 0;  // coinciding record times
  }

  const float* sd = records[static_cast<std::size_t>(i)].std[s];
  double sd_m = std::sqrt(static_cast<double>(sd[0]) * sd[0] + static_cast<double>(sd[1]) * sd[1] +
                          static_cast<double>(sd[2]) * sd[2]);
  // Outside the records the error grows with the square of the distance.
  if (dt[0] > 0.0) {
    sd_m += PRECISE_POSITION_ERROR_RATE * dt[0] * dt[0] / 2.0;
  } else if (dt[PRECISE_INTERPOLATION_RECORDS - 1] < 0.0) {
    const double d = dt[PRECISE_INTERPOLATION_RECORDS - 1];
    sd_m += PRECISE_POSITION_ERROR_RATE * d * d / 2.0;
  }

  ClockPick pick;
  if (!InterpolateClock(
          records, i, t, sd_m, false, [s](const core::peph_t& r) { return r.pos[s][3]; },
          [s](const core::peph_t& r) { return static_cast<double>(r.std[s][3]); }, &pick) ||
      !std::isfinite(pick.clock) || !std::isfinite(sd_m) || !std::isfinite(pick.sd_m)) {
    return 0;
  }
  for (int c = 0; c < 3; ++c) rs[c] = pos[c];
  *dts = pick.clock;
  *position_var = sd_m * sd_m;
  *clock_var = pick.sd_m * pick.sd_m;
  return 1;
}

int CEphemeris::PreciseClock(GnssTime t, int sat, const NavSet& nav, double* dts,
                             double* clock_var) const {
  if (!ValidSatellite(sat)) return 0;
  const std::vector<PreciseClockRecord>& records = nav.pclk;
  // Clock records that do not cover t leave the orbit records' clock.
  if (records.size() < 2 || !WithinWindow(records, t)) return 1;
  const int s = sat - 1;
  ClockPick pick;
  if (!InterpolateClock(
          records, LastBefore(records, t), t, 0.0, true,
          [s](const PreciseClockRecord& r) { return r.clk[s]; },
          [s](const PreciseClockRecord& r) { return static_cast<double>(r.std[s]); }, &pick) ||
      !std::isfinite(pick.clock) || !std::isfinite(pick.sd_m)) {
    return 0;
  }
  *dts = pick.clock;
  *clock_var = pick.sd_m * pick.sd_m;
  return 1;
}

void CEphemeris::SatelliteAntennaOffset(GnssTime t, const double* rs,
                                        const SatelliteAntennaRecord& antenna, double* offset,
                                        EarthRotationCache* cache) const {
  offset[0] = offset[1] = offset[2] = 0.0;
  const double* body = antenna.offset[0];
  // No offset: nothing to turn, and no Sun to compute.
  if (body[0] == 0.0 && body[1] == 0.0 && body[2] == 0.0) return;

  double sun[3];
  SunPositionEcef(GpsToUtc(t), sun, nullptr, cache);
  // Nominal attitude: z to the Earth's centre, y perpendicular to the plane of
  // the Earth, satellite and Sun, x completing the right-handed frame.
  double ez[3] = {-rs[0], -rs[1], -rs[2]};
  double es[3] = {sun[0] - rs[0], sun[1] - rs[1], sun[2] - rs[2]};
  double ey[3], ex[3];
  if (!Normalise(ez) || !Normalise(es)) return;
  Cross(ez, es, ey);
  if (!Normalise(ey)) return;  // Sun, satellite and Earth in a line
  Cross(ey, ez, ex);
  for (int i = 0; i < 3; ++i) offset[i] = body[0] * ex[i] + body[1] * ey[i] + body[2] * ez[i];
}

double CEphemeris::NevilleInterpolate(const double* x, double* y) const {
  constexpr int N = PRECISE_INTERPOLATION_RECORDS;
  for (int j = 1; j < N; ++j) {
    for (int i = 0; i < N - j; ++i) {
      y[i] = (x[i + j] * y[i] - x[i] * y[i + 1]) / (x[i + j] - x[i]);
    }
  }
  return y[0];
}

}  // namespace morvex::gnss
