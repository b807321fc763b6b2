#include "gnss/earth_models.h"

#include <cmath>

#include "gnss/matrix.h"

namespace morvex::gnss {

namespace {

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 2.0 * PI;
constexpr double DEG_TO_RAD = PI / 180.0;
constexpr double SECONDS_PER_CENTURY = 86400.0 * 36525.0;
// TT - GPS time: TAI - GPS is 19 s, TT - TAI is 32.184 s.
constexpr double TT_MINUS_GPS_S = 19.0 + 32.184;
constexpr double ASTRONOMICAL_UNIT_M = 149597870691.0;
constexpr double EARTH_EQUATORIAL_RADIUS_M = 6378137.0;

// 2000-01-01 12:00:00, the epoch J2000.0 (10957 days and 12 hours after 1970).
constexpr GnssTime J2000 = {946728000, 0.0};

double Centuries(GnssTime t) { return TimeDiff(t, J2000) / SECONDS_PER_CENTURY; }

// x modulo m in [0, m).
double Wrap(double x, double m) {
  const double r = std::fmod(x, m);
  return r < 0.0 ? r + m : r;
}

// Frame rotations about the x, y and z axes (column-major 3x3).
void Rx(double a, double* r) {
  const double c = std::cos(a), s = std::sin(a);
  r[0] = 1.0, r[3] = 0.0, r[6] = 0.0;
  r[1] = 0.0, r[4] = c, r[7] = s;
  r[2] = 0.0, r[5] = -s, r[8] = c;
}
void Ry(double a, double* r) {
  const double c = std::cos(a), s = std::sin(a);
  r[0] = c, r[3] = 0.0, r[6] = -s;
  r[1] = 0.0, r[4] = 1.0, r[7] = 0.0;
  r[2] = s, r[5] = 0.0, r[8] = c;
}
void Rz(double a, double* r) {
  const double c = std::cos(a), s = std::sin(a);
  r[0] = c, r[3] = s, r[6] = 0.0;
  r[1] = -s, r[4] = c, r[7] = 0.0;
  r[2] = 0.0, r[5] = 0.0, r[8] = 1.0;
}

// c = a * b for 3x3 arrays; c may not alias a or b.
void Product(const double* a, const double* b, double* c) {
  MultiplyMatrices("NN", 3, 3, 3, 1.0, a, b, 0.0, c);
}

// IAU 1976 precession (Lieske et al. 1977) from J2000.0 to the mean equator and
// equinox of t centuries of TT; also the mean obliquity of date (rad).
void Precession(double t, double* p, double* mean_obliquity_rad) {
  const double t2 = t * t, t3 = t2 * t;
  const double zeta = (2306.2181 * t + 0.30188 * t2 + 0.017998 * t3) * ARCSEC_TO_RAD;
  const double theta = (2004.3109 * t - 0.42665 * t2 - 0.041833 * t3) * ARCSEC_TO_RAD;
  const double z = (2306.2181 * t + 1.09468 * t2 + 0.018203 * t3) * ARCSEC_TO_RAD;
  if (mean_obliquity_rad != nullptr) {
    *mean_obliquity_rad = (84381.448 - 46.8150 * t - 0.00059 * t2 + 0.001813 * t3) * ARCSEC_TO_RAD;
  }
  double r1[9], r2[9], r3[9], tmp[9];
  Rz(-z, r1);
  Ry(theta, r2);
  Rz(-zeta, r3);
  Product(r1, r2, tmp);
  Product(tmp, r3, p);
}

void ComputeInertialToEcef(GnssTime utc, double* rotation, double* gast_rad) {
  const double t = (TimeDiff(UtcToGps(utc), J2000) + TT_MINUS_GPS_S) / SECONDS_PER_CENTURY;
  const std::array<double, 5> f = FundamentalArguments(t);
  double dpsi = 0.0, deps = 0.0;
  Nutation1980(t, f, &dpsi, &deps);

  double p[9], eps = 0.0;
  Precession(t, p, &eps);

  // N = Rx(-eps - deps) Rz(-dpsi) Rx(eps): mean to true equator and equinox.
  double r1[9], r2[9], r3[9], tmp[9], n[9];
  Rx(-eps - deps, r1);
  Rz(-dpsi, r2);
  Rx(eps, r3);
  Product(r1, r2, tmp);
  Product(tmp, r3, n);

  // Greenwich mean sidereal time, IAU 1982 (Aoki et al. 1982), with UT1 = UTC;
  // the equation of the equinoxes with the IERS 1996 terms in Omega.
  GnssTime day_start;
  const double seconds_of_day = SecondsOfDay(utc, &day_start);
  const double t0 = TimeDiff(day_start, J2000) / SECONDS_PER_CENTURY;
  const double gmst_s = 24110.54841 + 8640184.812866 * t0 + 0.093104 * t0 * t0 -
                        6.2e-6 * t0 * t0 * t0 + 1.002737909350795 * seconds_of_day;
  const double gmst = Wrap(gmst_s, 86400.0) * PI / 43200.0;
  const double om = f[4];
  const double gast =
      Wrap(gmst + dpsi * std::cos(eps) +
               (0.00264 * std::sin(om) + 0.000063 * std::sin(2.0 * om)) * ARCSEC_TO_RAD,
           TWO_PI);

  // U = W R N P with the polar motion W = I (no pole coordinates).
  double r[9], np[9];
  Rz(gast, r);
  Product(n, p, np);
  Product(r, np, rotation);
  *gast_rad = gast;
}

}  // namespace

void InertialToEcef(GnssTime utc, double* rotation, double* gast_rad, EarthRotationCache* cache) {
  if (cache != nullptr && cache->valid &&
      std::fabs(TimeDiff(utc, cache->utc)) < EARTH_ROTATION_REUSE_S) {
    for (int i = 0; i < 9; ++i) rotation[i] = cache->rotation[i];
    *gast_rad = cache->gast_rad;
    return;
  }
  ComputeInertialToEcef(utc, rotation, gast_rad);
  if (cache != nullptr) {
    cache->valid = true;
    cache->utc = utc;
    for (int i = 0; i < 9; ++i) cache->rotation[i] = rotation[i];
    cache->gast_rad = *gast_rad;
  }
}

std::array<double, 5> FundamentalArguments(double t) {
  // IERS Conventions (1996), chapter 5: c0 in degrees, c1..c4 in arcseconds
  // per century to the power.
  static constexpr double C[5][5] = {
      {134.96340251, 1717915923.2178, 31.8792, 0.051635, -0.0002447},     // l
      {357.52910918, 129596581.0481, -0.5532, 0.000136, -1.149e-5},       // l'
      {93.27209062, 1739527262.8478, -12.7512, -0.001037, 4.17e-6},       // F
      {297.85019547, 1602961601.209, -6.3706, 0.006593, -3.169e-5},       // D
      {125.04455501, -6962890.2665, 7.4722, 0.007642609999999999, 0.0}};  // Omega
  const double tt[5] = {1.0, t, t * t, t * t * t, t * t * t * t};
  std::array<double, 5> f{};
  for (int i = 0; i < 5; ++i) {
    double arcsec = C[i][0] * 3600.0;
    for (int j = 1; j < 5; ++j) arcsec += C[i][j] * tt[j];
    f[i] = Wrap(arcsec * ARCSEC_TO_RAD, TWO_PI);
  }
  return f;
}

void Nutation1980(double t, const std::array<double, 5>& f, double* dpsi_rad, double* deps_rad) {
  constexpr double UNIT_RAD = 1e-4 * ARCSEC_TO_RAD;  // table unit 0.0001"
  double dpsi = 0.0, deps = 0.0;
  for (const NutationTerm& term : NUTATION_1980) {
    const double arg =
        term.l * f[0] + term.lp * f[1] + term.f * f[2] + term.d * f[3] + term.om * f[4];
    dpsi += (term.a + term.b * t) * std::sin(arg);
    deps += (term.c + term.d_coef * t) * std::cos(arg);
  }
  *dpsi_rad = dpsi * UNIT_RAD;
  *deps_rad = deps * UNIT_RAD;
}

void SunMoonInertial(GnssTime ut, double* sun, double* moon) {
  const double t = Centuries(ut);
  const double eps = (23.439291 - 0.0130042 * t) * DEG_TO_RAD;
  const double sin_e = std::sin(eps), cos_e = std::cos(eps);

  // The series below give ecliptic coordinates of the mean equinox of date and
  // equatorial ones on the mean equator of date; the transpose of the
  // precession matrix takes them to J2000.0, the frame InertialToEcef starts
  // from (else precession would be applied twice: 0.3 degree in 2020).
  double p[9];
  Precession(t, p, nullptr);
  auto to_j2000 = [&p](const double* of_date, double* out) {
    MultiplyMatrices("TN", 3, 1, 3, 1.0, p, of_date, 0.0, out);
  };

  if (sun != nullptr) {
    // Low-precision solar coordinates (Astronomical Almanac, section C).
    const double m = (357.5277233 + 35999.05034 * t) * DEG_TO_RAD;
    const double lambda =
        (280.460 + 36000.770 * t + 1.914666471 * std::sin(m) + 0.019994643 * std::sin(2.0 * m)) *
        DEG_TO_RAD;
    const double r = ASTRONOMICAL_UNIT_M *
                     (1.000140612 - 0.016708617 * std::cos(m) - 0.000139589 * std::cos(2.0 * m));
    const double of_date[3] = {r * std::cos(lambda), r * cos_e * std::sin(lambda),
                               r * sin_e * std::sin(lambda)};
    to_j2000(of_date, sun);
  }
  if (moon != nullptr) {
    // Low-precision lunar coordinates (Astronomical Almanac, section D).
    const std::array<double, 5> f = FundamentalArguments(t);
    const double l = f[0], lp = f[1], ff = f[2], d = f[3];
    const double lambda =
        (218.32 + 481267.883 * t + 6.29 * std::sin(l) - 1.27 * std::sin(l - 2.0 * d) +
         0.66 * std::sin(2.0 * d) + 0.21 * std::sin(2.0 * l) - 0.19 * std::sin(lp) -
         0.11 * std::sin(2.0 * ff)) *
        DEG_TO_RAD;
    const double beta = (5.13 * std::sin(ff) + 0.28 * std::sin(ff + l) - 0.28 * std::sin(ff - l) -
                         0.17 * std::sin(ff - 2.0 * d)) *
                        DEG_TO_RAD;
    const double parallax = (0.9508 + 0.0518 * std::cos(l) + 0.0095 * std::cos(l - 2.0 * d) +
                             0.0078 * std::cos(2.0 * d) + 0.0028 * std::cos(2.0 * l)) *
                            DEG_TO_RAD;
    const double r = EARTH_EQUATORIAL_RADIUS_M / std::sin(parallax);
    const double cb = std::cos(beta), sb = std::sin(beta);
    const double of_date[3] = {r * cb * std::cos(lambda),
                               r * (cos_e * cb * std::sin(lambda) - sin_e * sb),
                               r * (sin_e * cb * std::sin(lambda) + cos_e * sb)};
    to_j2000(of_date, moon);
  }
}

void SunPositionEcef(GnssTime utc, double* sun, double* gast_rad, EarthRotationCache* cache) {
  double inertial[3], rotation[9], gast = 0.0;
  SunMoonInertial(utc, inertial, nullptr);
  InertialToEcef(utc, rotation, &gast, cache);
  MultiplyMatrices("NN", 3, 1, 3, 1.0, rotation, inertial, 0.0, sun);
  if (gast_rad != nullptr) *gast_rad = gast;
}

}  // namespace morvex::gnss
