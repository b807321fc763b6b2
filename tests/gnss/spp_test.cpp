/*
 * Tests of the CSPP single point positioning code, first as separate steps with hand-worked
 * numbers (measurement variance, dilution of precision, the chi-square check and least squares),
 * then whole solutions from PointPosition. The whole-solution tests share the SimulatedEpoch
 * fixture: its SetUp builds a navigation set from the ESBC GPS records and uses
 * testdata::SimulateEpoch to make pseudoranges and Dopplers for a receiver at rest at ESBC with a
 * known clock, so the right position, clock and zero velocity are known. Each of these tests then
 * spoils a copy of those observations, the navigation set or the options and checks what
 * PointPosition keeps or rejects.
 */
#include "gnss/spp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "gnss/coordinates.h"
#include "gnss/models.h"
#include "tests/gnss/esbc_broadcast.h"
#include "tests/gnss/simulated_epoch.h"

namespace morvex::gnss {
namespace {

constexpr double PI = 3.141592653589793;
constexpr double DEG = PI / 180.0;
constexpr double DOP_TOLERANCE = 1e-9;
// Simulated pseudoranges follow the positioning model exactly, apart from the
// nanoseconds by which the satellite's transmission time is taken differently.
constexpr double SIMULATED_POSITION_TOLERANCE_M = 1e-3;
// 1e-11 s of clock is about 3 mm of range, in line with the 1 mm position tolerance.
constexpr double SIMULATED_CLOCK_TOLERANCE_S = 1e-11;
// As a clock this is 300 / c, about 1.0007e-6 s, the value expected in sol.clock[0] and as the
// shift of sol.time.
constexpr double RECEIVER_CLOCK_M = 300.0;  // 1 microsecond

// Worked case: at 30 degrees sin el = 0.5, so 0.09 + 0.09 / 0.5 = 0.27; the GLONASS and SBAS rows
// use factors 1.5 and 3, squared to 2.25 and 9.
TEST(MeasurementVariance, ElevationAndSystemFactors) {
  const CSPP spp;
  const PositioningOptions options;
  struct Case {
    const char* name;
    double elevation;
    int system;
    double expected_m2;
  };
  // 100^2 * (0.003^2 + 0.003^2 / sin el) = 0.09 + 0.09 / sin el, times the factor squared.
  const Case cases[] = {
      {"GPS overhead", 90 * DEG, core::SYS_GPS, 0.18},
      {"GPS at 30 degrees", 30 * DEG, core::SYS_GPS, 0.27},
      {"BeiDou overhead", 90 * DEG, core::SYS_BEIDOU, 0.18},
      {"GLONASS overhead", 90 * DEG, core::SYS_GLONASS, 2.25 * 0.18},
      {"SBAS overhead", 90 * DEG, core::SYS_SBAS, 9.0 * 0.18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(spp.MeasurementVariance(c.elevation, c.system, options), c.expected_m2, 1e-12);
  }
}

TEST(DilutionOfPrecision, HandWorkedGeometries) {
  const CSPP spp;
  const double mask = 15 * DEG;
  // One satellite overhead and four at 30 degrees in the four directions: the
  // normal matrix is diagonal in east and north (2 cos^2 30 = 1.5 each) and its
  // up/clock block [[1 + 4 sin^2, 1 + 4 sin], [1 + 4 sin, 5]] = [[2, 3], [3, 5]]
  // has the inverse [[5, -3], [-3, 2]]: HDOP^2 = 4/3, VDOP^2 = 5, GDOP^2 = 4/3 + 5 + 2.
  const std::vector<double> cross = {0.0,      90 * DEG, 0.0,      30 * DEG,  90 * DEG,
                                     30 * DEG, PI,       30 * DEG, 270 * DEG, 30 * DEG};
  struct Case {
    const char* name;
    std::vector<double> azel;
    double gdop, pdop, hdop, vdop;
  };
  std::vector<double> with_low = cross;
  // The expected DOPs below are those of the cross alone, so this satellite must play no part.
  with_low.insert(with_low.end(), {45 * DEG, 14.9 * DEG});  // below the mask: no part in it
  std::vector<double> with_horizon = cross;
  with_horizon.insert(with_horizon.end(), {45 * DEG, 0.0});
  // Numerically GDOP = sqrt(8.333...) ≈ 2.887 and PDOP = sqrt(6.333...) ≈ 2.517.
  const double gdop = std::sqrt(4.0 / 3.0 + 7.0), pdop = std::sqrt(4.0 / 3.0 + 5.0),
               hdop = std::sqrt(4.0 / 3.0), vdop = std::sqrt(5.0);
  const Case cases[] = {
      {"cross of five", cross, gdop, pdop, hdop, vdop},
      {"a sixth at 14.9 degrees", with_low, gdop, pdop, hdop, vdop},
      {"three above the mask", {0.0, 90 * DEG, 0.0, 30 * DEG, PI, 30 * DEG}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dop dop;
    // Starting gdop at 99 shows that with only three satellites above the mask the call writes
    // zeros rather than leaving the value as it was.
    dop.gdop = 99.0;
    // azel holds azimuth and elevation pairs, so the count of satellites is half its length.
    spp.DilutionOfPrecision(static_cast<int>(c.azel.size() / 2), c.azel.data(), mask, &dop);
    EXPECT_NEAR(dop.gdop, c.gdop, DOP_TOLERANCE);
    EXPECT_NEAR(dop.pdop, c.pdop, DOP_TOLERANCE);
    EXPECT_NEAR(dop.hdop, c.hdop, DOP_TOLERANCE);
    EXPECT_NEAR(dop.vdop, c.vdop, DOP_TOLERANCE);
  }
  // With a zero mask a satellite on the horizon is still left out (elevation > 0 needed).
  Dop at_zero, without;
  spp.DilutionOfPrecision(6, with_horizon.data(), 0.0, &at_zero);
  spp.DilutionOfPrecision(5, cross.data(), 0.0, &without);
  EXPECT_NEAR(at_zero.gdop, without.gdop, DOP_TOLERANCE);
}

TEST(ValidateSolution, ChiSquareThresholdOfTheRedundancy) {
  const CSPP spp;
  const PositioningOptions options;
  CSPP::Work work{};
  struct Case {
    const char* name;
    int nx, nv;
    double sum_of_squares;
    int valid;
  };
  // The threshold follows nv - nx: a redundancy of 3 accepts up to 16.3 and a redundancy of 1 up
  // to 10.8, while nv == nx returns valid whatever the sum.
  const Case cases[] = {
      {"8 residuals, 5 parameters, at 16.3", 5, 8, 16.3, 1},
      {"8 residuals, 5 parameters, above 16.3", 5, 8, 16.31, 0},
      {"5 residuals, 4 parameters, at 10.8", 4, 5, 10.8, 1},
      {"5 residuals, 4 parameters, above 10.8", 4, 5, 10.81, 0},
      {"64 residuals, 4 parameters, above 100", 4, 64, 100.01, 0},
      {"no redundancy: never tested", 4, 4, 1e9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All the weight in one residual: the sum of squares is its square.
    std::vector<double> v(static_cast<std::size_t>(c.nv), 0.0);
    // E.g. 16.31 becomes a single residual of sqrt(16.31), whose square is the sum tested.
    v[0] = std::sqrt(c.sum_of_squares);
    Dop dop;
    EXPECT_EQ(spp.ValidateSolution(v.data(), c.nx, c.nv, work, 0, options, &dop), c.valid);
  }
}

TEST(LeastSquares, SolvesAndRefusesSingularGeometry) {
  const CSPP spp;
  // Four residuals, four parameters, H = identity scaled by 2 (column j: 2 e_j).
  const double h[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2};
  const double v[4] = {2, 4, 6, 8};
  double dx[4], q[16];
  // With H = 2I, dx = v / 2 = (1, 2, 3, 4) and Q = (H H^T)^-1 = I / 4, which gives the 0.25 on the
  // diagonal.
  ASSERT_EQ(spp.LeastSquares(h, v, 4, 4, dx, q), 0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(dx[k], k + 1.0, 1e-12);
    EXPECT_NEAR(q[k + 4 * k], 0.25, 1e-12);
  }
  // Every residual has the same row (1, 0, 0, 1), so the normal matrix has rank one and
  // LeastSquares must return -1.
  const double flat[16] = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
  EXPECT_EQ(spp.LeastSquares(flat, v, 4, 4, dx, q), -1);
}

// The ESBC GPS ephemerides, an epoch at 01:00 seen from ESBC.
class SimulatedEpoch : public testing::Test {
 protected:
  // Order matters: m_nav and the receiver settings must be in place before SimulateEpoch reads
  // them; m_n counts only satellites above the Simulation's elevation limit.
  void SetUp() override {
    std::vector<core::eph_t> records;
    for (const auto& r : testdata::ESBC_GPS_RECORDS) records.push_back(testdata::EsbcEphemeris(r));
    m_nav = testdata::NavSetOf(records);
    for (int k = 0; k < 3; ++k) m_sim.receiver[k] = testdata::ESBC_POSITION[k];
    m_sim.clock_m = RECEIVER_CLOCK_M;
    m_n = testdata::SimulateEpoch(m_nav, m_time, m_sim, m_obs, core::MAX_EPOCH_SATELLITES);
  }

  // Distance in metres between the solved position and the ESBC position it was simulated from.
  double Error(const core::sol_t& sol) const {
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = sol.pos_vel[k] - testdata::ESBC_POSITION[k];
    return std::sqrt(Dot(d, d, 3));
  }

  // A copy of one GPS record renumbered as another satellite (BeiDou MEO here).
  void AddRenumbered(int from_prn, int sat) {
    // Appends a renamed copy of every record whose prn matches; if no record matches, nothing is
    // added.
    for (const auto& r : testdata::ESBC_GPS_RECORDS) {
      if (r.prn != from_prn) continue;
      core::eph_t eph = testdata::EsbcEphemeris(r);
      eph.sat = sat;
      m_nav.eph.push_back(eph);
    }
  }

  NavSet m_nav;
  testdata::Simulation m_sim;
  // Second 345600 of week 2111 is 00:00 of a day, so this epoch is at 01:00.
  core::GnssTime m_time = GpsWeekToTime(2111, 345600.0 + 3600.0);
  core::satobs_t m_obs[core::MAX_EPOCH_SATELLITES];
  int m_n = 0;
  const CSPP m_spp;
  PositioningOptions m_options;
};

TEST_F(SimulatedEpoch, FromTheEarthsCentreToTheStation) {
  ASSERT_GE(m_n, 7);
  core::sol_t sol{};
  Dop dop;
  std::string message = "stale";
  ASSERT_EQ(m_spp.PointPosition(m_nav, &message, m_n, m_obs, m_options, &sol, &dop), 1);
  // Success clears the message that was set beforehand.
  EXPECT_EQ(message, "");
  EXPECT_LT(Error(sol), SIMULATED_POSITION_TOLERANCE_M);
  EXPECT_EQ(sol.status, SOLUTION_STATUS_SINGLE);
  EXPECT_EQ(sol.n_sat, m_n);
  EXPECT_NEAR(sol.clock[0], RECEIVER_CLOCK_M / SPEED_OF_LIGHT, SIMULATED_CLOCK_TOLERANCE_S);
  // No GLONASS or BeiDou satellite is used, so the second clock stays 0.
  EXPECT_EQ(sol.clock[1], 0.0);
  // The solution time is the receiver time t less the solved clock, about 1 microsecond earlier.
  EXPECT_NEAR(TimeDiff(sol.time, m_time), -RECEIVER_CLOCK_M / SPEED_OF_LIGHT, 1e-9);
  EXPECT_GT(sol.cov[0], 0.0f);
  EXPECT_GT(dop.pdop, 1.0);
  // A receiver at rest: the Doppler velocity is zero.
  for (int k = 3; k < 6; ++k) EXPECT_NEAR(sol.pos_vel[k], 0.0, 1e-3);
}

TEST_F(SimulatedEpoch, FourSatellitesHaveNoRedundancy) {
  core::sol_t sol{};
  Dop dop;
  // With nv == nx the residuals can absorb any error, so the 50 m goes into position and clock and
  // the solution is still accepted, only wrong.
  m_obs[3].p[0] += 50.0;  // nothing can show this error with four satellites
  ASSERT_EQ(m_spp.PointPosition(m_nav, nullptr, 4, m_obs, m_options, &sol, &dop), 1);
  EXPECT_EQ(sol.n_sat, 4);
  EXPECT_EQ(sol.clock[1], 0.0);
  EXPECT_GT(Error(sol), 1.0);
}

TEST_F(SimulatedEpoch, GrossErrorIsRejectedByTheChiSquareTest) {
  core::sol_t sol{};
  Dop dop;
  // With at least seven satellites there is redundancy, so a 100 m error pushes the sum of squares
  // past the chi-square threshold.
  m_obs[2].p[0] += 100.0;
  EXPECT_EQ(m_spp.PointPosition(m_nav, nullptr, m_n, m_obs, m_options, &sol, &dop), 0);
  EXPECT_EQ(sol.status, 0);
  // The rejected solution is still in the record.
  EXPECT_EQ(sol.n_sat, m_n);
}

TEST_F(SimulatedEpoch, UnusableSatellitesAreLeftOut) {
  struct Case {
    const char* name;
    void (*spoil)(core::satobs_t* obs, NavSet* nav, PositioningOptions* options);
    int expected_used_less;
  };
  // expected_used_less is how many satellites fewer must end up in sol.n_sat; -1 means
  // PointPosition must fail.
  const Case cases[] = {
      {"same satellite twice in a row: neither",
       [](core::satobs_t* obs, NavSet*, PositioningOptions*) { obs[1] = obs[0]; }, 2},
      {"pseudorange not a number",
       [](core::satobs_t* obs, NavSet*, PositioningOptions*) {
         obs[0].p[0] = std::numeric_limits<double>::quiet_NaN();
       },
       1},
      {"orbit not a number",
       [](core::satobs_t* obs, NavSet* nav, PositioningOptions*) {
         for (auto& eph : nav->eph) {
           if (eph.sat == obs[0].sat) eph.omega0 = std::numeric_limits<double>::infinity();
         }
       },
       1},
      {"unhealthy",
       [](core::satobs_t* obs, NavSet* nav, PositioningOptions*) {
         for (auto& eph : nav->eph) {
           if (eph.sat == obs[0].sat) eph.health = 1;
         }
       },
       1},
      {"unhealthy but included",
       [](core::satobs_t* obs, NavSet* nav, PositioningOptions* options) {
         for (auto& eph : nav->eph) {
           if (eph.sat == obs[0].sat) eph.health = 1;
         }
         // An excluded_sats value of 2 lets the satellite be used despite its health flag, so no
         // satellite is lost.
         options->excluded_sats[obs[0].sat - 1] = 2;
       },
       0},
      {"excluded",
       [](core::satobs_t* obs, NavSet*, PositioningOptions* options) {
         options->excluded_sats[obs[0].sat - 1] = 1;
       },
       1},
      {"below a raised mask",
       [](core::satobs_t*, NavSet*, PositioningOptions* options) {
         // At 89 degrees too few satellites remain for a solution, so the call returns 0.
         options->elevation_mask_rad = 89 * DEG;
       },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::satobs_t obs[core::MAX_EPOCH_SATELLITES];
    // Each case starts from fresh copies, so one case's spoiling cannot leak into the next.
    for (int i = 0; i < m_n; ++i) obs[i] = m_obs[i];
    NavSet nav = m_nav;
    PositioningOptions options;
    c.spoil(obs, &nav, &options);
    core::sol_t sol{};
    Dop dop;
    const int result = m_spp.PointPosition(nav, nullptr, m_n, obs, options, &sol, &dop);
    if (c.expected_used_less < 0) {
      EXPECT_EQ(result, 0);
      continue;
    }
    ASSERT_EQ(result, 1);
    EXPECT_EQ(sol.n_sat, m_n - c.expected_used_less);
    EXPECT_LT(Error(sol), SIMULATED_POSITION_TOLERANCE_M);
    for (int k = 0; k < 6; ++k) EXPECT_TRUE(std::isfinite(sol.pos_vel[k]));
  }
}

TEST_F(SimulatedEpoch, BeidouSatellitesGetTheirOwnClock) {
  // The GPS orbits renumbered as BeiDou satellites C10, C11, C12, C14, C15, ...
  // (medium orbits; C13 is left out).
  m_nav.eph.clear();
  for (int i = 0; i < m_n; ++i) {
    // i = 0..2 map to C10..C12 and later ones to C14 onward, skipping C13.
    const int prn = i < 3 ? 10 + i : 11 + i;
    AddRenumbered(m_obs[i].sat, core::SatelliteNumber(prn, core::SYS_BEIDOU));
  }
  constexpr double BEIDOU_CLOCK_M = -80.0;
  m_sim.second_clock_m = BEIDOU_CLOCK_M;
  core::satobs_t beidou[core::MAX_EPOCH_SATELLITES];
  // max = 4 stops the simulation after four satellites, leaving no redundancy.
  const int nb = testdata::SimulateEpoch(m_nav, m_time, m_sim, beidou, 4);
  ASSERT_EQ(nb, 4);
  core::sol_t sol{};
  Dop dop;
  ASSERT_EQ(m_spp.PointPosition(m_nav, nullptr, nb, beidou, m_options, &sol, &dop), 1);
  EXPECT_LT(Error(sol), SIMULATED_POSITION_TOLERANCE_M);
  // Only the second group: its clock is the first parameter.
  EXPECT_NEAR(sol.clock[0], (RECEIVER_CLOCK_M + BEIDOU_CLOCK_M) / SPEED_OF_LIGHT,
              SIMULATED_CLOCK_TOLERANCE_S);
  EXPECT_EQ(sol.clock[1], 0.0);

  // Three GPS and two BeiDou: five parameters, five residuals.
  core::satobs_t mixed[5];
  // Running SetUp again rebuilds m_nav and m_obs from the GPS records; m_sim.second_clock_m keeps
  // -80 m, but SimulateEpoch adds it only for GLONASS and BeiDou.
  SetUp();
  for (int i = 0; i < 3; ++i) mixed[i] = m_obs[i];
  m_nav.eph.clear();
  // The navigation set now holds the GPS records plus the two BeiDou copies, while lam is still
  // the one NavSetOf filled.
  for (const auto& r : testdata::ESBC_GPS_RECORDS) m_nav.eph.push_back(testdata::EsbcEphemeris(r));
  const int c10 = core::SatelliteNumber(10, core::SYS_BEIDOU);
  const int c11 = core::SatelliteNumber(11, core::SYS_BEIDOU);
  AddRenumbered(m_obs[3].sat, c10);
  AddRenumbered(m_obs[4].sat, c11);
  m_sim.second_clock_m = BEIDOU_CLOCK_M;
  core::satobs_t all[core::MAX_EPOCH_SATELLITES];
  // Only the BeiDou observations are taken from this run, so they carry the extra -80 m clock.
  const int na = testdata::SimulateEpoch(m_nav, m_time, m_sim, all, core::MAX_EPOCH_SATELLITES);
  int kept = 3;
  for (int i = 0; i < na; ++i) {
    if (all[i].sat == c10 || all[i].sat == c11) mixed[kept++] = all[i];
  }
  ASSERT_EQ(kept, 5);
  sol = core::sol_t{};
  ASSERT_EQ(m_spp.PointPosition(m_nav, nullptr, 5, mixed, m_options, &sol, &dop), 1);
  EXPECT_EQ(sol.n_sat, 5);
  EXPECT_LT(Error(sol), SIMULATED_POSITION_TOLERANCE_M);
  // clock[0] is the GPS clock of 300 m, and clock[1] is only the BeiDou offset from it (-80 m),
  // not their 220 m sum as in the BeiDou-only case above.
  EXPECT_NEAR(sol.clock[0], RECEIVER_CLOCK_M / SPEED_OF_LIGHT, SIMULATED_CLOCK_TOLERANCE_S);
  EXPECT_NEAR(sol.clock[1], BEIDOU_CLOCK_M / SPEED_OF_LIGHT, SIMULATED_CLOCK_TOLERANCE_S);
}

TEST(PointPosition, NoObservations) {
  const CSPP spp;
  const NavSet nav;
  core::sol_t sol{};
  // The status starts at 5 to show that an empty epoch resets it to 0.
  sol.status = 5;
  Dop dop;
  std::string message;
  EXPECT_EQ(spp.PointPosition(nav, &message, 0, nullptr, PositioningOptions{}, &sol, &dop), 0);
  EXPECT_EQ(message, "no observation data");
  EXPECT_EQ(sol.status, 0);
}

}  // namespace
}  // namespace morvex::gnss
