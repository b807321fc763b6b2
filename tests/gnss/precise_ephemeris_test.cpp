#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gnss/coordinates.h"
#include "gnss/ephemeris.h"
#include "gnss/models.h"
#include "tests/gnss/esbc_broadcast.h"

namespace morvex::gnss {
namespace {

using core::eph_t;
using core::peph_t;

constexpr double SPACING_S = 900.0;
constexpr int RECORDS = 25;  // 6 hours
constexpr double INTERPOLATION_TOLERANCE_M = 0.01;
// Degree-10 extrapolation up to 900 s beyond the records of a GPS orbit.
constexpr double EXTRAPOLATION_TOLERANCE_M = 0.5;
// Velocities are 1 ms differences of positions: their rounding alone is 0.1 mm/s.
constexpr double VELOCITY_TOLERANCE_MPS = 1e-3;
// The relativistic term -2 r.v / c^2 of an interpolated orbit also holds the
// radial rate of the broadcast harmonic corrections (C_rc of G02: 340 m, 6e-11 s),
// which the broadcast term -2 sqrt(GM A) e sin E / c^2 leaves out.
constexpr double CLOCK_TOLERANCE_S = 1e-10;
constexpr double VARIANCE_TOLERANCE_M2 = 1e-9;

const eph_t& G02() {
  static const eph_t eph = testdata::EsbcEphemeris(testdata::ESBC_GPS_RECORDS[0]);
  return eph;
}

double Distance(const double* a, const double* b) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(Dot(d, d, 3));
}

// Precise records of one satellite sampled from a real broadcast orbit: ECEF
// position and broadcast clock polynomial every 900 s from three hours before
// its reference time.
std::vector<peph_t> SampleOrbit(const eph_t& eph, int count = RECORDS) {
  const CEphemeris ephemeris;
  const GnssTime start = TimeAdd(eph.toe, -3 * 3600.0);
  std::vector<peph_t> records(static_cast<std::size_t>(count));
  for (int j = 0; j < count; ++j) {
    peph_t& r = records[static_cast<std::size_t>(j)];
    r.time = TimeAdd(start, j * SPACING_S);
    double pos[3], bias = 0.0, var = 0.0;
    EXPECT_TRUE(ephemeris.KeplerPosition(r.time, eph, pos, &bias, &var));
    for (int i = 0; i < 3; ++i) r.pos[eph.sat - 1][i] = pos[i];
    r.pos[eph.sat - 1][3] = ephemeris.KeplerClock(r.time, eph);
  }
  return records;
}

GnssTime RecordTime(double records_after_first) {
  return TimeAdd(G02().toe, -3 * 3600.0 + records_after_first * SPACING_S);
}

int Orbit(const NavSet& nav, GnssTime t, double* pos = nullptr, double* clock = nullptr,
          double* position_var = nullptr, double* clock_var = nullptr) {
  double p[3], c = 0.0, pv = 0.0, cv = 0.0;
  const int ok = CEphemeris().PreciseOrbit(t, G02().sat, nav, p, &c, &pv, &cv);
  if (pos != nullptr) {
    for (int i = 0; i < 3; ++i) pos[i] = p[i];
  }
  if (clock != nullptr) *clock = c;
  if (position_var != nullptr) *position_var = pv;
  if (clock_var != nullptr) *clock_var = cv;
  return ok;
}

TEST(NevilleInterpolate, ExactForAPolynomialOfDegreeTen) {
  // p(x) = 3 - 2x + x^2 / 7 - ... + x^10 / 1e9 at unevenly spaced abscissae
  // around (not at) 0: the value at 0 is the constant term.
  const double coefficients[11] = {3.0,   -2.0, 1.0 / 7, 0.25, -1e-3, 2e-4,
                                   -3e-5, 1e-6, -2e-7,   3e-8, 1e-9};
  const double x[11] = {-9.5, -7.0, -5.25, -3.0, -1.5, 0.5, 2.0, 3.75, 6.0, 8.5, 11.0};
  double y[11];
  for (int i = 0; i < 11; ++i) {
    y[i] = 0.0;
    for (int k = 10; k >= 0; --k) y[i] = y[i] * x[i] + coefficients[k];
  }
  EXPECT_NEAR(CEphemeris().NevilleInterpolate(x, y), 3.0, 1e-12);
}

TEST(PreciseOrbit, ReproducesRealBroadcastOrbitsBetweenTheRecords) {
  // Every GPS satellite of the ESBC navigation file: records every 900 s over
  // six hours, positions compared with the broadcast orbit every 30 s.
  const CEphemeris ephemeris;
  for (const auto& source : testdata::ESBC_GPS_RECORDS) {
    const eph_t eph = testdata::EsbcEphemeris(source);
    SCOPED_TRACE(eph.sat);
    NavSet nav;
    nav.peph = SampleOrbit(eph);
    const GnssTime start = nav.peph.front().time;
    double worst_inside = 0.0, worst_outside = 0.0;
    for (double s = -SPACING_S; s <= RECORDS * SPACING_S; s += 30.0) {
      const GnssTime t = TimeAdd(start, s);
      double pos[3], clock = 0.0, pv = 0.0, cv = 0.0, truth[3], bias = 0.0, var = 0.0;
      ASSERT_EQ(ephemeris.PreciseOrbit(t, eph.sat, nav, pos, &clock, &pv, &cv), 1) << s;
      ASSERT_TRUE(ephemeris.KeplerPosition(t, eph, truth, &bias, &var));
      const bool inside = s >= 0.0 && s <= (RECORDS - 1) * SPACING_S;
      double& worst = inside ? worst_inside : worst_outside;
      worst = std::max(worst, Distance(pos, truth));
      // The clock is linear between records, as the broadcast polynomial (af2 = 0).
      if (inside) {
        EXPECT_NEAR(clock, ephemeris.KeplerClock(t, eph), 1e-18);
      }
    }
    EXPECT_LT(worst_inside, INTERPOLATION_TOLERANCE_M);
    EXPECT_LT(worst_outside, EXTRAPOLATION_TOLERANCE_M);
  }
}

TEST(PrecisePosition, VelocityClockAndVarianceAgreeWithTheBroadcastOrbit) {
  const CEphemeris ephemeris;
  NavSet nav;
  nav.eph = {G02()};
  nav.peph = SampleOrbit(G02());
  const int s = G02().sat - 1;
  for (peph_t& r : nav.peph) {
    r.std[s][0] = 0.01f, r.std[s][1] = 0.02f, r.std[s][2] = 0.02f;  // 3 cm
    r.std[s][3] = 1e-11f;
  }
  const GnssTime t = TimeAdd(RecordTime(10), 200.0);
  double rs[6], dts[2], var = 0.0, broadcast[6], bdts[2], bvar = 0.0;
  int health = -5;
  ASSERT_EQ(ephemeris.PrecisePosition(t, G02().sat, nav, rs, dts, &var), 1);
  ASSERT_EQ(ephemeris.BroadcastSatellitePosition(t, t, G02().sat, -1, nav, broadcast, bdts, &bvar,
                                                 &health),
            1);
  EXPECT_LT(Distance(rs, broadcast), INTERPOLATION_TOLERANCE_M);
  EXPECT_LT(Distance(rs + 3, broadcast + 3), VELOCITY_TOLERANCE_MPS);
  // -2 r.v / c^2 of the interpolated orbit matches the broadcast relativistic term.
  EXPECT_NEAR(dts[0], bdts[0], CLOCK_TOLERANCE_S);
  EXPECT_NEAR(dts[1], G02().af1, 1e-15);
  // 0.03^2 m^2 of the orbit; clock: 1e-11 s * c + 0.001 m/s * 200 s.
  const double clock_sd = 1e-11 * SPEED_OF_LIGHT + 0.2;
  EXPECT_NEAR(var, 0.0009 + clock_sd * clock_sd, 1e-6);

  // A satellite outside 1..144 and a satellite without records.
  EXPECT_EQ(ephemeris.PrecisePosition(t, 0, nav, rs, dts, &var), 0);
  EXPECT_EQ(ephemeris.PrecisePosition(t, 145, nav, rs, dts, &var), 0);
  EXPECT_EQ(ephemeris.PrecisePosition(t, 3, nav, rs, dts, &var), 0);

  // A 2 m offset along the body z axis moves the phase centre towards the Earth.
  nav.satellite_antenna[s].offset[0][2] = 2.0;
  double with_offset[6];
  ASSERT_EQ(ephemeris.PrecisePosition(t, G02().sat, nav, with_offset, dts, &var), 1);
  EXPECT_NEAR(std::sqrt(Dot(rs, rs, 3)) - std::sqrt(Dot(with_offset, with_offset, 3)), 2.0, 1e-6);
  EXPECT_NEAR(Distance(with_offset + 3, rs + 3), 0.0, 1e-9);
}

TEST(PreciseOrbit, NeedsElevenRecordsAndStaysWithin900sOfThem) {
  struct Case {
    const char* name;
    int count;
    double at_records;  // time in record intervals after the first record
    int expected;
  };
  const Case cases[] = {
      {"10 records", 10, 4.5, 0},
      {"11 records", 11, 4.5, 1},
      {"900 s after the last", 11, 11.0, 1},
      {"901 s after the last", 11, 11.0 + 1.0 / 900, 0},
      {"900 s before the first", 11, -1.0, 1},
      {"901 s before the first", 11, -1.0 - 1.0 / 900, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavSet nav;
    nav.peph = SampleOrbit(G02(), c.count);
    EXPECT_EQ(Orbit(nav, RecordTime(c.at_records)), c.expected);
  }
  // Two records of one time (files put side by side without merging): no
  // position rather than a division by zero.
  NavSet nav;
  nav.peph = SampleOrbit(G02(), 12);
  nav.peph[6].time = nav.peph[5].time;
  EXPECT_EQ(Orbit(nav, RecordTime(5.5)), 0);
}

TEST(PreciseOrbit, WindowOfElevenRecordsAtTheEndsOfTheData) {
  // The satellite is missing from one record; a window holding that record
  // gives no position. In the first five intervals (and before the first
  // record) the window is records 0..10, in the last ones 14..24.
  struct Case {
    const char* name;
    int missing;
    double at_records;
    int expected;
  };
  const Case cases[] = {
      {"before the first, 11th missing", 11, -0.5, 1},
      {"before the first, 1st missing", 0, -0.5, 0},
      {"first interval, 12th missing", 11, 0.5, 1},
      {"first interval, 11th missing", 10, 0.5, 0},
      {"fifth interval, 12th missing", 11, 4.5, 1},
      {"sixth interval, 12th missing", 11, 5.5, 1},
      {"seventh interval, 12th missing", 11, 6.5, 0},
      {"last interval, 14th missing", 13, 23.5, 1},
      {"last interval, 15th missing", 14, 23.5, 0},
      {"after the last, 14th missing", 13, 24.5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavSet nav;
    nav.peph = SampleOrbit(G02());
    for (double& v : nav.peph[static_cast<std::size_t>(c.missing)].pos[G02().sat - 1]) v = 0.0;
    EXPECT_EQ(Orbit(nav, RecordTime(c.at_records)), c.expected);
  }
}

TEST(PreciseOrbit, MissingClocksClockJumpsAndTimesPastTheLastRecord) {
  const int s = G02().sat - 1;
  auto clock_at = [](double at_records) {
    return CEphemeris().KeplerClock(RecordTime(at_records), G02());
  };

  // A record without clock: the position stays, the clock is 0 (none) with the
  // position's deviation.
  NavSet nav;
  nav.peph = SampleOrbit(G02());
  nav.peph[12].pos[s][3] = 0.0;
  nav.peph[12].std[s][0] = 0.03f;
  nav.peph[12].std[s][1] = 0.04f;
  double clock = 1.0, pv = 0.0, cv = 0.0;
  ASSERT_EQ(Orbit(nav, RecordTime(12.5), nullptr, &clock, &pv, &cv), 1);
  EXPECT_EQ(clock, 0.0);
  EXPECT_NEAR(pv, 0.0025, VARIANCE_TOLERANCE_M2);
  EXPECT_NEAR(cv, 0.0025, VARIANCE_TOLERANCE_M2);

  // Between records of two files the clocks are not blended: no position.
  // At a record's own time, and between two records of one file, they are.
  nav.peph = SampleOrbit(G02());
  for (std::size_t j = 13; j < nav.peph.size(); ++j) nav.peph[j].index = 1;
  EXPECT_EQ(Orbit(nav, RecordTime(12.5)), 0);
  ASSERT_EQ(Orbit(nav, RecordTime(13.0), nullptr, &clock), 1);
  EXPECT_EQ(clock, clock_at(13.0));
  ASSERT_EQ(Orbit(nav, RecordTime(13.5), nullptr, &clock), 1);
  EXPECT_NEAR(clock, clock_at(13.5), 1e-18);

  // Between records: the nearer record's deviation grows by 1 mm/s.
  nav.peph[5].std[s][3] = 1e-10f;
  ASSERT_EQ(Orbit(nav, TimeAdd(RecordTime(5.0), 300.0), nullptr, &clock, &pv, &cv), 1);
  const double sd = static_cast<double>(1e-10f) * SPEED_OF_LIGHT + 0.3;
  EXPECT_NEAR(cv, sd * sd, VARIANCE_TOLERANCE_M2);

  // Past the last record the last clock holds, its deviation growing.
  ASSERT_EQ(Orbit(nav, TimeAdd(RecordTime(24.0), 600.0), nullptr, &clock, &pv, &cv), 1);
  EXPECT_EQ(clock, clock_at(24.0));
  EXPECT_NEAR(cv, 0.36, VARIANCE_TOLERANCE_M2);
  // Before the first, the first clock.
  ASSERT_EQ(Orbit(nav, RecordTime(-0.5), nullptr, &clock, &pv, &cv), 1);
  EXPECT_EQ(clock, clock_at(0.0));
  EXPECT_NEAR(cv, 0.2025, VARIANCE_TOLERANCE_M2);
}

TEST(PreciseClock, ClockRecordsReplaceTheOrbitClockWhereTheyCoverTheTime) {
  const CEphemeris ephemeris;
  const int sat = 7;
  const GnssTime t0 = GpsWeekToTime(2111, 345600.0);
  auto clock_records = [&](double c0, double c1, double c2, int index2) {
    std::vector<PreciseClockRecord> records(3);
    const double clocks[3] = {c0, c1, c2};
    for (int j = 0; j < 3; ++j) {
      records[static_cast<std::size_t>(j)].time = TimeAdd(t0, 300.0 * j);
      records[static_cast<std::size_t>(j)].clk[sat - 1] = clocks[j];
      records[static_cast<std::size_t>(j)].std[sat - 1] = 1e-10f;
    }
    records[2].index = index2;
    return records;
  };
  const double sd_nearer_100 = static_cast<double>(1e-10f) * SPEED_OF_LIGHT + 0.1;
  struct Case {
    const char* name;
    std::vector<PreciseClockRecord> records;
    double at_s;  // after the first clock record
    int expected;
    double clock;  // expected clock; the orbit's 7.0 when not replaced
    double variance;
  };
  const Case cases[] = {
      {"blend", clock_records(1e-4, 2e-4, 3e-4, 0), 400.0, 1, 2e-4 + 1e-4 / 3,
       sd_nearer_100 * sd_nearer_100},
      {"one record only", {clock_records(1e-4, 2e-4, 3e-4, 0)[0]}, 0.0, 1, 7.0, 9.0},
      {"901 s past the records", clock_records(1e-4, 2e-4, 3e-4, 0), 1501.0, 1, 7.0, 9.0},
      {"900 s past the records", clock_records(1e-4, 2e-4, 3e-4, 0), 1500.0, 1, 3e-4,
       std::pow(static_cast<double>(1e-10f) * SPEED_OF_LIGHT + 0.9, 2)},
      {"zero clock in the blend", clock_records(1e-4, 0.0, 3e-4, 0), 400.0, 0, 7.0, 9.0},
      {"zero clock unused", clock_records(1e-4, 0.0, 3e-4, 0), 0.0, 1, 1e-4,
       std::pow(static_cast<double>(1e-10f) * SPEED_OF_LIGHT, 2)},
      {"records of two files", clock_records(1e-4, 2e-4, 3e-4, 1), 400.0, 0, 7.0, 9.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavSet nav;
    nav.pclk = c.records;
    double clock = 7.0, variance = 9.0;
    EXPECT_EQ(ephemeris.PreciseClock(TimeAdd(t0, c.at_s), sat, nav, &clock, &variance), c.expected);
    if (c.expected == 1) {
      EXPECT_NEAR(clock, c.clock, 1e-18);
      EXPECT_NEAR(variance, c.variance, VARIANCE_TOLERANCE_M2);
    }
  }
}

TEST(PrecisePosition, ThroughSatellitePositionsWithAndWithoutPreciseClocks) {
  // The receiver-side path: transmission time from the pseudorange, precise
  // orbit instead of the broadcast one; without precise clocks the broadcast
  // clock is taken with a wide variance.
  const CEphemeris ephemeris;
  NavSet nav;
  nav.eph = {G02()};
  nav.peph = SampleOrbit(G02());
  core::satobs_t obs;
  obs.sat = G02().sat;
  obs.time = TimeAdd(RecordTime(12.0), 417.0);
  obs.p[0] = 2.2e7;
  double precise[6], broadcast[6], pdts[2], bdts[2], pvar = 0.0, bvar = 0.0;
  int phealth = -5, bhealth = -5;
  ephemeris.SatellitePositions(obs.time, &obs, 1, nav, EPHEMERIS_PRECISE, precise, pdts, &pvar,
                               &phealth);
  ephemeris.SatellitePositions(obs.time, &obs, 1, nav, EPHEMERIS_BROADCAST, broadcast, bdts, &bvar,
                               &bhealth);
  EXPECT_EQ(phealth, 0);
  EXPECT_LT(Distance(precise, broadcast), INTERPOLATION_TOLERANCE_M);
  EXPECT_NEAR(pdts[0], bdts[0], CLOCK_TOLERANCE_S);

  for (peph_t& r : nav.peph) r.pos[G02().sat - 1][3] = 0.0;
  ephemeris.SatellitePositions(obs.time, &obs, 1, nav, EPHEMERIS_PRECISE, precise, pdts, &pvar,
                               &phealth);
  EXPECT_LT(Distance(precise, broadcast), INTERPOLATION_TOLERANCE_M);
  GnssTime t = TimeAdd(obs.time, -obs.p[0] / SPEED_OF_LIGHT);
  t = TimeAdd(t, -ephemeris.KeplerClock(t, G02()));
  EXPECT_NEAR(pdts[0], ephemeris.KeplerClock(t, G02()), 1e-15);
  EXPECT_EQ(pdts[1], 0.0);
  EXPECT_EQ(pvar, CLOCK_ONLY_VARIANCE);

  // Outside the records: no position, health -1.
  obs.time = TimeAdd(RecordTime(24.0), 3600.0);
  ephemeris.SatellitePositions(obs.time, &obs, 1, nav, EPHEMERIS_PRECISE, precise, pdts, &pvar,
                               &phealth);
  EXPECT_EQ(phealth, -1);
  EXPECT_EQ(precise[0], 0.0);
}

TEST(SatelliteAntennaOffset, BodyAxesFollowTheEarthAndTheSun) {
  const CEphemeris ephemeris;
  const GnssTime t = RecordTime(12.0);
  const double rs[3] = {15600e3, -7400e3, 20100e3};
  double sun[3];
  SunPositionEcef(GpsToUtc(t), sun);
  const double to_sun[3] = {sun[0] - rs[0], sun[1] - rs[1], sun[2] - rs[2]};
  const double r = std::sqrt(Dot(rs, rs, 3));
  auto offset_of = [&](double x, double y, double z, const double* position, double* offset) {
    SatelliteAntennaRecord antenna;
    antenna.offset[0][0] = x, antenna.offset[0][1] = y, antenna.offset[0][2] = z;
    antenna.offset[1][2] = 5.0;  // other frequencies are not used
    ephemeris.SatelliteAntennaOffset(t, position, antenna, offset);
  };
  double ez[3], ey[3], ex[3];
  offset_of(0, 0, 1, rs, ez);
  offset_of(0, 1, 0, rs, ey);
  offset_of(1, 0, 0, rs, ex);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(ez[i], -rs[i] / r, 1e-12);  // to the Earth's centre
  EXPECT_NEAR(Dot(ey, ey, 3), 1.0, 1e-12);
  EXPECT_NEAR(Dot(ey, rs, 3), 0.0, 1e-3);  // y across the Earth-satellite-Sun plane
  EXPECT_NEAR(Dot(ey, to_sun, 3) / std::sqrt(Dot(to_sun, to_sun, 3)), 0.0, 1e-12);
  EXPECT_NEAR(Dot(ex, ex, 3), 1.0, 1e-12);
  EXPECT_NEAR(Dot(ex, rs, 3), 0.0, 1e-3);
  EXPECT_GT(Dot(ex, to_sun, 3), 0.0);  // x towards the Sun's side

  // No offset, or a satellite at the Earth's centre: no offset.
  double offset[3];
  offset_of(0, 0, 0, rs, offset);
  EXPECT_EQ(Dot(offset, offset, 3), 0.0);
  const double centre[3] = {0, 0, 0};
  offset_of(1, 1, 1, centre, offset);
  EXPECT_EQ(Dot(offset, offset, 3), 0.0);
}

}  // namespace
}  // namespace morvex::gnss
