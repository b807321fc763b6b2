/*
 * Tests for the propagation models and measurement helpers: the Saastamoinen tropospheric delay
 * and its variance wrapper, azimuth and elevation seen from a geodetic place, the geometric range
 * with the Earth-rotation term, and the pseudorange correction for group delay and code bias.
 * Expected values are worked by hand, and degenerate input (below the horizon, at the Earth's
 * centre, missing data) is checked to give zeros instead of NaN.
 */
#include "gnss/models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gnss/coordinates.h"
#include "gnss/spp.h"

namespace morvex::gnss {
namespace {

constexpr double PI = 3.141592653589793;
constexpr double DEG = PI / 180.0;
constexpr double DELAY_TOLERANCE_M = 1e-4;  // the published values carry 4 decimals
constexpr double ANGLE_TOLERANCE_RAD = 1e-12;
constexpr double RANGE_TOLERANCE_M = 1e-6;

TEST(SaastamoinenDelay, StandardAtmosphereCases) {
  struct Case {
    const char* name;
    double lat_rad, height_m, elevation_rad, expected_m;
  };
  // Zenith at sea level on the equator: 2.3131 m hydrostatic + 0.1205 m wet.
  // Off zenith the delay grows with 1 / sin(elevation): twice at 30 degrees.
  const Case cases[] = {
      {"zenith at sea level", 0.0, 0.0, 90 * DEG, 2.4336},
      {"below sea level counts as sea level", 0.0, -50.0, 90 * DEG, 2.4336},
      {"30 degrees", 0.0, 0.0, 30 * DEG, 2 * 2.4336},
      // 1000 m: 281.66 K, 898.73 hPa; 2.0468 m hydrostatic + 0.0801 m wet.
      {"1000 m at latitude 45", 45 * DEG, 1000.0, 90 * DEG, 2.1269},
      {"above 10 km", 0.0, 10001.0, 90 * DEG, 0.0},
      {"on the horizon", 0.0, 0.0, 0.0, 0.0},
      {"below the horizon", 0.0, 0.0, -5 * DEG, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Geodetic place{c.lat_rad, 0.0, c.height_m};
    const double azel[2] = {0.0, c.elevation_rad};
    // The tolerance is doubled because each expected value is the sum of two values rounded to 4
    // decimals.
    EXPECT_NEAR(SaastamoinenDelay(place, azel, RELATIVE_HUMIDITY), c.expected_m,
                2 * DELAY_TOLERANCE_M);
  }
}

TEST(TroposphereCorrection, DelayBelowMinus100MetresIsZeroButVarianceStays) {
  const double zenith[2] = {0.0, 90 * DEG};
  double variance = 0.0;
  // At -150 m the delay is 0, but the variance is still written.
  EXPECT_EQ(TroposphereCorrection(Geodetic{0.0, 0.0, -150.0}, zenith, 1, &variance), 0.0);
  EXPECT_NEAR(variance, 0.0744, 1e-4);  // (0.3 / 1.1)^2
  EXPECT_NEAR(TroposphereCorrection(Geodetic{0.0, 0.0, 0.0}, zenith, 1, &variance), 2.4336,
              2 * DELAY_TOLERANCE_M);
}

TEST(AzimuthElevation, DirectionsSeenFromTheEquator) {
  struct Case {
    const char* name;
    Geodetic place;
    double unit[3];
    double azimuth, elevation;
  };
  // At latitude 0, longitude 0 east is +y, north +z and up +x.
  const double s = std::sqrt(0.5);
  const Case cases[] = {
      {"north on the horizon", {0, 0, 0}, {0, 0, 1}, 0.0, 0.0},
      {"east on the horizon", {0, 0, 0}, {0, 1, 0}, PI / 2, 0.0},
      {"west on the horizon", {0, 0, 0}, {0, -1, 0}, 3 * PI / 2, 0.0},
      {"overhead", {0, 0, 0}, {1, 0, 0}, 0.0, PI / 2},
      {"south at 45 degrees", {0, 0, 0}, {s, 0, -s}, PI, PI / 4},
      {"at the Earth's centre", {0, 0, -6378137.0}, {0, 1, 0}, 0.0, PI / 2},
      {"below the centre", {0, 0, -7000000.0}, {0, 0, 1}, 0.0, PI / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double azel[2] = {-1.0, -1.0};
    // Returns the elevation and also fills azel. The later call shows that azel may be nullptr.
    EXPECT_NEAR(AzimuthElevation(c.place, c.unit, azel), c.elevation, ANGLE_TOLERANCE_RAD);
    EXPECT_NEAR(azel[0], c.azimuth, ANGLE_TOLERANCE_RAD);
    EXPECT_NEAR(azel[1], c.elevation, ANGLE_TOLERANCE_RAD);
    EXPECT_NEAR(AzimuthElevation(c.place, c.unit, nullptr), c.elevation, ANGLE_TOLERANCE_RAD);
  }
}

TEST(GeometricRange, RangeWithSagnacTermOrRejection) {
  const double receiver[3] = {6378137.0, 0.0, 0.0};
  double unit[3] = {9, 9, 9};
  const double centre[3] = {0.0, 0.0, 0.0};
  // A satellite at the Earth's centre gives -1 and a zeroed unit vector.
  EXPECT_EQ(GeometricRange(centre, receiver, unit), -1.0);
  EXPECT_EQ(unit[0], 0.0);
  EXPECT_EQ(unit[1], 0.0);
  EXPECT_EQ(unit[2], 0.0);

  // Straight above: no Earth-rotation term.
  const double above[3] = {26e6, 0.0, 0.0};
  // 26e6 - 6378137 = 19621863 m. Along the x axis the rotation term x_s y_r - y_s x_r is zero, and
  // the unit vector is +x.
  EXPECT_NEAR(GeometricRange(above, receiver, unit), 19621863.0, RANGE_TOLERANCE_M);
  EXPECT_EQ(unit[0], 1.0);

  // Off to the side: hypot(6378137, 26e6) - 7.2921151467e-5 * 26e6 * 6378137 / c.
  const double aside[3] = {0.0, 26e6, 0.0};
  EXPECT_NEAR(GeometricRange(aside, receiver, unit), 26770851.161204085, RANGE_TOLERANCE_M);
}

// Gives every non-GLONASS satellite the same three wavelengths; GLONASS satellites keep none,
// which the unusable-observation cases rely on.
NavSet GpsNavSet() {
  NavSet nav;
  for (int sat = 0; sat < core::MaxSatellites; ++sat) {
    if (core::SatelliteSystem(sat + 1) == core::SYS_GLONASS) continue;  // no GLONASS ephemeris
    nav.lam[sat][0] = 0.19029367279836487;
    nav.lam[sat][1] = 0.24421021342456825;
    nav.lam[sat][2] = 0.25482804879085386;
  }
  return nav;
}

TEST(CorrectedPseudorange, RemovesTheGroupDelayOfTheFirstRecord) {
  NavSet nav = GpsNavSet();
  core::eph_t first;
  first.sat = 5;
  // 1e-8 s of group delay times c is 2.99792458 m, which is subtracted from the pseudorange.
  first.tgd[0] = 1e-8;
  core::eph_t later = first;
  later.tgd[0] = 5e-8;  // a newer record does not count: the first one in the list does
  nav.eph = {first, later};
  const PositioningOptions options;

  core::satobs_t obs;
  obs.sat = 5;
  obs.p[0] = 21000000.0;
  double variance = -1.0;
  EXPECT_NEAR(CorrectedPseudorange(nav, obs, options, &variance), 21000000.0 - 2.99792458,
              RANGE_TOLERANCE_M);
  EXPECT_EQ(variance, 0.09);

  // A P1-C1 bias applies to C/A code only.
  nav.code_bias[4][1] = 0.5;
  obs.code[0] = core::CODE_1C;
  EXPECT_NEAR(CorrectedPseudorange(nav, obs, options, &variance), 21000000.5 - 2.99792458,
              RANGE_TOLERANCE_M);
  obs.code[0] = core::CODE_1P;
  EXPECT_NEAR(CorrectedPseudorange(nav, obs, options, &variance), 21000000.0 - 2.99792458,
              RANGE_TOLERANCE_M);

  // No record of the satellite: no group delay.
  obs.sat = 6;
  // Satellite 6 has no record, so the pseudorange comes back unchanged.
  EXPECT_EQ(CorrectedPseudorange(nav, obs, options, &variance), 21000000.0);
}

TEST(CorrectedPseudorange, UnusableObservationsGiveZero) {
  const NavSet nav = GpsNavSet();
  const PositioningOptions options;
  struct Case {
    const char* name;
    int sat;
    double p0;
  };
  const Case cases[] = {
      {"GLONASS without ephemeris has no wavelength", 40, 21000000.0},
      {"no slot-0 pseudorange", 5, 0.0},
      {"satellite 0", 0, 21000000.0},
      {"pseudorange not a number", 5, std::numeric_limits<double>::quiet_NaN()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::satobs_t obs;
    obs.sat = static_cast<std::uint8_t>(c.sat);
    obs.p[0] = c.p0;
    double variance = -1.0;
    EXPECT_EQ(CorrectedPseudorange(nav, obs, options, &variance), 0.0);
    // The variance is also zeroed, not left at -1.
    EXPECT_EQ(variance, 0.0);
  }
}

}  // namespace
}  // namespace morvex::gnss
