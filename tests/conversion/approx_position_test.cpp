/*
 * Tests for the approximate-position pass a conversion runs before writing the header. Small cases
 * check the navigation set built from a station context: carrier wavelengths, semi-major axes and
 * BeiDou satellite numbers. The ApproxPosition fixture feeds simulated epochs through AppendEpoch
 * into a temporary epoch file, then calls ComputeApproxPosition and reads back m_solCount,
 * m_solList and m_approxPos. Real-data cases read the ESBC RINEX recording or recorded NovAtel
 * logs, fill the epoch file the same way, and compare the result with a known station position.
 */
#include "conversion/approx_position.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "conversion/convert.h"
#include "core/os_files.h"
#include "core/station.h"
#include "decoders/novatel.h"
#include "gnss/spp.h"
#include "rinex/reader/reader.h"
#include "tests/gnss/esbc_broadcast.h"
#include "tests/gnss/simulated_epoch.h"
#include "tests/support/beidou_nav_records.h"
#include "tests/support/novatel_stream_builder.h"

namespace morvex::conversion {
namespace {

using namespace core;

namespace fs = std::filesystem;

// Speed of light in m/s; every expected wavelength below is C divided by a carrier frequency in
// Hz.
constexpr double C = 299792458.0;
// Simulated observations carry no noise, so a correct solver lands within a millimetre.
constexpr double SIMULATED_POSITION_TOLERANCE_M = 1e-3;

// Slot 0, 1 and 2 are the first, second and third carrier of a satellite; an unsupported slot or a
// GLONASS satellite with no record gives 0.0 rather than a guess.
TEST(CarrierWavelengthFromList, GpsLikeConstantsAndGlonassChannels) {
  gnss::NavSet nav;
  geph_t glonass;
  // Satellite number 35 is in the GLONASS range of this numbering, as the GLONASS cases below
  // show.
  glonass.sat = 35;
  // Channel -7 with steps of 562.5 kHz on G1 and 437.5 kHz on G2 gives, for example, 1602e6 -
  // 3937500 = 1598.0625 MHz on G1.
  glonass.freq_channel = -7;
  geph_t later = glonass;
  later.freq_channel = 6;  // only the first record of a satellite counts
  nav.geph = {glonass, later};
  struct Case {
    const char* name;
    int slot, sat;
    double expected_m;
  };
  // Satellite 100 stands for BeiDou here and must get the GPS wavelengths; satellite 36 has no
  // GLONASS record at all.
  const Case cases[] = {
      {"GPS L1", 0, 5, C / 1575.42e6},
      {"GPS L2", 1, 5, C / 1227.60e6},
      {"GPS L5", 2, 5, C / 1176.45e6},
      {"BeiDou takes the GPS values", 1, 100, C / 1227.60e6},
      {"slot 3", 3, 5, 0.0},
      {"GLONASS G1 channel -7", 0, 35, C / (1602e6 - 7 * 562500.0)},
      {"GLONASS G2 channel -7", 1, 35, C / (1246e6 - 7 * 437500.0)},
      {"GLONASS has no third slot", 2, 35, 0.0},
      {"GLONASS without ephemeris", 0, 36, 0.0},
      {"GLONASS without ephemeris, G2", 1, 36, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 1e-15 m is far below any difference between two carriers, so the comparison is effectively
    // exact.
    EXPECT_NEAR(CarrierWavelengthFromList(nav, c.slot, c.sat), c.expected_m, 1e-15);
  }
}

// BuildNavSet turns the context's per-system lists into one gnss::NavSet and reports success with
// 1.
TEST(BuildNavSet, CopiesTheListsAndRenumbersBeidou) {
  CStaPos station;
  eph_t gps;
  gps.sat = 7;
  // The navigation set needs a, so BuildNavSet must square sqrt_a; the checks below expect 5153^2.
  gps.sqrt_a = 5153.0;
  eph_t beidou;
  beidou.sat = 10;  // the context keeps BeiDou PRNs
  beidou.sqrt_a = 6493.0;
  eph_t bad_prn = beidou;
  // PRN 64 lies outside the range SatelliteNumber accepts for BeiDou, so its copy ends up with sat
  // 0 and is still kept as a third entry.
  bad_prn.sat = 64;
  station.m_gpsEphList = {gps};
  station.m_bdsEphList = {beidou, bad_prn};
  geph_t glonass;
  glonass.sat = 40;
  glonass.freq_channel = 1;
  station.m_gloEphList = {glonass};
  station.m_ionAlpha[0] = 1.0;
  // Alpha and beta go to one eight-element array: beta[3] is expected at ion_gps[7], i.e. betas
  // follow the four alphas.
  station.m_ionBeta[3] = 2.0;

  gnss::NavSet nav;
  // GPS records come first, then BeiDou ones, in list order, which is what the index checks below
  // rely on.
  ASSERT_EQ(BuildNavSet(station, &nav), 1);
  ASSERT_EQ(nav.eph.size(), 3u);
  EXPECT_EQ(nav.eph[0].sat, 7);
  EXPECT_EQ(nav.eph[0].a, 5153.0 * 5153.0);
  EXPECT_EQ(nav.eph[1].sat, SatelliteNumber(10, SYS_BEIDOU));
  EXPECT_EQ(nav.eph[1].a, 6493.0 * 6493.0);
  EXPECT_EQ(nav.eph[2].sat, 0);
  ASSERT_EQ(nav.geph.size(), 1u);
  EXPECT_EQ(nav.ion_gps[0], 1.0);
  EXPECT_EQ(nav.ion_gps[7], 2.0);
  // 16 s is the value the set carries for GPS-UTC leap seconds; nothing in the context sets it.
  EXPECT_EQ(nav.leap_seconds, 16);
  // lam is indexed by satellite number minus one: row 39 is satellite 40, channel +1, so G1 =
  // 1602.5625 MHz.
  EXPECT_NEAR(nav.lam[39][0], C / (1602e6 + 562500.0), 1e-15);
  EXPECT_NEAR(nav.lam[0][2], C / 1176.45e6, 1e-15);
  // Satellite 41 has no GLONASS record, so its wavelengths stay zero instead of taking channel 0.
  EXPECT_EQ(nav.lam[40][0], 0.0);  // GLONASS slot without ephemeris
  // The context's own records are not touched.
  EXPECT_EQ(station.m_bdsEphList[0].sat, 10);
}

// Builds an Obs_Data epoch from n simulated satellites; n must be at least 1 because the epoch
// time comes from obs[0]. Only the first code and SNR, the three pseudoranges and the first
// Doppler are copied, which is all the positioning uses.
Obs_Data EpochOf(const satobs_t* obs, int n) {
  // Starting from EmptyObsData leaves every field not copied below (carrier phases, other slots)
  // in its empty state.
  Obs_Data data = EmptyObsData();
  data.n = n;
  data.epoch.time = obs[0].time;
  for (int i = 0; i < n; ++i) {
    data.sat[i].sat = obs[i].sat;
    data.sat[i].code[0] = obs[i].code[0];
    data.sat[i].snr[0] = obs[i].snr[0];
    for (int f = 0; f < 3; ++f) data.sat[i].p[f] = obs[i].p[f];
    data.sat[i].d[0] = obs[i].d[0];
  }
  return data;
}

// A conversion context holding the ESBC GPS ephemerides and a temporary epoch
// file to which the test appends simulated epochs.
class ApproxPosition : public ::testing::Test {
 protected:
  // Each test gets its own directory named after the process and the test, so tests running side
  // by side do not share an epoch file.
  void SetUp() override {
    m_dir = fs::temp_directory_path() /
            ("morvex-approx-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(m_dir);
    // ComputeApproxPosition reads epochs back from this file, so it must be open before any
    // Append.
    ASSERT_TRUE(m_station.m_epochFile.Open(m_dir / "in.tmpObs").ok());
    for (const auto& r : testdata::ESBC_GPS_RECORDS) {
      eph_t eph = testdata::EsbcEphemeris(r);
      // Zeroing a proves the pass derives it through BuildNavSet; a stale value here would go
      // unnoticed otherwise.
      eph.a = 0.0;  // BuildNavSet must fill it
      m_station.m_gpsEphList.push_back(eph);
    }
    // m_nav holds complete ephemerides and only drives the simulator; the station's lists are what
    // the code under test sees.
    m_nav = testdata::NavSetOf({});
    for (const auto& r : testdata::ESBC_GPS_RECORDS)
      m_nav.eph.push_back(testdata::EsbcEphemeris(r));
  }
  // CloseAndRemove runs before remove_all so the open epoch file is released before its directory
  // goes.
  void TearDown() override {
    m_station.m_epochFile.CloseAndRemove();
    fs::remove_all(m_dir);
  }

  // Observations of the satellites above 15 degrees at `seconds` after 00:00 for
  // a receiver moved `offset_x` metres along x from the station.
  int Simulate(double seconds, double offset_x, satobs_t* obs) {
    // The receiver sits at the ESBC position, shifted by offset_x along x, with a receiver clock
    // offset of 150 m; SimulateEpoch fills at most MAX_EPOCH_SATELLITES entries and returns how
    // many.
    testdata::Simulation sim;
    for (int k = 0; k < 3; ++k) sim.receiver[k] = testdata::ESBC_POSITION[k];
    sim.receiver[0] += offset_x;
    sim.clock_m = 150.0;
    // 345600 s into week 2111 is the start of the day the offsets count from, so 3600 means one
    // hour in.
    return testdata::SimulateEpoch(m_nav, gnss::GpsWeekToTime(2111, 345600.0 + seconds), sim, obs,
                                   MAX_EPOCH_SATELLITES);
  }
  // Fails the test at once if the epoch cannot be written, so later counts never rest on a
  // half-filled file.
  void Append(const satobs_t* obs, int n) {
    ASSERT_TRUE(AppendEpoch(m_station, m_run, EpochOf(obs, n)));
  }
  // Euclidean distance in metres between the kept approximate position and the given ECEF point.
  double ErrorFrom(const double* truth) const {
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = m_station.m_approxPos[k] - truth[k];
    return std::sqrt(gnss::Dot(d, d, 3));
  }

  fs::path m_dir;
  CStaPos m_station;
  FileRun m_run;
  gnss::NavSet m_nav;
};

// Three epochs 30 s apart each yield a single-point solution, and the kept position matches the
// simulated one to the millimetre.
TEST_F(ApproxPosition, PositionsEveryEpochOfAShortFile) {
  satobs_t obs[MAX_EPOCH_SATELLITES];
  for (int e = 0; e < 3; ++e) {
    const int n = Simulate(3600.0 + 30.0 * e, 0.0, obs);
    ASSERT_GE(n, 5);
    Append(obs, n);
  }
  EXPECT_EQ(ComputeApproxPosition(m_station, m_run), 1);
  EXPECT_EQ(m_station.m_solCount, 3);
  ASSERT_EQ(m_station.m_solList.size(), 3u);
  EXPECT_EQ(m_station.m_solList[2].status, gnss::SOLUTION_STATUS_SINGLE);
  EXPECT_LT(ErrorFrom(testdata::ESBC_POSITION), SIMULATED_POSITION_TOLERANCE_M);
}

// 520 copies of one epoch are written, but the pass stops solving after APPROX_POSITION_MAX_EPOCHS
// of them.
TEST_F(ApproxPosition, OnlyTheFirst500EpochsArePositioned) {
  satobs_t obs[MAX_EPOCH_SATELLITES];
  const int n = Simulate(3600.0, 0.0, obs);
  for (int e = 0; e < 520; ++e) Append(obs, n);
  ComputeApproxPosition(m_station, m_run);
  EXPECT_EQ(m_station.m_solCount, APPROX_POSITION_MAX_EPOCHS);
}

// With three GPS satellites the epoch has one fewer than the four unknowns need; the five extra
// entries cannot help.
TEST_F(ApproxPosition, EpochsWithoutFourUsableSatellitesGiveNothing) {
  satobs_t obs[MAX_EPOCH_SATELLITES];
  const int n = Simulate(3600.0, 0.0, obs);
  ASSERT_GE(n, 3);
  // Three GPS satellites and five GLONASS ones: GLONASS takes no part.
  satobs_t mixed[8];
  for (int i = 0; i < 3; ++i) mixed[i] = obs[i];
  for (int i = 3; i < 8; ++i) {
    mixed[i] = obs[0];
    // 33 + i for i = 3..7 renumbers the copies as satellites 36 to 40, GLONASS numbers with no
    // ephemeris in the station.
    mixed[i].sat = static_cast<std::uint8_t>(33 + i);
  }
  Append(mixed, 8);
  ComputeApproxPosition(m_station, m_run);
  EXPECT_EQ(m_station.m_solCount, 0);
  // No solution means m_approxPos keeps its zero start value instead of taking a partial result.
  EXPECT_EQ(m_station.m_approxPos[0], 0.0);
  EXPECT_EQ(m_station.m_approxPos[1], 0.0);
  EXPECT_EQ(m_station.m_approxPos[2], 0.0);
}

// Clearing the list after appending leaves valid epochs but no usable ephemeris; the pass still
// returns 1 with no solution.
TEST_F(ApproxPosition, NoGpsOrBeidouEphemerisNoPosition) {
  satobs_t obs[MAX_EPOCH_SATELLITES];
  Append(obs, Simulate(3600.0, 0.0, obs));
  m_station.m_gpsEphList.clear();
  EXPECT_EQ(ComputeApproxPosition(m_station, m_run), 1);
  EXPECT_EQ(m_station.m_solCount, 0);
  EXPECT_EQ(m_station.m_approxPos[0], 0.0);
}

// Neither the first nor the last solution is taken blindly: the kept position is the one with the
// smallest summed position variance.
TEST_F(ApproxPosition, KeepsTheSolutionOfSmallestCovarianceNotTheLast) {
  // The epoch of all satellites has a smaller covariance than that of five;
  // the five-satellite epoch is simulated 20 m away to tell them apart.
  satobs_t all[MAX_EPOCH_SATELLITES], few[MAX_EPOCH_SATELLITES];
  const int n = Simulate(3600.0, 0.0, all);
  // Only the first five entries of this epoch are appended, and its receiver is 20 m away, so
  // choosing it would show as a 20 m error.
  Simulate(3630.0, 20.0, few);
  ASSERT_GT(n, 5);
  double away[3] = {testdata::ESBC_POSITION[0] + 20.0, testdata::ESBC_POSITION[1],
                    testdata::ESBC_POSITION[2]};
  for (const bool precise_first : {false, true}) {
    SCOPED_TRACE(precise_first ? "precise epoch first" : "precise epoch last");
    // Reopening the epoch file and zeroing the counters gives each order a fresh run in the same
    // fixture.
    m_station.m_epochFile.CloseAndRemove();
    ASSERT_TRUE(m_station.m_epochFile.Open(m_dir / "in.tmpObs").ok());
    m_station.m_epochsDecoded = 0;
    m_station.m_solCount = 0;
    m_station.m_solList.clear();
    if (precise_first) {
      Append(all, n);
      Append(few, 5);
    } else {
      Append(few, 5);
      Append(all, n);
    }
    ComputeApproxPosition(m_station, m_run);
    ASSERT_EQ(m_station.m_solCount, 2);
    const sol_t& first = m_station.m_solList[0];
    const sol_t& second = m_station.m_solList[1];
    // Sum of the first three covariance entries, used as a size of the position uncertainty to
    // compare the two epochs.
    const float q_first = first.cov[0] + first.cov[1] + first.cov[2];
    const float q_second = second.cov[0] + second.cov[1] + second.cov[2];
    EXPECT_EQ(q_first < q_second, precise_first);
    EXPECT_LT(ErrorFrom(testdata::ESBC_POSITION), SIMULATED_POSITION_TOLERANCE_M);
    // The list keeps every solution in epoch order, so its last entry is the 20 m epoch when the
    // precise one came first.
    const double* last = m_station.m_solList.back().pos_vel;
    EXPECT_NEAR(last[0], precise_first ? away[0] : testdata::ESBC_POSITION[0], 1e-2);
  }
}

// Wrong ephemerides of one system (here 14 s off, as BeiDou records read on
// the wrong clock are) make the joint solution fail its residual test; the
// other system alone still positions the file: GPS when it has satellites
// enough, BeiDou when GPS has too few.
TEST_F(ApproxPosition, OneSystemsWrongEphemeridesDoNotEraseThePosition) {
  // BeiDou alone has fewer, worse-placed satellites, so 5 cm is allowed instead of 1 mm.
  constexpr double BDS_ALONE_TOLERANCE_M = 0.05;
  const double t = 3600.0;
  const GnssTime at = gnss::GpsWeekToTime(2111, 345600.0 + t);
  // The first BeiDou record of each PRN whose toc lies within an hour of t.
  std::vector<eph_t> beidou;
  for (const testing::BeidouNavRecord& r : testing::ReadBeidouNavRecords(
           fs::path(MORVEX_TEST_DATA) / "ESBC00DNK_R_20201770000_01D_MN.rnx")) {
    // Keeps records whose toc lies within 1800 s either way of t, a one-hour window centred on the
    // epoch.
    if (std::fabs(gnss::TimeDiff(r.eph.toc, at)) > 1800.0) continue;
    bool have = false;
    for (const eph_t& e : beidou) have = have || e.sat == r.prn;
    // Only the first record of each PRN up to 35 is taken, so each satellite has exactly one
    // ephemeris.
    if (!have && r.prn <= 35) beidou.push_back(r.eph);
  }
  ASSERT_GE(beidou.size(), 8u);
  auto shifted = [](eph_t e) {
    // Moving toc, toe and transmission time together by 14 s keeps each record consistent with
    // itself but wrong in time, so the satellite positions it gives are off.
    for (GnssTime* time : {&e.toc, &e.toe, &e.t_trans}) *time = gnss::TimeAdd(*time, 14.0);
    e.toc_sow += 14.0;
    e.toe_sow += 14.0;
    return e;
  };
  for (const eph_t& e : beidou) {
    eph_t numbered = e;
    // The simulator's set needs the renumbered satellite; the station lists below keep plain PRNs,
    // which BuildNavSet renumbers.
    numbered.sat = SatelliteNumber(e.sat, SYS_BEIDOU);
    m_nav.eph.push_back(numbered);
  }
  satobs_t obs[MAX_EPOCH_SATELLITES];
  const int n = Simulate(t, 0.0, obs);
  int gps = 0, bds = 0;
  // Counts each system's satellites in the simulated epoch so both cases are known to have enough
  // of each.
  for (int i = 0; i < n; ++i) (SatelliteSystem(obs[i].sat) == SYS_GPS ? gps : bds) += 1;
  ASSERT_GE(gps, 5);
  ASSERT_GE(bds, 4);

  struct Case {
    const char* name;
    bool gps_wrong;
    int gps_kept;  // GPS satellites of the epoch
    double tolerance_m;
  };
  const Case cases[] = {
      {"BeiDou 14 s off: GPS alone", false, gps, SIMULATED_POSITION_TOLERANCE_M},
      {"GPS 14 s off with three satellites: BeiDou alone", true, 3, BDS_ALONE_TOLERANCE_M},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_station.m_epochFile.CloseAndRemove();
    ASSERT_TRUE(m_station.m_epochFile.Open(m_dir / "in.tmpObs").ok());
    m_station.m_epochsDecoded = 0;
    m_station.m_solCount = 0;
    m_station.m_solList.clear();
    // m_approxPos is zeroed too, so a position left over from the first case cannot pass the
    // second.
    for (double& v : m_station.m_approxPos) v = 0.0;
    m_station.m_gpsEphList.clear();
    for (const auto& r : testdata::ESBC_GPS_RECORDS) {
      const eph_t e = testdata::EsbcEphemeris(r);
      m_station.m_gpsEphList.push_back(c.gps_wrong ? shifted(e) : e);
    }
    m_station.m_bdsEphList.clear();
    // Exactly one system's records are shifted in each case: BeiDou in the first, GPS in the
    // second.
    for (const eph_t& e : beidou) m_station.m_bdsEphList.push_back(c.gps_wrong ? e : shifted(e));
    satobs_t epoch[MAX_EPOCH_SATELLITES];
    int kept = 0, gps_kept = 0;
    for (int i = 0; i < n; ++i) {
      // The post-increment keeps the first gps_kept GPS satellites: with 3, counts 0, 1 and 2 pass
      // and count 3 onward is skipped, while every BeiDou satellite stays.
      if (SatelliteSystem(obs[i].sat) == SYS_GPS && gps_kept++ >= c.gps_kept) continue;
      epoch[kept++] = obs[i];
    }
    Append(epoch, kept);
    ComputeApproxPosition(m_station, m_run);
    EXPECT_EQ(m_station.m_solCount, 1);
    EXPECT_LT(ErrorFrom(testdata::ESBC_POSITION), c.tolerance_m);
  }
}

// A token cancelled before the call must stop the pass before its first epoch and mark the run
// cancelled.
TEST_F(ApproxPosition, StopsAtOnceWhenCancelled) {
  satobs_t obs[MAX_EPOCH_SATELLITES];
  const int n = Simulate(3600.0, 0.0, obs);
  for (int e = 0; e < 5; ++e) Append(obs, n);
  CancelToken token;
  token.Cancel();
  m_run.m_cancel = &token;
  ComputeApproxPosition(m_station, m_run);
  EXPECT_EQ(m_station.m_solCount, 0);
  EXPECT_TRUE(m_run.m_cancelled);
}

TEST_F(ApproxPosition, CorruptEphemeridesAndEpochsNeitherHangNorLeakNonNumbers) {
  // A fixed seed makes the same corruption happen on every run, so a failure can be repeated.
  std::mt19937 random(20200625);
  const double wild[] = {std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(),
                         -1e300,
                         1e300,
                         0.0,
                         1.5,
                         -3.0};
  // Picks one of the seven values: NaN, infinity, the extremes, zero and two small numbers.
  auto pick = [&]() { return wild[random() % (sizeof(wild) / sizeof(wild[0]))]; };
  for (eph_t& eph : m_station.m_gpsEphList) {
    // Each GPS ephemeris gets exactly one of five fields replaced: eccentricity, sqrt_a, mean
    // anomaly, clock bias or toe seconds.
    switch (random() % 5) {
      case 0:
        eph.e = pick();
        break;
      case 1:
        eph.sqrt_a = pick();
        break;
      case 2:
        eph.m0 = pick();
        break;
      case 3:
        eph.af0 = pick();
        break;
      default:
        eph.toe.sec = pick();
        break;
    }
  }
  satobs_t obs[MAX_EPOCH_SATELLITES];
  const int n = Simulate(3600.0, 0.0, obs);
  for (int e = 0; e < 40; ++e) {
    Obs_Data epoch = EpochOf(obs, n);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&epoch);
    // Twenty random bytes anywhere in the epoch, including the counts and satellite numbers, are
    // overwritten on each of the 40 epochs.
    for (int k = 0; k < 20; ++k)
      bytes[random() % sizeof(Obs_Data)] = static_cast<unsigned char>(random());
    // AppendEpoch must still take the corrupted epoch; only the positioning pass sees the damage.
    ASSERT_TRUE(AppendEpoch(m_station, m_run, epoch));
  }
  // The pass must finish and return 1; positions and covariances it keeps, if any, must be finite.
  EXPECT_EQ(ComputeApproxPosition(m_station, m_run), 1);
  for (double v : m_station.m_approxPos) EXPECT_TRUE(std::isfinite(v));
  for (const sol_t& sol : m_station.m_solList) {
    for (double v : sol.pos_vel) EXPECT_TRUE(std::isfinite(v));
    for (float v : sol.cov) EXPECT_TRUE(std::isfinite(v));
  }
}

// Real data: station ESBC, 2020-06-25 00:00-02:00, with its mixed navigation
// file. The header's position is the station's known one, good to centimetres;
// without an ionosphere model the solution lands a few metres off.
TEST(ApproxPositionRealData, EsbcLandsWithin15MetresOfTheStation) {
  // Without an ionosphere model the error stays at metres; 15 m leaves room for that and nothing
  // more.
  constexpr double REAL_DATA_TOLERANCE_M = 15.0;
  const fs::path input = fs::path(MORVEX_TEST_DATA) / "ESBC00DNK_R_20201770000_02H_30S_MO.rnx";
  const fs::path dir =
      fs::temp_directory_path() / ("morvex-approx-esbc-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    CStaPos station;
    FileRun run;
    rinex::ReadRinexInput(input, station, run);
    ASSERT_TRUE(run.m_ioStatus.ok()) << run.m_ioStatus.message();
    // Two hours at 30 s intervals gives the 240 epochs this check expects.
    ASSERT_EQ(station.m_obsList.size(), 240u);
    ASSERT_GT(station.m_gpsEphList.size(), 0u);
    // ReadRinexInput fills m_obsList, but the pass reads the epoch file, so the epochs are copied
    // into it first.
    ASSERT_TRUE(station.m_epochFile.Open(dir / "esbc.tmpObs").ok());
    for (const Obs_Data& epoch : station.m_obsList) {
      ASSERT_TRUE(station.m_epochFile.Append(epoch).ok());
    }
    // The RINEX header already gave a position; zeroing it makes sure the result comes from this
    // pass.
    station.m_approxPos[0] = station.m_approxPos[1] = station.m_approxPos[2] = 0.0;

    EXPECT_EQ(ComputeApproxPosition(station, run), 1);
    EXPECT_GT(station.m_solCount, 200);
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = station.m_approxPos[k] - testdata::ESBC_POSITION[k];
    const double error_m = std::sqrt(gnss::Dot(d, d, 3));
    EXPECT_LT(error_m, REAL_DATA_TOLERANCE_M);
    // The distance is recorded in the test report so its value can be followed over runs.
    RecordProperty("esbc_error_m", std::to_string(error_m));
    station.m_epochFile.CloseAndRemove();
  }
  fs::remove_all(dir);
}

// The same recording positioned one system at a time and with all of them:
// the Galileo and GLONASS orbits (PZ-90 state vectors, FDMA wavelengths) must
// land on the station as GPS does.
TEST(ApproxPositionRealData, EachBroadcastSystemFindsTheStation) {
  constexpr double REAL_DATA_TOLERANCE_M = 15.0;
  CStaPos station;
  FileRun run;
  rinex::ReadRinexInput(fs::path(MORVEX_TEST_DATA) / "ESBC00DNK_R_20201770000_02H_30S_MO.rnx",
                        station, run);
  ASSERT_EQ(station.m_obsList.size(), 240u);
  gnss::NavSet nav;
  // The navigation set is built once and shared by every system and epoch below.
  ASSERT_EQ(BuildNavSet(station, &nav), 1);
  struct Case {
    const char* name;
    int systems;
    int min_used;
  };
  // The masks are bit sets tested with &, so the last case keeps the satellites of all five
  // systems.
  const Case cases[] = {
      {"GPS", SYS_GPS, 5},
      {"Galileo", SYS_GALILEO, 4},  // only four or five above the mask at 00:00-01:00
      {"GLONASS", SYS_GLONASS, 5},
      {"all", SYS_GPS | SYS_GALILEO | SYS_GLONASS | SYS_QZSS | SYS_BEIDOU, 15},
  };
  const gnss::CSPP spp;
  for (const Case& c : cases) {
    // Epochs 0, 60 and 120 are 0, 30 and 60 minutes into the file.
    for (const std::size_t index : {0u, 60u, 120u}) {
      SCOPED_TRACE(::testing::Message() << c.name << " epoch " << index);
      satobs_t all[MAX_EPOCH_SATELLITES], used[MAX_EPOCH_SATELLITES];
      const Obs_Data& epoch = station.m_obsList[index];
      // ToSatObs lays out the epoch's satellites in the order of epoch.sat, so index i matches
      // both arrays.
      ToSatObs(epoch, all);
      int n = 0;
      for (int i = 0; i < epoch.n; ++i) {
        if ((SatelliteSystem(all[i].sat) & c.systems) != 0) used[n++] = all[i];
      }
      sol_t sol{};
      gnss::Dop dop;
      // The null second argument and default options leave the solver to the broadcast set alone.
      ASSERT_EQ(spp.PointPosition(nav, nullptr, n, used, gnss::PositioningOptions{}, &sol, &dop),
                1);
      EXPECT_GE(sol.n_sat, c.min_used);
      double d[3];
      for (int k = 0; k < 3; ++k) d[k] = sol.pos_vel[k] - testdata::ESBC_POSITION[k];
      EXPECT_LT(std::sqrt(gnss::Dot(d, d, 3)), REAL_DATA_TOLERANCE_M);
      // The station does not move: its Doppler velocity is near zero.
      EXPECT_LT(std::sqrt(gnss::Dot(sol.pos_vel + 3, sol.pos_vel + 3, 3)), 0.5);
    }
  }
}

// Recorded NovAtel OEMV logs of 2013-10-09 (a short-baseline pair of receivers,
// RANGE and RANGECMP sessions) decoded as a conversion decodes them. The
// receiver's own single-point fix (first #BESTXYZA of the rcvr1 ASCII twin) is
// itself a solution with an ionosphere model; the 2013 daytime ionosphere adds
// about 10 m of height to one without.
TEST(ApproxPositionRealData, RecordedNovatelLogsLandNearTheReceiversOwnFix) {
  // ECEF coordinates in metres of the receiver's own position from its log, used as the truth for
  // all four files.
  constexpr double RECEIVER_FIX[3] = {423321.7453, -5361647.0099, 3417282.4102};
  // 20 m leaves room for the extra height an ionosphere-free solution shows in daytime.
  constexpr double RECORDED_TOLERANCE_M = 20.0;
  const char* const files[] = {
      "gavlab_oemv_20131009_rcvr1_rangeb_gpsephemb_gps_glo.dat",
      "gavlab_oemv_20131009_rcvr2_rangeb_gpsephemb_gps.dat",
      "gavlab_oemv_20131009_rcvr1_rangecmpb_gpsephemb_gps_glo.dat",
      "gavlab_oemv_20131009_rcvr2_rangecmpb_gpsephemb_gps.dat",
  };
  const fs::path dir =
      fs::temp_directory_path() / ("morvex-approx-novatel-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const char* file : files) {
    SCOPED_TRACE(file);
    CStaPos station;
    FileRun run;
    station.m_format = FORMAT_NOVATEL;
    const fs::path input = fs::path(MORVEX_TEST_DATA) / "novatel" / file;
    // The raw file is opened into the context and the format set to NovAtel, which is what
    // DecodeNovatelStream reads from.
    station.m_rawFile.reset(core::OpenFile(input, "rb"));
    ASSERT_TRUE(station.m_rawFile);
    ASSERT_TRUE(station.m_epochFile.Open(dir / "recorded.tmpObs").ok());
    // Decoding appends every epoch to the epoch file and counts them in m_epochsDecoded; the pass
    // then reads that file.
    decoders::DecodeNovatelStream(station, run);
    ASSERT_GT(station.m_epochsDecoded, 400);

    EXPECT_EQ(ComputeApproxPosition(station, run), 1);
    EXPECT_GT(station.m_solCount, 0);
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = station.m_approxPos[k] - RECEIVER_FIX[k];
    const double error_m = std::sqrt(gnss::Dot(d, d, 3));
    EXPECT_LT(error_m, RECORDED_TOLERANCE_M);
    RecordProperty(file, std::to_string(error_m));
    station.m_epochFile.CloseAndRemove();
  }
  fs::remove_all(dir);
}

// The real ESBC GPS observations and ephemerides laid out as a NovAtel log
// file (RANGE and GPSEPHEM) and converted like any receiver file: the header
// of the RINEX file written carries the position of the positioning pass.
TEST(ApproxPositionRealData, NovatelFileOfRealObservationsGetsTheStationsPosition) {
  // The same 15 m bound as for the RINEX input of this station, since the data are the same.
  constexpr double REAL_DATA_TOLERANCE_M = 15.0;
  CStaPos esbc;
  FileRun read_run;
  rinex::ReadRinexInput(fs::path(MORVEX_TEST_DATA) / "ESBC00DNK_R_20201770000_02H_30S_MO.rnx", esbc,
                        read_run);
  ASSERT_EQ(esbc.m_obsList.size(), 240u);

  testing::NovatelStreamBuilder builder;
  int week = 0;
  const double first_tow = gnss::TimeToGpsWeek(esbc.m_obsList[0].epoch.time, &week);
  // The first At places the ephemeris logs at the time of the first epoch, before any range log.
  builder.At(week, first_tow);
  for (const eph_t& eph : esbc.m_gpsEphList) {
    // Only GPS records are written because the builder writes GPSEPHEM logs, which carry GPS
    // alone.
    if (SatelliteSystem(eph.sat) == SYS_GPS) builder.AddGpsEphem(eph.sat, eph);
  }
  for (const Obs_Data& epoch : esbc.m_obsList) {
    std::vector<testing::NovatelObservation> range;
    for (int i = 0; i < epoch.n; ++i) {
      const Obs_Sat sat = epoch.sat[i];
      // Other systems and satellites without an L1 pseudorange are left out of the RANGE log.
      if (SatelliteSystem(sat.sat) != SYS_GPS || sat.p[0] == 0.0) continue;
      testing::NovatelObservation o;
      o.prn = sat.sat;
      o.signal = 0;  // L1 C/A
      o.psr_m = sat.p[0];
      o.adr_cycles = sat.l[0];
      o.doppler_hz = sat.d[0];
      o.cn0_dbhz = sat.snr[0];
      range.push_back(o);
    }
    int epoch_week = 0;
    const double tow = gnss::TimeToGpsWeek(epoch.epoch.time, &epoch_week);
    // Each epoch's range log is stamped with its own week and time of week.
    builder.At(epoch_week, tow).AddRange(range);
  }
  const fs::path dir =
      fs::temp_directory_path() / ("morvex-approx-esbc-nov-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path input = dir / "ESBC1770.NOV";
  ASSERT_TRUE(builder.WriteFile(input));

  ConversionSettings settings;
  ConversionHooks hooks;
  hooks.outputDir = dir / "out";
  // A full conversion with default settings, so the positioning pass runs as it would for a
  // receiver file.
  const ConversionResult result = ConvertFile(input, settings, hooks);
  EXPECT_EQ(result.epochs, 240);
  std::string header_line;
  for (const std::string& output : result.outputs) {
    std::ifstream in(output);
    std::string line;
    // Scanning stops at END OF HEADER in each output; the last APPROX POSITION XYZ line found
    // across outputs is kept.
    while (std::getline(in, line)) {
      if (line.find("APPROX POSITION XYZ") != std::string::npos) header_line = line;
      if (line.find("END OF HEADER") != std::string::npos) break;
    }
  }
  ASSERT_FALSE(header_line.empty());
  double position[3] = {};
  // The three coordinates are the first fields of the header line, so sscanf reads them from its
  // start.
  ASSERT_EQ(
      std::sscanf(header_line.c_str(), "%lf %lf %lf", &position[0], &position[1], &position[2]), 3);
  double d[3];
  for (int k = 0; k < 3; ++k) d[k] = position[k] - testdata::ESBC_POSITION[k];
  const double error_m = std::sqrt(gnss::Dot(d, d, 3));
  EXPECT_LT(error_m, REAL_DATA_TOLERANCE_M);
  RecordProperty("esbc_novatel_error_m", std::to_string(error_m));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace morvex::conversion
