/*
 * Computes satellite positions, velocities, clocks and variances from either broadcast records or
 * a precise source. Broadcast records are solved as Kepler orbits for GPS, Galileo, QZSS and
 * BeiDou, and by Runge-Kutta integration for GLONASS. SatellitePositions handles one epoch: it
 * takes each observation's pseudorange and picks the nearest record with Choose. It then moves the
 * receive time back to the transmit time and corrects that by the satellite clock, before asking
 * StateOf or PrecisePosition for the state. StateOf evaluates an orbit twice, 1 ms apart, to get
 * velocity and clock drift. The Chosen pointers point into the NavSet, so they are only valid
 * while that set is unchanged.
 */
#include "gnss/ephemeris.h"

#include <cmath>

#include "gnss/coordinates.h"
#include "gnss/matrix.h"
#include "gnss/models.h"

namespace morvex::gnss {

namespace {

using core::eph_t;
using core::geph_t;

// GPS and QZSS use this GM value; Galileo and BeiDou use GM_GALILEO, as chosen in KeplerPosition.
constexpr double GM_GPS = 3.986005e14;         // m^3/s^2, IS-GPS-200; also QZSS
constexpr double GM_GALILEO = 3.986004418e14;  // Galileo OS-SIS-ICD; also BeiDou
// Every Kepler system uses this value in the relativistic clock term, whichever GM its orbit used.
constexpr double GM_RELATIVITY = 3.986005e14;  // the clock term uses the GPS value for all
// The speed of light squared, in m^2/s^2, which divides the relativistic clock term.
constexpr double SPEED_OF_LIGHT_SQUARED = 8.987551787368176e16;
// BeiDou geostationary orbits are turned with the Earth at this rate, not at EARTH_ROTATION.
constexpr double BEIDOU_EARTH_ROTATION = 7.292115e-5;     // rad/s, CGCS2000
constexpr double BEIDOU_GEO_TILT = -0.08726646259971647;  // -5 degrees
// Kepler's equation is solved when the eccentric anomaly (rad) changes by no more than this
// between iterations.
constexpr double KEPLER_TOLERANCE = 1e-12;
constexpr double VELOCITY_INTERVAL_S = 0.001;

// GLONASS ICD 5.1 appendix A.3.1.2 (PZ-90 force model).
constexpr double GLONASS_GM = 3.9860044e14;
constexpr double GLONASS_J2_TERM = 2.633267117769225e25;  // 1.5 J2 GM a^2
// The square of the Earth's rotation rate, which gives the centrifugal terms of
// GlonassDerivatives.
constexpr double GLONASS_OMEGA_SQUARED = 5.3174941173225e-9;
// Twice the Earth's rotation rate, which gives the Coriolis terms.
constexpr double GLONASS_TWO_OMEGA = 1.458423e-4;
// The fixed Runge-Kutta step. The last step is shortened, so tk = 150 s is covered as 60, 60 and
// 30 s.
constexpr double GLONASS_STEP_S = 60.0;
// A broadcast state is valid for minutes; integrating much more than a day
// from it is meaningless and would only burn time on a corrupt record.
constexpr double GLONASS_MAX_INTEGRATION_S = 86400.0;

// Returns false at the first NaN or infinity; with n = 0 it returns true.
bool AllFinite(const double* values, int n) {
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// Checks only the listed fields. SelectEphemeris skips any record that fails this check.
bool IsFinite(const eph_t& e) {
  const double values[] = {e.toe.sec, e.toc.sec,   e.sqrt_a, e.e,   e.i0,  e.omega0, e.omega, e.m0,
                           e.delta_n, e.omega_dot, e.idot,   e.a,   e.crc, e.crs,    e.cuc,   e.cus,
                           e.cic,     e.cis,       e.af0,    e.af1, e.af2, e.tgd[0]};
  return AllFinite(values, static_cast<int>(sizeof(values) / sizeof(values[0])));
}

// Does the same for a GLONASS record. Its frequency channel and health are not checked.
bool IsFinite(const geph_t& g) {
  const double values[] = {g.toe.sec, g.pos[0], g.pos[1], g.pos[2], g.vel[0], g.vel[1],
                           g.vel[2],  g.acc[0], g.acc[1], g.acc[2], g.tau_n,  g.gamma_n};
  return AllFinite(values, static_cast<int>(sizeof(values) / sizeof(values[0])));
}

// BeiDou geostationary satellites: PRN 1..5 (BDS-2) and 59..63 (BDS-3), as
// the BeiDou ICDs (B3I 1.0, 3.1) assign them.
bool IsBeidouGeo(int sat) {
  constexpr int LAST_BDS2_GEO_PRN = 5;
  constexpr int FIRST_BDS3_GEO_PRN = 59;
  // Only BeiDou satellites are geostationary here; other systems return false before the PRN is
  // looked at.
  if (core::SatelliteSystem(sat) != core::SYS_BEIDOU) return false;
  const int prn = core::SatellitePrn(sat);
  return prn <= LAST_BDS2_GEO_PRN || prn >= FIRST_BDS3_GEO_PRN;
}

// GLONASS and every other system fall outside this set, so Choose sends them elsewhere or leaves
// both pointers null.
bool UsesKeplerOrbit(int system) {
  return system == core::SYS_GPS || system == core::SYS_GALILEO || system == core::SYS_QZSS ||
         system == core::SYS_BEIDOU;
}

// PZ-90 to WGS84: seven-parameter similarity transformation.
void PzToWgs84(double* position) {
  // A rotation of a few microradians about each axis; rows hold matrix rows.
  CMatrix rotation(3, 3);
  const double rows[3][3] = {
      {1.0, -1.728e-6, -1.7e-8}, {1.728e-6, 1.0, 7.6e-8}, {1.7e-8, -7.6e-8, 1.0}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) rotation.At(r, c) = rows[r][c];
  }
  CMatrix pz(3, 1);
  CMatrix shift(3, 1);
  const double t[3] = {-0.47, -0.51, -1.56};
  for (int i = 0; i < 3; ++i) {
    pz.At(i, 0) = position[i];
    shift.At(i, 0) = t[i];
  }
  // Computes WGS84 = shift + (1 + 2.2e-8) * R * PZ-90, with the shift in metres.
  const CMatrix wgs =
      CMatrix::Add(shift, CMatrix::Multiply(CMatrix::Scale(1.000000022, rotation), pz));
  for (int i = 0; i < 3; ++i) position[i] = wgs.At(i, 0);
}

}  // namespace

// Fills 6 entries of rs, 2 of dts and one each of var and health for every index up to n, capped
// at MAX_EPOCH_SATELLITES.
void CEphemeris::SatellitePositions(GnssTime epoch, const core::satobs_t* obs, int n,
                                    const NavSet& nav, int source, double* rs, double* dts,
                                    double* var, int* health) const {
  // The satellites of one epoch are tens of milliseconds apart: the Earth
  // rotation behind their Sun directions (precise source) is mostly computed
  // once. The cache is this call's own.
  EarthRotationCache cache;
  // Each output is zeroed first, so a satellite skipped for lack of a pseudorange or a clock keeps
  // zeros and health 0.
  for (int i = 0; i < n && i < core::MAX_EPOCH_SATELLITES; ++i) {
    for (int j = 0; j < 6; ++j) rs[j + i * 6] = 0.0;
    dts[i * 2] = dts[1 + i * 2] = 0.0;
    var[i] = 0.0;
    health[i] = 0;

    double pseudorange = 0.0;
    // Takes the first frequency whose pseudorange is positive and finite.
    for (int f = 0; f < 3 && pseudorange == 0.0; ++f) {
      if (obs[i].p[f] > 0.0 && std::isfinite(obs[i].p[f])) pseudorange = obs[i].p[f];
    }
    if (pseudorange == 0.0) continue;

    // Clock and orbit are both taken from the record nearest the receiver
    // epoch, so it is chosen once for the observation.
    const Chosen chosen = Choose(epoch, obs[i].sat, -1, nav);
    // Transmit time from the range: a 20,000 km pseudorange moves the time back by about 0.067 s.
    GnssTime t = TimeAdd(obs[i].time, -pseudorange / SPEED_OF_LIGHT);
    double bias = 0.0;
    if (!ClockOf(t, chosen, &bias)) continue;
    // The satellite clock bias is removed after the range delay; this is why the clock is
    // evaluated before the orbit.
    t = TimeAdd(t, -bias);

    // A failure of the orbit step below leaves health -1, which tells it apart from a satellite
    // never tried.
    health[i] = -1;
    if (source == EPHEMERIS_BROADCAST) {
      if (!StateOf(t, chosen, rs + i * 6, dts + i * 2, var + i, health + i)) continue;
    } else if (source == EPHEMERIS_PRECISE) {
      if (!PrecisePosition(t, obs[i].sat, nav, rs + i * 6, dts + i * 2, var + i, &cache)) continue;
      health[i] = 0;
    } else {
      continue;
    }
    // A source without clock: take the broadcast clock with a wide variance.
    if (dts[i * 2] == 0.0 && ClockOf(t, chosen, &bias)) {
      dts[i * 2] = bias;
      dts[1 + i * 2] = 0.0;
      var[i] = CLOCK_ONLY_VARIANCE;
    }
  }
}

// Returns 1 on success. On failure it returns 0, and health ends at -1 for the precise or an
// unknown source.
int CEphemeris::SatellitePosition(GnssTime t, GnssTime epoch, int sat, int source,
                                  const NavSet& nav, double* rs, double* dts, double* var,
                                  int* health, EarthRotationCache* cache) const {
  *health = 0;
  if (source == EPHEMERIS_BROADCAST) {
    return BroadcastSatellitePosition(t, epoch, sat, -1, nav, rs, dts, var, health);
  }
  if (source == EPHEMERIS_PRECISE && PrecisePosition(t, sat, nav, rs, dts, var, cache)) return 1;
  *health = -1;
  return 0;
}

// With iode -1 the record nearest the epoch is used; with iode >= 0 only a record of that IODE is
// used.
int CEphemeris::BroadcastSatellitePosition(GnssTime t, GnssTime epoch, int sat, int iode,
                                           const NavSet& nav, double* rs, double* dts, double* var,
                                           int* health) const {
  *health = -1;
  return StateOf(t, Choose(epoch, sat, iode, nav), rs, dts, var, health);
}

int CEphemeris::SatelliteClock(GnssTime t, GnssTime epoch, int sat, const NavSet& nav,
                               double* dts) const {
  return ClockOf(t, Choose(epoch, sat, -1, nav), dts) ? 1 : 0;
}

// Sets at most one of the two pointers. Both stay null for other systems or when no record
// qualifies.
CEphemeris::Chosen CEphemeris::Choose(GnssTime epoch, int sat, int iode, const NavSet& nav) const {
  Chosen chosen;
  const int system = core::SatelliteSystem(sat);
  if (UsesKeplerOrbit(system)) {
    chosen.eph = SelectEphemeris(epoch, sat, iode, nav);
  } else if (system == core::SYS_GLONASS) {
    chosen.geph = SelectGlonassEphemeris(epoch, sat, iode, nav);
  }
  // SBAS ephemerides are never collected: nothing to choose.
  return chosen;
}

// The Kepler clock here has no relativistic term. On failure *dts is left untouched.
bool CEphemeris::ClockOf(GnssTime t, const Chosen& chosen, double* dts) const {
  double bias = 0.0;
  if (chosen.eph != nullptr) {
    bias = KeplerClock(t, *chosen.eph);
  } else if (chosen.geph != nullptr) {
    bias = GlonassClock(t, *chosen.geph);
  } else {
    return false;
  }
  if (!std::isfinite(bias)) return false;
  *dts = bias;
  return true;
}

// Position, velocity by a 1 ms difference, clock, drift and health at t.
int CEphemeris::StateOf(GnssTime t, const Chosen& chosen, double* rs, double* dts, double* var,
                        int* health) const {
  double now[3], later[3];
  double bias = 0.0, bias_later = 0.0, variance = 0.0, ignored = 0.0;
  // The second evaluation, 1 ms later, gives both the velocity and the clock drift.
  const GnssTime t_later = TimeAdd(t, VELOCITY_INTERVAL_S);
  int broadcast_health = 0;
  if (chosen.eph != nullptr) {
    if (!KeplerPosition(t, *chosen.eph, now, &bias, &variance) ||
        !KeplerPosition(t_later, *chosen.eph, later, &bias_later, &ignored)) {
      return 0;
    }
    broadcast_health = chosen.eph->health;
  } else if (chosen.geph != nullptr) {
    if (!GlonassPosition(t, *chosen.geph, now, &bias, &variance) ||
        !GlonassPosition(t_later, *chosen.geph, later, &bias_later, &ignored)) {
      return 0;
    }
    broadcast_health = chosen.geph->health;
  } else {
    return 0;
  }
  for (int i = 0; i < 3; ++i) {
    rs[i] = now[i];
    rs[i + 3] = (later[i] - now[i]) / VELOCITY_INTERVAL_S;
  }
  dts[0] = bias;
  dts[1] = (bias_later - bias) / VELOCITY_INTERVAL_S;
  *var = variance;
  *health = broadcast_health;
  // Converts only rs[0..2], the position; the velocity in rs[3..5] was already formed from the
  // PZ-90 positions.
  if (chosen.geph != nullptr) PzToWgs84(rs);
  return 1;
}

// With iode >= 0 the first matching record in the list that passes is returned. Otherwise the
// record whose toe is nearest the epoch is kept.
const eph_t* CEphemeris::SelectEphemeris(GnssTime epoch, int sat, int iode,
                                         const NavSet& nav) const {
  const eph_t* chosen = nullptr;
  double nearest = 0.0;
  for (const eph_t& eph : nav.eph) {
    if (eph.sat != sat || (iode >= 0 && eph.iode != iode)) continue;
    const double age = std::fabs(TimeDiff(eph.toe, epoch));
    // Written as !(age <= limit) so that a NaN age also drops the record.
    if (!(age <= EPHEMERIS_AGE_LIMIT_S) || !IsFinite(eph)) continue;
    if (iode >= 0) return &eph;
    // `<=`: of two equally near records the later one in the list wins.
    if (chosen == nullptr || age <= nearest) {
      chosen = &eph;
      nearest = age;
    }
  }
  return chosen;
}

const geph_t* CEphemeris::SelectGlonassEphemeris(GnssTime epoch, int sat, int iode,
                                                 const NavSet& nav) const {
  const geph_t* chosen = nullptr;
  double nearest = 0.0;
  for (const geph_t& geph : nav.geph) {
    if (geph.sat != sat || (iode >= 0 && geph.iode != iode)) continue;
    const double age = std::fabs(TimeDiff(geph.toe, epoch));
    if (!(age <= GLONASS_EPHEMERIS_AGE_LIMIT_S) || !IsFinite(geph)) continue;
    if (iode >= 0) return &geph;
    if (chosen == nullptr || age <= nearest) {
      chosen = &geph;
      nearest = age;
    }
  }
  return chosen;
}

bool CEphemeris::KeplerPosition(GnssTime t, const eph_t& eph, double* rs, double* dts,
                                double* var) const {
  rs[0] = rs[1] = rs[2] = 0.0;
  *dts = 0.0;
  *var = 0.0;
  if (eph.a <= 0.0) return true;  // no orbit: the range test drops the satellite

  // IS-GPS-200 table 20-IV.
  const int system = core::SatelliteSystem(eph.sat);
  // With IS-GPS-200 the mean motion is sqrt(GM / a^3) + delta_n. The GM depends on the system.
  const double gm =
      (system == core::SYS_GALILEO || system == core::SYS_BEIDOU) ? GM_GALILEO : GM_GPS;
  const double tk = TimeDiff(t, eph.toe);
  const double mean_motion = std::sqrt(gm / (eph.a * eph.a * eph.a)) + eph.delta_n;
  const double mean_anomaly = eph.m0 + mean_motion * tk;

  // Kepler's equation by fixed-point iteration; a corrupt eccentricity (at or
  // above 1) need not converge, so the loop is capped and such a satellite dropped.
  double ecc_anomaly = mean_anomaly;
  double previous = 0.0;
  double sin_e = 0.0;
  int iterations = 0;
  // When the mean anomaly is exactly 0 the loop body never runs, and sin_e stays 0, which matches
  // E = 0.
  while (std::fabs(ecc_anomaly - previous) > KEPLER_TOLERANCE) {
    if (iterations++ >= KEPLER_MAX_ITERATIONS) return false;
    previous = ecc_anomaly;
    sin_e = std::sin(previous);
    ecc_anomaly = mean_anomaly + eph.e * sin_e;
  }
  const double cos_e = std::cos(ecc_anomaly);

  // Argument of latitude: the true anomaly from E plus the argument of perigee, before its
  // harmonic correction.
  double u = std::atan2(std::sqrt(1.0 - eph.e * eph.e) * sin_e, cos_e - eph.e) + eph.omega;
  const double sin_2u = std::sin(2.0 * u);
  const double cos_2u = std::cos(2.0 * u);
  // Radius, inclination and argument of latitude each receive their second-harmonic sine and
  // cosine corrections from the same 2u.
  const double r = eph.a * (1.0 - eph.e * cos_e) + eph.crs * sin_2u + eph.crc * cos_2u;
  const double i = eph.i0 + eph.idot * tk + eph.cis * sin_2u + eph.cic * cos_2u;
  u += eph.cus * sin_2u + eph.cuc * cos_2u;
  const double x = r * std::cos(u);
  const double y = r * std::sin(u);
  const double cos_i = std::cos(i);
  // The node is counted from the start of the system's own week: BeiDou
  // records hold toe in GPS time, and BDT weeks start 14 s later.
  const double toe_sow =
      system == core::SYS_BEIDOU ? TimeToBdtWeek(eph.toe) : TimeToGpsWeek(eph.toe);

  if (IsBeidouGeo(eph.sat)) {
    // BeiDou ICD 5.2.4.12: geostationary orbits are computed in an inertial-like
    // frame, tilted by -5 degrees and then turned with the Earth.
    const double node = eph.omega0 + eph.omega_dot * tk - BEIDOU_EARTH_ROTATION * toe_sow;
    const double sin_o = std::sin(node), cos_o = std::cos(node);
    CMatrix g(3, 1);
    g.At(0, 0) = x * cos_o - y * cos_i * sin_o;
    g.At(1, 0) = x * sin_o + y * cos_i * cos_o;
    g.At(2, 0) = y * std::sin(i);
    const double phi = BEIDOU_GEO_TILT;
    const double theta = BEIDOU_EARTH_ROTATION * tk;
    CMatrix rx(3, 3), rz(3, 3);
    rx.At(0, 0) = 1.0;
    rx.At(1, 1) = std::cos(phi);
    rx.At(1, 2) = std::sin(phi);
    rx.At(2, 1) = -std::sin(phi);
    rx.At(2, 2) = std::cos(phi);
    rz.At(0, 0) = std::cos(theta);
    rz.At(0, 1) = std::sin(theta);
    rz.At(1, 0) = -std::sin(theta);
    rz.At(1, 1) = std::cos(theta);
    rz.At(2, 2) = 1.0;
    // Computes position = Rz(theta) * Rx(-5 degrees) * g, which tilts the orbit first and then
    // turns it with the Earth.
    const CMatrix position = CMatrix::Multiply(CMatrix::Multiply(rz, rx), g);
    for (int k = 0; k < 3; ++k) rs[k] = position.At(k, 0);
  } else {
    // Longitude of the ascending node in the Earth-fixed frame, which drifts with omega_dot minus
    // the Earth's rotation.
    const double node =
        eph.omega0 + (eph.omega_dot - EARTH_ROTATION) * tk - EARTH_ROTATION * toe_sow;
    const double sin_o = std::sin(node), cos_o = std::cos(node);
    rs[0] = x * cos_o - y * cos_i * sin_o;
    rs[1] = x * sin_o + y * cos_i * cos_o;
    rs[2] = y * std::sin(i);
  }

  // Clock with the relativistic term -2 sqrt(GM A) e sin(E) / c^2 (IS-GPS-200 20.3.3.3.3.1).
  const double tc = TimeDiff(t, eph.toc);
  *dts = eph.af0 + eph.af1 * tc + eph.af2 * tc * tc -
         2.0 * std::sqrt(GM_RELATIVITY * eph.a) * eph.e * sin_e / SPEED_OF_LIGHT_SQUARED;
  *var = UraVariance(eph.ura_index);
  // On a non-finite result the outputs are zeroed again and the satellite is reported as failed.
  if (!AllFinite(rs, 3) || !std::isfinite(*dts)) {
    rs[0] = rs[1] = rs[2] = 0.0;
    *dts = 0.0;
    return false;
  }
  return true;
}

// Only the polynomial af0 + af1 tc + af2 tc^2, used to correct the transmit time.
double CEphemeris::KeplerClock(GnssTime t, const eph_t& eph) const {
  const double tc = TimeDiff(t, eph.toc);
  return eph.af0 + eph.af1 * tc + eph.af2 * tc * tc;
}

double CEphemeris::GlonassClock(GnssTime t, const geph_t& geph) const {
  double tk = TimeDiff(t, geph.toe);
  // tk is the satellite time; two steps take it to the system time.
  for (int i = 0; i < 2; ++i) tk -= -geph.tau_n + geph.gamma_n * tk;
  return -geph.tau_n + geph.gamma_n * tk;
}

bool CEphemeris::GlonassPosition(GnssTime t, const geph_t& geph, double* rs, double* dts,
                                 double* var) const {
  double tk = TimeDiff(t, geph.toe);
  *dts = -geph.tau_n + geph.gamma_n * tk;
  double state[6];
  for (int i = 0; i < 3; ++i) {
    state[i] = geph.pos[i];
    state[i + 3] = geph.vel[i];
  }
  // Fails for more than a day from toe, or for a NaN tk. *dts is already set by then.
  if (!(std::fabs(tk) <= GLONASS_MAX_INTEGRATION_S)) return false;
  double h = tk < 0.0 ? -GLONASS_STEP_S : GLONASS_STEP_S;
  // Integration stops once the remaining time is under 1 ns.
  while (std::fabs(tk) > 1e-9) {
    if (std::fabs(tk) < GLONASS_STEP_S) h = tk;
    GlonassStep(h, state, geph.acc);
    tk -= h;
  }
  for (int i = 0; i < 3; ++i) rs[i] = state[i];
  *var = GLONASS_ORBIT_VARIANCE;
  return AllFinite(rs, 3) && std::isfinite(*dts);
}

void CEphemeris::GlonassDerivatives(const double* state, const double* acc,
                                    double* derivative) const {
  const double r2 = Dot(state, state, 3);
  // A zero radius would divide by zero; the derivative is zeroed instead.
  if (r2 <= 0.0) {
    for (int i = 0; i < 6; ++i) derivative[i] = 0.0;
    return;
  }
  const double r3 = r2 * std::sqrt(r2);
  // a = 1.5 J2 GM ae^2 / r^5, which scales the oblateness terms.
  const double a = GLONASS_J2_TERM / r2 / r3;
  const double b = -GLONASS_GM / r3 - a * (1.0 - 5.0 * state[2] * state[2] / r2);
  // The centrifugal term adds to x and y only; z gets the J2-modified gravity (b - 2a).
  const double c = b + GLONASS_OMEGA_SQUARED;
  derivative[0] = state[3];
  derivative[1] = state[4];
  derivative[2] = state[5];
  derivative[3] = c * state[0] + GLONASS_TWO_OMEGA * state[4] + acc[0];
  derivative[4] = c * state[1] - GLONASS_TWO_OMEGA * state[3] + acc[1];
  derivative[5] = (b - 2.0 * a) * state[2] + acc[2];
}

// Classic fourth-order Runge-Kutta. The broadcast lunisolar acceleration acc is held constant
// through the step.
void CEphemeris::GlonassStep(double h, double* state, const double* acc) const {
  double k1[6], k2[6], k3[6], k4[6], w[6];
  GlonassDerivatives(state, acc, k1);
  for (int i = 0; i < 6; ++i) w[i] = state[i] + k1[i] * h / 2.0;
  GlonassDerivatives(w, acc, k2);
  for (int i = 0; i < 6; ++i) w[i] = state[i] + k2[i] * h / 2.0;
  GlonassDerivatives(w, acc, k3);
  for (int i = 0; i < 6; ++i) w[i] = state[i] + k3[i] * h;
  GlonassDerivatives(w, acc, k4);
  for (int i = 0; i < 6; ++i) state[i] += h * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]) / 6.0;
}

double CEphemeris::UraVariance(int ura_index) const {
  if (ura_index < 0 || ura_index > 14) return core::UraTable[14];
  // For indexes 0 to 14 the table value is squared to give the variance.
  const double ura = core::UraTable[static_cast<std::size_t>(ura_index)];
  return ura * ura;
}

}  // namespace morvex::gnss
