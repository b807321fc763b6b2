#include "gnss/earth_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace morvex::gnss {
namespace {

constexpr double PI = 3.141592653589793;
constexpr double DEG = PI / 180.0;
constexpr double ARCSEC = ARCSEC_TO_RAD;
constexpr double SECONDS_OF_TIME = PI / 43200.0;  // one second of sidereal time in radians

double Norm(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Angle between two directions given by right ascension and declination.
double Separation(double ra1, double dec1, double ra2, double dec2) {
  const double c =
      std::sin(dec1) * std::sin(dec2) + std::cos(dec1) * std::cos(dec2) * std::cos(ra1 - ra2);
  return std::acos(std::min(1.0, std::max(-1.0, c)));
}

// Right ascension and declination of a body from its ECEF position and the
// Greenwich apparent sidereal time.
void EquatorialOfDate(const double* ecef, double gast, double* ra, double* dec) {
  *dec = std::asin(ecef[2] / Norm(ecef));
  *ra = std::atan2(ecef[1], ecef[0]) + gast;
}

TEST(Nutation1980, TableRowsMatchTheirPeriodsAndAmplitudeSums) {
  // Rates of l, l', F, D and Omega in degrees per day (the linear terms of the
  // fundamental arguments): a mistyped multiplier moves a row's period.
  const double rates[5] = {1717915923.2178, 129596581.0481, 1739527262.8478, 1602961601.209,
                           -6962890.2665};
  double a = 0.0, b = 0.0, c = 0.0, d = 0.0, abs_a = 0.0, abs_c = 0.0;
  for (int i = 0; i < NUTATION_TERM_COUNT; ++i) {
    const NutationTerm& t = NUTATION_1980[i];
    SCOPED_TRACE(i + 1);
    const int m[5] = {t.l, t.lp, t.f, t.d, t.om};
    double rate = 0.0;
    for (int k = 0; k < 5; ++k) rate += m[k] * rates[k] / 3600.0 / 36525.0;
    EXPECT_NEAR(360.0 / rate, t.period_days, 0.051 + 1e-5 * std::fabs(t.period_days));
    a += t.a, b += t.b, c += t.c, d += t.d_coef;
    abs_a += std::fabs(t.a), abs_c += std::fabs(t.c);
  }
  // Sums over the 106 published rows (units of 0.0001").
  EXPECT_DOUBLE_EQ(a, -184152.0);
  EXPECT_NEAR(b, -178.7, 1e-9);
  EXPECT_DOUBLE_EQ(c, 98298.0);
  EXPECT_NEAR(d, 5.3, 1e-9);
  EXPECT_DOUBLE_EQ(abs_a, 194368.0);
  EXPECT_DOUBLE_EQ(abs_c, 100762.0);
}

TEST(Nutation1980, PublishedValueFor1987April10) {
  // J. Meeus, Astronomical Algorithms (2nd ed.), example 22.a: 1987 April 10,
  // 0h TD (JDE 2446895.5): delta psi = -3.788", delta epsilon = +9.443",
  // with the full IAU 1980 series.
  constexpr double TOLERANCE_ARCSEC = 0.001;
  const double t = (2446895.5 - 2451545.0) / 36525.0;
  double dpsi = 0.0, deps = 0.0;
  Nutation1980(t, FundamentalArguments(t), &dpsi, &deps);
  EXPECT_NEAR(dpsi / ARCSEC, -3.788, TOLERANCE_ARCSEC);
  EXPECT_NEAR(deps / ARCSEC, 9.443, TOLERANCE_ARCSEC);
  // The same example's Moon node: Omega = 11.2531 degrees.
  EXPECT_NEAR(FundamentalArguments(t)[4] / DEG, 11.2531, 1e-4);
}

TEST(InertialToEcef, ApparentSiderealTimeAndOrthonormalRotation) {
  // Meeus example 12.a: 1987 April 10, 0h UT: mean sidereal time 13h10m46.3668s,
  // apparent 13h10m46.1351s.
  constexpr double TOLERANCE_S = 0.001;
  double u[9], gast = 0.0;
  InertialToEcef(CalendarToTime({1987, 4, 10, 0, 0, 0}), u, &gast);
  EXPECT_NEAR(gast / SECONDS_OF_TIME, 13 * 3600 + 10 * 60 + 46.1351, TOLERANCE_S);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double dot = 0.0;
      for (int k = 0; k < 3; ++k) dot += u[k + 3 * i] * u[k + 3 * j];
      EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-15);
    }
  }
}

TEST(InertialToEcef, ReusesTheRotationWithinTheWindow) {
  const GnssTime t = CalendarToTime({2020, 6, 25, 1, 0, 0});
  EarthRotationCache cache;
  double first[9], again[9], fresh[9], later[9], gast = 0.0, gast_again = 0.0;
  InertialToEcef(t, first, &gast, &cache);
  // 5 ms on: the kept rotation, exactly, although the Earth turned 0.07".
  InertialToEcef(TimeAdd(t, 0.005), again, &gast_again, &cache);
  InertialToEcef(TimeAdd(t, 0.005), fresh, &gast_again, nullptr);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(again[i], first[i]);
  EXPECT_NE(fresh[0], first[0]);
  // 20 ms on: computed anew and kept.
  InertialToEcef(TimeAdd(t, 0.02), later, &gast, &cache);
  EXPECT_NE(later[0], first[0]);
  EXPECT_EQ(cache.utc.sec, TimeAdd(t, 0.02).sec);
}

TEST(InertialToEcef, ConversionsSideBySideKeepTheirOwnCache) {
  // Two threads, each with its own cache, as two conversions of one process:
  // every result equals the one computed alone.
  const GnssTime start = CalendarToTime({2020, 6, 25, 0, 0, 0});
  constexpr int STEPS = 200;
  auto run = [&](double offset_s, std::vector<double>* out) {
    EarthRotationCache cache;
    for (int i = 0; i < STEPS; ++i) {
      double sun[3];
      SunPositionEcef(TimeAdd(start, offset_s + i * 0.004), sun, nullptr, &cache);
      out->insert(out->end(), sun, sun + 3);
    }
  };
  std::vector<double> alone_a, alone_b, threaded_a, threaded_b;
  run(0.0, &alone_a);
  run(3600.0, &alone_b);
  std::thread a(run, 0.0, &threaded_a);
  std::thread b(run, 3600.0, &threaded_b);
  a.join();
  b.join();
  EXPECT_EQ(threaded_a, alone_a);
  EXPECT_EQ(threaded_b, alone_b);
}

TEST(SunPositionEcef, PublishedApparentPlaces) {
  // Apparent right ascension and declination of the Sun of date.
  //  - J. Meeus, Astronomical Algorithms (2nd ed.), example 25.b (VSOP87):
  //    1992 October 13, 0h TD: 13h13m30.749s, -7 deg 47' 01.74", 0.99760775 AU.
  //  - US Naval Observatory, Earth's seasons: March equinox 2020 March 20
  //    03:50 UT (apparent longitude 0: right ascension 0, declination 0) and
  //    June solstice 2020 June 20 21:43 UT (longitude 90 deg: right ascension
  //    6h, declination the true obliquity, 23.437 deg).
  constexpr double DIRECTION_TOLERANCE_DEG = 0.05;
  constexpr double DISTANCE_TOLERANCE = 1e-4;  // relative
  struct Case {
    const char* name;
    Calendar utc;
    double ra_deg, dec_deg;
    double distance_au;  // 0: not published
  };
  const Case cases[] = {
      {"Meeus 25.b",
       {1992, 10, 13, 0, 0, 0},
       (13 + 13 / 60.0 + 30.749 / 3600.0) * 15.0,
       -(7 + 47 / 60.0 + 1.74 / 3600.0),
       0.99760775},
      {"March equinox 2020", {2020, 3, 20, 3, 50, 0}, 0.0, 0.0, 0.0},
      {"June solstice 2020", {2020, 6, 20, 21, 43, 0}, 90.0, 23.437, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double sun[3], gast = 0.0;
    SunPositionEcef(CalendarToTime(c.utc), sun, &gast);
    double ra = 0.0, dec = 0.0;
    EquatorialOfDate(sun, gast, &ra, &dec);
    EXPECT_LT(Separation(ra, dec, c.ra_deg * DEG, c.dec_deg * DEG) / DEG, DIRECTION_TOLERANCE_DEG);
    if (c.distance_au > 0.0) {
      EXPECT_NEAR(Norm(sun) / (c.distance_au * 149597870691.0), 1.0, DISTANCE_TOLERANCE);
    }
  }
}

TEST(MoonPosition, PublishedApparentPlaceFor1992April12) {
  // Meeus example 47.a: 1992 April 12, 0h TD: apparent right ascension
  // 134.688470 deg, declination 13.768368 deg, distance 368409.7 km. The
  // low-precision series are good to about 0.3 deg in longitude and 0.003 deg
  // in parallax.
  constexpr double DIRECTION_TOLERANCE_DEG = 0.3;
  constexpr double DISTANCE_TOLERANCE = 5e-3;  // relative
  double moon[3], u[9], gast = 0.0;
  const GnssTime t = CalendarToTime({1992, 4, 12, 0, 0, 0});
  SunMoonInertial(t, nullptr, moon);
  InertialToEcef(t, u, &gast);
  double ecef[3] = {};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) ecef[i] += u[i + 3 * k] * moon[k];
  }
  double ra = 0.0, dec = 0.0;
  EquatorialOfDate(ecef, gast, &ra, &dec);
  EXPECT_LT(Separation(ra, dec, 134.688470 * DEG, 13.768368 * DEG) / DEG, DIRECTION_TOLERANCE_DEG);
  EXPECT_NEAR(Norm(moon) / 368409.7e3, 1.0, DISTANCE_TOLERANCE);
}

}  // namespace
}  // namespace morvex::gnss
