/*
 * Unit tests for CEphemeris covering the URA variance table, the choice of a broadcast record by
 * satellite, age and IODE, Kepler orbit and clock results checked against hand-worked circular
 * orbits, the handling of corrupt elements, GLONASS state integration, and the batch
 * SatellitePositions path. Each test builds its records directly in NavSet vectors around the
 * fixed EPOCH, so a result depends only on the fields that test sets. Expected numbers are worked
 * out beside the cases, so a change in any formula shows up as one named failing case.
 */
#include "gnss/ephemeris.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gnss/coordinates.h"
#include "gnss/models.h"

namespace morvex::gnss {
namespace {

using core::eph_t;
using core::geph_t;

constexpr double PI = 3.141592653589793;
constexpr double POSITION_TOLERANCE_M = 1e-6;
// Clock results near 1e-4 s are compared to 1e-18 s, which is well above double rounding at that
// size but far below any real clock term.
constexpr double CLOCK_TOLERANCE_S = 1e-18;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// GPS week 2111 at 0 s and at 345600 s (four days in): PlainOrbit puts toe at WEEK_START, and the
// selection tests measure record ages from EPOCH.
const GnssTime WEEK_START = GpsWeekToTime(2111, 0.0);
const GnssTime EPOCH = GpsWeekToTime(2111, 345600.0);

TEST(UraVariance, SquaresTheTableAndCapsUnknownIndices) {
  const CEphemeris ephemeris;
  struct Case {
    int index;
    double expected_m2;
  };
  // Index 0 gives 2.4^2 = 5.76, index 6 gives 24^2 = 576, and index 14 gives 6144^2 = 37748736;
  // index 15 and indices outside the table (-1, 99) all expect 6144.0.
  const Case cases[] = {{0, 5.76},    {6, 576.0},   {14, 37748736.0},
                        {15, 6144.0}, {-1, 6144.0}, {99, 6144.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_DOUBLE_EQ(ephemeris.UraVariance(c.index), c.expected_m2);
  }
}

// Builds a record whose toe and toc lie toe_offset_s from EPOCH. It sets a to sqrt_a squared so
// the record has a nonzero orbit; all other elements keep their defaults.
eph_t RecordAt(int sat, double toe_offset_s, int iode) {
  eph_t eph;
  eph.sat = sat;
  eph.iode = iode;
  eph.toe = TimeAdd(EPOCH, toe_offset_s);
  eph.toc = eph.toe;
  eph.sqrt_a = 5153.7;
  eph.a = eph.sqrt_a * eph.sqrt_a;
  return eph;
}

TEST(SelectEphemeris, AgeLimitNearestAndIode) {
  const CEphemeris ephemeris;
  struct Case {
    const char* name;
    std::vector<eph_t> list;
    int iode;
    int expected_iode;  // -1: none chosen
  };
  eph_t not_finite = RecordAt(3, 10.0, 9);
  not_finite.m0 = NaN;
  // 14400 s (4 h) on either side is accepted and 14401 s is not. Without an IODE (-1), the record
  // nearest EPOCH wins, and a tie goes to the later record in the list. With an IODE, the first
  // matching record within the limit wins even when a later one is nearer. The NaN record at 10 s
  // is skipped in favour of the 3000 s one.
  const Case cases[] = {
      {"4 hours after", {RecordAt(3, 14400.0, 1)}, -1, 1},
      {"4 hours before", {RecordAt(3, -14400.0, 1)}, -1, 1},
      {"one second too late", {RecordAt(3, 14401.0, 1)}, -1, -1},
      {"other satellite", {RecordAt(4, 0.0, 1)}, -1, -1},
      {"nearest wins",
       {RecordAt(3, 7200.0, 1), RecordAt(3, 60.0, 2), RecordAt(3, -600.0, 3)},
       -1,
       2},
      {"equally near: the later in the list",
       {RecordAt(3, -100.0, 1), RecordAt(3, 100.0, 2)},
       -1,
       2},
      {"given IODE: first of it, not the nearest",
       {RecordAt(3, 0.0, 1), RecordAt(3, 7000.0, 5), RecordAt(3, 10.0, 5)},
       5,
       5},
      {"given IODE beyond the limit", {RecordAt(3, 14401.0, 5)}, 5, -1},
      {"record that is not finite is passed over", {RecordAt(3, 3000.0, 1), not_finite}, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavSet nav;
    nav.eph = c.list;
    // Satellite 3 is asked for in every case, so the record of satellite 4 is never found.
    const eph_t* chosen = ephemeris.SelectEphemeris(EPOCH, 3, c.iode, nav);
    if (c.expected_iode < 0) {
      EXPECT_EQ(chosen, nullptr);
    } else {
      ASSERT_NE(chosen, nullptr);
      EXPECT_EQ(chosen->iode, c.expected_iode);
      // Only the IODE case checks identity: the pointer must be nav.eph[1], the 7000 s record, and
      // not the nearer 10 s record of the same IODE.
      if (c.iode == 5) {
        EXPECT_EQ(chosen, &nav.eph[1]);
      }
    }
  }
}

TEST(SelectGlonassEphemeris, HalfHourLimit) {
  const CEphemeris ephemeris;
  struct Case {
    double offset_s;
    bool chosen;
  };
  // GLONASS records are accepted up to 1800 s from the requested time on either side, inclusive.
  const Case cases[] = {{1800.0, true}, {-1800.0, true}, {1801.0, false}, {-1801.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset_s);
    NavSet nav;
    geph_t geph;
    geph.sat = 40;
    geph.toe = TimeAdd(EPOCH, c.offset_s);
    nav.geph = {geph};
    EXPECT_EQ(ephemeris.SelectGlonassEphemeris(EPOCH, 40, -1, nav) != nullptr, c.chosen);
  }
}

// A plain orbit whose position can be worked out by hand.
eph_t PlainOrbit(int sat, double a, double inclination) {
  eph_t eph;
  eph.sat = sat;
  eph.sqrt_a = std::sqrt(a);
  eph.a = a;
  eph.i0 = inclination;
  // toe at 0 s of the system's week: no node term from it. BeiDou records
  // hold their times in GPS time, and BDT weeks start 14 s after GPS weeks.
  eph.toe = core::SatelliteSystem(sat) == core::SYS_BEIDOU ? TimeAdd(WEEK_START, 14.0) : WEEK_START;
  // toc equal to toe makes the clock polynomial and the orbit share one reference time.
  eph.toc = eph.toe;
  return eph;
}

TEST(KeplerPosition, CircularOrbitsByHand) {
  const CEphemeris ephemeris;
  constexpr double A = 26560e3;
  constexpr double TK = 600.0;
  struct Case {
    const char* name;
    int sat;
    double gm;
    double inclination;
  };
  // Galileo and BeiDou use 3.986004418e14 and GPS uses 3.986005e14. Mixing them up shifts u by
  // about n tk times half their relative difference: 0.0875 rad times 7.3e-8, or about 0.17 m at
  // this radius, far beyond the 1e-6 m tolerance.
  const Case cases[] = {
      {"GPS equatorial", 5, 3.986005e14, 0.0},
      {"GPS polar", 5, 3.986005e14, PI / 2},
      {"Galileo takes its own GM", core::SatelliteNumber(4, core::SYS_GALILEO), 3.986004418e14,
       0.0},
      {"BeiDou medium orbit", core::SatelliteNumber(14, core::SYS_BEIDOU), 3.986004418e14, PI / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Circular orbit: u = n tk; the node turns back with the Earth, -we tk.
    const double u = std::sqrt(c.gm / (A * A * A)) * TK;
    const double node = -EARTH_ROTATION * TK;
    // The orbit-plane point (A cos u, A sin u, 0) is turned by the inclination about x and then by
    // the node angle about z. After 600 s the node is about -0.0438 rad.
    const double expected[3] = {
        A * (std::cos(u) * std::cos(node) - std::sin(u) * std::cos(c.inclination) * std::sin(node)),
        A * (std::cos(u) * std::sin(node) + std::sin(u) * std::cos(c.inclination) * std::cos(node)),
        A * std::sin(u) * std::sin(c.inclination)};
    // dts starts at 1.0, so the test sees KeplerPosition write 0 for a record with no clock terms
    // and zero eccentricity.
    double rs[3], dts = 1.0, var = 0.0;
    const eph_t eph = PlainOrbit(c.sat, A, c.inclination);
    ASSERT_TRUE(ephemeris.KeplerPosition(TimeAdd(eph.toe, TK), eph, rs, &dts, &var));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(rs[k], expected[k], POSITION_TOLERANCE_M);
    EXPECT_EQ(dts, 0.0);
    EXPECT_EQ(var, 5.76);  // URA index 0
  }
}

TEST(KeplerPosition, BeidouGeostationaryTiltOnlyForGeostationaryPrns) {
  const CEphemeris ephemeris;
  constexpr double A = 42164e3;
  constexpr double TILT = 5.0 * PI / 180.0;
  struct Case {
    int prn;
    bool geostationary;
  };
  // At toe with u = 90 degrees the orbit frame gives (0, A, 0); the
  // geostationary rotation tilts it by 5 degrees about x. The BeiDou ICDs
  // make PRN 1..5 and 59..63 geostationary.
  const Case cases[] = {{1, true}, {5, true}, {6, false}, {58, false}, {59, true}, {63, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prn);
    // x stays 0. The tilted case splits A between y and z by the cosine and sine of 5 degrees,
    // about 42004 km and 3675 km.
    const double expected[3] = {0.0, c.geostationary ? A * std::cos(TILT) : A,
                                c.geostationary ? A * std::sin(TILT) : 0.0};
    eph_t eph = PlainOrbit(core::SatelliteNumber(c.prn, core::SYS_BEIDOU), A, 0.0);
    // With omega at 90 degrees, M0 = 0 and e = 0, the argument of latitude is 90 degrees at toe,
    // which gives (0, A, 0) before any tilt.
    eph.omega = PI / 2;
    double rs[3], dts, var;
    ASSERT_TRUE(ephemeris.KeplerPosition(eph.toe, eph, rs, &dts, &var));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(rs[k], expected[k], POSITION_TOLERANCE_M);
  }
}

TEST(KeplerPosition, ClockPolynomialAndRelativisticTerm) {
  const CEphemeris ephemeris;
  eph_t eph = PlainOrbit(5, 26560e3, 0.9);
  eph.af0 = 1e-4;
  eph.af1 = 1e-11;
  eph.af2 = 1e-18;
  // 600 s after toc (equal to toe, at WEEK_START), so each af term is multiplied by 600 s to its
  // own power.
  const GnssTime t = TimeAdd(WEEK_START, 600.0);
  // 1e-4 + 1e-11 * 600 + 1e-18 * 600^2
  EXPECT_NEAR(ephemeris.KeplerClock(t, eph), 1.0000600036e-4, CLOCK_TOLERANCE_S);

  // At toe with M = 90 degrees and e = 0.01: E solves E = pi/2 + 0.01 sin E;
  // -2 sqrt(GM A) e sin E / c^2 = -2.2895484e-8 s.
  eph = PlainOrbit(5, 26560e3, 0.9);
  eph.e = 0.01;
  eph.m0 = PI / 2;
  double rs[3], dts, var;
  ASSERT_TRUE(ephemeris.KeplerPosition(WEEK_START, eph, rs, &dts, &var));
  EXPECT_NEAR(dts, -2.2895484161556433e-08, 1e-15);
  // KeplerClock gives 0 here: the relativistic term shows up only in the dts of KeplerPosition,
  // not in the clock polynomial.
  EXPECT_EQ(ephemeris.KeplerClock(WEEK_START, eph), 0.0);
}

TEST(KeplerPosition, CorruptElementsFailInsteadOfHanging) {
  const CEphemeris ephemeris;
  struct Case {
    const char* name;
    double e, m0, a;
  };
  // Each case would stall the Kepler iteration or produce non-finite values. The test expects
  // false with a zeroed position and clock instead of a hang.
  const Case cases[] = {
      {"hyperbolic eccentricity", 1.5, 1.0, 26560e3},
      {"eccentricity not a number", NaN, 1.0, 26560e3},
      {"mean anomaly not a number", 0.01, NaN, 26560e3},
      {"infinite axis", 0.01, 1.0, std::numeric_limits<double>::infinity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eph_t eph = PlainOrbit(5, c.a, 0.9);
    eph.e = c.e;
    eph.m0 = c.m0;
    // The outputs start nonzero so the zeroing on failure can be seen.
    double rs[3] = {1, 1, 1}, dts = 1.0, var = 0.0;
    EXPECT_FALSE(ephemeris.KeplerPosition(TimeAdd(WEEK_START, 100.0), eph, rs, &dts, &var));
    EXPECT_EQ(rs[0], 0.0);
    EXPECT_EQ(dts, 0.0);
  }
  // No orbit at all: done, but nothing there.
  double rs[3] = {1, 1, 1}, dts = 1.0, var = 1.0;
  // a = 0 gives true, but with a zero position and variance 0, unlike the 5.76 of a real orbit.
  EXPECT_TRUE(ephemeris.KeplerPosition(WEEK_START, PlainOrbit(5, 0.0, 0.0), rs, &dts, &var));
  EXPECT_EQ(rs[0], 0.0);
  EXPECT_EQ(var, 0.0);
}

TEST(BroadcastSatellitePosition, CorruptRecordMakesTheSatelliteUnusable) {
  const CEphemeris ephemeris;
  NavSet nav;
  eph_t eph = PlainOrbit(5, 26560e3, 0.9);
  eph.toe = eph.toc = EPOCH;
  eph.e = 1.5;
  nav.eph = {eph};
  double rs[6], dts[2], var;
  int health = 0;
  EXPECT_EQ(ephemeris.BroadcastSatellitePosition(EPOCH, EPOCH, 5, -1, nav, rs, dts, &var, &health),
            0);
  // Eccentricity 1.5 makes KeplerPosition fail. BroadcastSatellitePosition then returns 0 and sets
  // health to -1, overwriting the 0 it started with.
  EXPECT_EQ(health, -1);
}

// R01 of 2020-06-25 at 00:15 and 00:45 UTC from the ESBC navigation file
// (km, km/s, km/s^2 times 1000).
geph_t R01(double x, double y, double z, double vx, double vy, double vz, double az) {
  geph_t g;
  g.sat = 33;
  g.pos[0] = x * 1e3;
  g.pos[1] = y * 1e3;
  g.pos[2] = z * 1e3;
  g.vel[0] = vx * 1e3;
  g.vel[1] = vy * 1e3;
  g.vel[2] = vz * 1e3;
  g.acc[0] = 0.0;
  g.acc[1] = 9.313225746155e-10 * 1e3;
  g.acc[2] = az * 1e3;
  return g;
}

TEST(GlonassPosition, TwoRealBroadcastStatesMeetHalfwayBetween) {
  const CEphemeris ephemeris;
  geph_t first = R01(1.682726318359e+04, 5.647285644531e+03, 1.833408203125e+04, 1.726848602295e+00,
                     1.820017814636e+00, -2.144553184509e+00, -2.793967723846e-09);
  first.acc[1] = 9.313225746155e-10 * 1e3;
  first.toe = EPOCH;
  geph_t second =
      R01(1.977416357422e+04, 8.326834472656e+03, 1.381581542969e+04, 1.501629829407e+00,
          1.152106285095e+00, -2.843186378479e+00, -2.793967723846e-09);
  second.acc[0] = 1.862645149231e-09 * 1e3;
  // The second state is 30 min later, so 900 s is halfway: the first state is integrated 15 min
  // forward and the second 15 min backward.
  second.toe = TimeAdd(EPOCH, 1800.0);
  const GnssTime middle = TimeAdd(EPOCH, 900.0);
  double forward[3], backward[3], dts, var;
  ASSERT_TRUE(ephemeris.GlonassPosition(middle, first, forward, &dts, &var));
  ASSERT_TRUE(ephemeris.GlonassPosition(middle, second, backward, &dts, &var));
  double gap[3];
  for (int k = 0; k < 3; ++k) gap[k] = forward[k] - backward[k];
  // Each state is good to a metre or two over a quarter hour; 15 min of
  // integration moved the satellite by about 3000 km.
  constexpr double MEETING_TOLERANCE_M = 3.0;
  EXPECT_LT(std::sqrt(Dot(gap, gap, 3)), MEETING_TOLERANCE_M);
  // var holds the result of the last call, 25 m^2 for a GLONASS broadcast state.
  EXPECT_EQ(var, 25.0);

  // Far beyond any broadcast state's validity, or at no time at all: refused.
  EXPECT_FALSE(ephemeris.GlonassPosition(TimeAdd(EPOCH, 1e7), first, forward, &dts, &var));
  GnssTime nowhere = EPOCH;
  // A NaN seconds field must give false rather than a NaN position.
  nowhere.sec = NaN;
  EXPECT_FALSE(ephemeris.GlonassPosition(nowhere, first, forward, &dts, &var));
}

TEST(BroadcastSatellitePosition, GlonassAtItsReferenceTimeIsTheBroadcastStateInWgs84) {
  const CEphemeris ephemeris;
  geph_t geph;
  geph.sat = 40;
  geph.toe = EPOCH;
  geph.pos[0] = 10e6;
  geph.pos[1] = 20e6;
  geph.pos[2] = 5e6;
  geph.health = 0;
  geph.tau_n = 1e-4;
  NavSet nav;
  nav.geph = {geph};
  double rs[6], dts[2], var;
  // Health starts at -5, so the call is seen to copy geph.health (0).
  int health = -5;
  ASSERT_EQ(ephemeris.BroadcastSatellitePosition(EPOCH, EPOCH, 40, -1, nav, rs, dts, &var, &health),
            1);
  // T + 1.000000022 R p by hand.
  EXPECT_NEAR(rs[0], 9999965.104999237, 1e-6);
  EXPECT_NEAR(rs[1], 20000017.590000387, 1e-6);
  EXPECT_NEAR(rs[2], 4999997.199999971, 1e-6);
  // At its reference time the clock is -tau_n.
  EXPECT_NEAR(dts[0], -1e-4, 1e-15);
  EXPECT_EQ(health, 0);
  EXPECT_EQ(var, 25.0);
  // The clock without satellite time iteration: gamma 0 leaves -tau.
  EXPECT_NEAR(ephemeris.GlonassClock(EPOCH, geph), -1e-4, 1e-15);
}

TEST(SatellitePositions, ObservationsWithoutDataKeepZeros) {
  const CEphemeris ephemeris;
  NavSet nav;
  eph_t eph = PlainOrbit(5, 26560e3, 0.9);
  eph.toe = eph.toc = EPOCH;
  nav.eph = {eph};
  core::satobs_t obs[3];
  obs[0].sat = 5;  // no pseudorange at all
  obs[1].sat = static_cast<std::uint8_t>(core::SatelliteNumber(125, core::SYS_SBAS));  // no orbit
  obs[1].p[0] = 2e7;
  obs[2].sat = 6;  // no ephemeris
  obs[2].p[2] = 2e7;
  for (auto& o : obs) o.time = EPOCH;
  double rs[18], dts[6], var[3];
  int health[3];
  // Every output is filled with 7 so each zero shows that SatellitePositions overwrote it.
  for (double& v : rs) v = 7.0;
  for (int& h : health) h = 7;
  ephemeris.SatellitePositions(EPOCH, obs, 3, nav, EPHEMERIS_BROADCAST, rs, dts, var, health);
  // All 18 position and velocity values are zero for the three unusable observations, while health
  // stays 0 rather than -1.
  for (double v : rs) EXPECT_EQ(v, 0.0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(health[i], 0);
    EXPECT_EQ(dts[2 * i], 0.0);
    EXPECT_EQ(var[i], 0.0);
  }

  // The first positive pseudorange of any slot is used; without precise
  // records the precise source gives no position.
  obs[0].p[1] = 2.2e7;
  ephemeris.SatellitePositions(EPOCH, obs, 1, nav, EPHEMERIS_BROADCAST, rs, dts, var, health);
  // A norm above 2e7 m from the Earth's centre means a real orbit position was computed.
  EXPECT_GT(std::sqrt(Dot(rs, rs, 3)), 2e7);
  ephemeris.SatellitePositions(EPOCH, obs, 1, nav, EPHEMERIS_PRECISE, rs, dts, var, health);
  // EPHEMERIS_PRECISE with no precise records gives health -1 and a zero position.
  EXPECT_EQ(health[0], -1);
  EXPECT_EQ(rs[0], 0.0);
}

}  // namespace
}  // namespace morvex::gnss
