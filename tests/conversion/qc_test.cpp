// Quality check on synthetic arcs whose slips, gaps, clock jumps and
// multipath are put in by hand, so the expected figures are known.
#include "conversion/qc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gnss/time.h"

namespace morvex::conversion {
namespace {

constexpr double SPEED_OF_LIGHT_M_S = 299792458.0;
constexpr double F1_HZ = 1575.42e6;
constexpr double F2_HZ = 1227.60e6;
// Carrier wavelengths, about 0.1903 m on L1 and 0.2442 m on L2. The slip cases below turn cycles
// into metres with them: 12 L1 and 9 L2 cycles move the geometry-free combination by 12 x 0.1903 -
// 9 x 0.2442 = 0.086 m.
constexpr double LAMBDA1_M = SPEED_OF_LIGHT_M_S / F1_HZ;
constexpr double LAMBDA2_M = SPEED_OF_LIGHT_M_S / F2_HZ;
constexpr double PI = 3.14159265358979323846;
constexpr double INTERVAL_S = 30.0;
// Allowed error on a recovered multipath RMS, about 3 % of the 0.354 m expected for a 0.5 m sine.
constexpr double MULTIPATH_TOLERANCE_M = 0.01;

// One GPS satellite over an arc: range growing by 300 m/s, an ionosphere
// that drifts by a few centimetres per epoch, and on C1 a multipath sine.
struct SyntheticSatellite {
  int prn = 5;
  double multipathAmplitude_m = 0.0;
  double multipathPeriod_s = 600.0;
  bool twoFrequencies = true;

  // Builds the entry for time t, in seconds from the arc's start. Code is delayed and phase
  // advanced by the same ionosphere. The L2 delay is the L1 delay times (f1/f2)^2, about 1.647, so
  // at t = 0 C1 carries 3 m and C2 about 4.94 m. The L1 delay grows by 1.5 cm per 30 s epoch.
  core::ObsEntry At(double t) const {
    core::ObsEntry e{};
    e.sat = static_cast<std::uint8_t>(core::SatelliteNumber(prn, core::SYS_GPS));
    const double range = 2.2e7 + 300.0 * t;
    const double iono1 = 3.0 + 0.0005 * t;  // L1 delay, metres
    const double iono2 = iono1 * (F1_HZ / F2_HZ) * (F1_HZ / F2_HZ);
    // Zero amplitude gives no multipath at all. Only C1 receives it, so C2 and both phases stay
    // free of it.
    const double multipath = multipathAmplitude_m * std::sin(2 * PI * t / multipathPeriod_s);
    e.p[0] = range + iono1 + multipath;
    e.l[0] = (range - iono1) / LAMBDA1_M + 1234567.0;  // RINEX sign, with an ambiguity
    e.code[0] = core::CODE_1C;
    e.snr[0] = 45;
    // A one-frequency satellite keeps slot 1 all zero from the value-initialised entry. The
    // clock-jump test relies on those zeros to leave its empty slots untouched.
    if (twoFrequencies) {
      e.p[1] = range + iono2;
      e.l[1] = (range - iono2) / LAMBDA2_M - 7654321.0;
      e.code[1] = core::CODE_2P;
      e.snr[1] = 38;
    }
    return e;
  }
};

// Epoch time t seconds after 3600 s into GPS week 2100. The tests build their gap bounds and jump
// times from this origin.
core::GnssTime TimeAt(double t) { return gnss::TimeAdd(gnss::GpsWeekToTime(2100, 3600.0), t); }

// Only the time is set; the rest of the epoch stays value-initialised.
core::Obs_Epoch EpochAt(double t) {
  core::Obs_Epoch epoch{};
  epoch.time = TimeAt(t);
  return epoch;
}

// Marks phases as carrying the RINEX sign, which SyntheticSatellite::At produces. The
// decoded-phase test flips both the phases and this flag.
QcInputs RinexSignInputs() {
  QcInputs inputs;
  inputs.fileName = "synthetic";
  inputs.readFromRinex = true;
  return inputs;
}

// Runs epochs 0..count-1 of the satellites through a check; `change` may
// alter each epoch's entries (slips, jumps) and returns false to leave the
// epoch out.
template <typename Change>
QcReport RunEpochs(const QcInputs& inputs, const std::vector<SyntheticSatellite>& satellites,
                   int count, Change change) {
  QualityCheck check(inputs);
  // Epoch k lies at k x 30 s. Entries are rebuilt for each epoch, so a change made at one epoch
  // does not carry to the next unless the lambda repeats it. An epoch the lambda leaves out never
  // reaches Observe.
  for (int k = 0; k < count; ++k) {
    const double t = k * INTERVAL_S;
    std::vector<core::ObsEntry> entries;
    for (const SyntheticSatellite& s : satellites) entries.push_back(s.At(t));
    if (!change(k, entries)) continue;
    check.Observe(EpochAt(t), entries);
  }
  // Finish comes once, after the last Observe, and yields the whole report.
  return check.Finish();
}

// Keeps every epoch unchanged.
QcReport RunEpochs(const QcInputs& inputs, const std::vector<SyntheticSatellite>& satellites,
                   int count) {
  return RunEpochs(inputs, satellites, count,
                   [](int, std::vector<core::ObsEntry>&) { return true; });
}

// Times of the slip marks in report order. The tests compare them with k x 30 s, the seconds since
// the first epoch.
std::vector<double> SlipTimes(const QcReport& report) {
  std::vector<double> times;
  for (const QcSlipMark& mark : report.slipMarks) times.push_back(mark.t_s);
  return times;
}

TEST(QualityCheckTest, MultipathSineRmsIsRecoveredAndIonosphereCancels) {
  SyntheticSatellite s;
  s.multipathAmplitude_m = 0.5;
  // 120 epochs of 30 s: six whole periods of the sine, whose RMS is A / sqrt(2).
  const QcReport report = RunEpochs(RinexSignInputs(), {s}, 120);
  ASSERT_EQ(report.satellites.size(), 1u);
  EXPECT_NEAR(report.mp1Rms_m, 0.5 / std::sqrt(2.0), MULTIPATH_TOLERANCE_M);
  // C2 holds no multipath: what MP2 shows of the sine is the phase combination's echo.
  EXPECT_EQ(report.slips, 0);
  // No slip yields 0 here, while one slip over 100 observations yields 100 in the slip test.
  EXPECT_EQ(report.observationsPerSlip, 0);
  EXPECT_EQ(report.satellites[0].id, "G05");
  EXPECT_EQ(report.satellites[0].arcs, 1);
  // All 120 epochs count on the first signal, and one arc spans them since no epoch is missing.
  EXPECT_EQ(report.satellites[0].observations[0], 120);
}

TEST(QualityCheckTest, DecodedPhasesHaveTheOppositeSign) {
  SyntheticSatellite s;
  s.multipathAmplitude_m = 0.3;
  QcInputs inputs = RinexSignInputs();
  // Negated phases with readFromRinex false must give the same MP1 RMS and no slips as an
  // unflipped run.
  inputs.readFromRinex = false;
  const QcReport report =
      RunEpochs(inputs, {s}, 120, [](int, std::vector<core::ObsEntry>& entries) {
        for (core::ObsEntry& e : entries) {
          e.l[0] = -e.l[0];
          e.l[1] = -e.l[1];
        }
        return true;
      });
  EXPECT_NEAR(report.mp1Rms_m, 0.3 / std::sqrt(2.0), MULTIPATH_TOLERANCE_M);
  EXPECT_EQ(report.slips, 0);
}

TEST(QualityCheckTest, InjectedSlipsAreFoundAtTheirEpochs) {
  struct Case {
    const char* name;
    bool twoFrequencies;
    int epoch;
    double l1Cycles;
    double l2Cycles;
    int lli;
    // Pointer to the per-satellite counter of the detector expected to catch the case.
    int QcSatelliteFigures::*kind;
  };
  const Case cases[] = {
      {"one cycle on L1 (geometry-free)", true, 40, 1, 0, 0,
       &QcSatelliteFigures::slipsGeometryFree},
      {"equal cycles on both (wide lane unchanged, geometry-free sees 5.4 cm x 5)", true, 55, 5, 5,
       0, &QcSatelliteFigures::slipsGeometryFree},
      {"twelve and nine (geometry-free sees 8.6 cm, Melbourne-Wuebbena 3 cycles)", true, 70, 12, 9,
       0, &QcSatelliteFigures::slipsWideLane},
      {"loss-of-lock indicator", true, 33, 0, 0, 1, &QcSatelliteFigures::slipsLli},
      {"one frequency: 100 cycles in code minus phase", false, 61, 100, 0, 0,
       &QcSatelliteFigures::slipsCodePhase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyntheticSatellite s;
    s.twoFrequencies = c.twoFrequencies;
    const QcReport report = RunEpochs(RinexSignInputs(), {s}, 100, [&](int k, auto& entries) {
      // From the slip epoch on, the cycles stay added, a lasting step as a real slip leaves. The
      // loss-of-lock flag is set on the slip epoch alone.
      if (k >= c.epoch) {
        entries[0].l[0] += c.l1Cycles;
        if (c.twoFrequencies) entries[0].l[1] += c.l2Cycles;
      }
      if (k == c.epoch) entries[0].lli[0] = static_cast<std::uint8_t>(c.lli);
      return true;
    });
    // Exactly one mark, at the injected epoch, even though the step persists through every later
    // epoch.
    EXPECT_EQ(SlipTimes(report), std::vector<double>{c.epoch * INTERVAL_S});
    ASSERT_EQ(report.satellites.size(), 1u);
    EXPECT_EQ(report.satellites[0].*c.kind, 1);
    // One slip over 100 observations gives 100 observations per slip.
    EXPECT_EQ(report.observationsPerSlip, 100);
  }
}

TEST(QualityCheckTest, GapIsListedExactlyAndEndsTheArcs) {
  SyntheticSatellite s;
  // Epochs 100..149 are missing (a pause of 51 intervals); 20..24 too (a
  // pause of 6 intervals, below the threshold of 10).
  const QcReport report = RunEpochs(RinexSignInputs(), {s}, 200, [](int k, auto&) {
    // Kept epochs are 200 - 50 - 5 = 145, so 145 / 200 = 72.5 % complete. The long pause runs from
    // epoch 99 to 150, 51 intervals or 1530 s. The short one, from 19 to 25, is only 6 intervals
    // and is not listed as a gap.
    return !(k >= 100 && k < 150) && !(k >= 20 && k < 25);
  });
  EXPECT_DOUBLE_EQ(report.interval_s, INTERVAL_S);
  EXPECT_EQ(report.epochsExpected, 200);
  EXPECT_EQ(report.epochsPresent, 145);
  EXPECT_DOUBLE_EQ(report.completeness_pct, 72.5);
  ASSERT_EQ(report.gaps.size(), 1u);
  EXPECT_EQ(report.gaps[0].from, TimeAt(99 * INTERVAL_S));
  EXPECT_EQ(report.gaps[0].to, TimeAt(150 * INTERVAL_S));
  EXPECT_DOUBLE_EQ(report.gaps[0].seconds, 51 * INTERVAL_S);
  // Only the long gap ends an arc, so the one satellite has two.
  EXPECT_EQ(report.satellites[0].arcs, 2);
  EXPECT_EQ(report.slips, 0);
}

TEST(QualityCheckTest, MillisecondClockJumpIsFoundAndNotASlip) {
  struct Case {
    const char* name;
    double milliseconds;
    bool phasesToo;
  };
  const Case cases[] = {
      {"codes step by 1 ms, phases run on", 1.0, false},
      {"codes and phases step by -2 ms together", -2.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyntheticSatellite a;
    a.multipathAmplitude_m = 0.4;
    SyntheticSatellite b = a;
    b.prn = 12;
    SyntheticSatellite one = a;
    one.prn = 24;
    one.twoFrequencies = false;
    const QcReport report =
        RunEpochs(RinexSignInputs(), {a, b, one}, 120, [&c](int k, auto& entries) {
          // The receiver steps its clock at epoch 50.
          if (k < 50) return true;
          // 1 ms of clock is 299792.458 m of range; -2 ms is -599584.916 m.
          const double step_m = c.milliseconds * SPEED_OF_LIGHT_M_S * 1e-3;
          for (core::ObsEntry& e : entries) {
            // Every present code, on all three slots, takes the same step. Slots left at zero by a
            // one-frequency satellite stay zero.
            for (int f = 0; f < 3; ++f) e.p[f] += e.p[f] != 0 ? step_m : 0.0;
            if (!c.phasesToo) continue;
            e.l[0] += step_m / LAMBDA1_M;
            // L1 is present on all three satellites, L2 only on G05 and G12, so the one-frequency
            // satellite's empty slot is left alone.
            if (e.l[1] != 0) e.l[1] += step_m / LAMBDA2_M;
          }
          return true;
        });
    ASSERT_EQ(report.clockJumps.size(), 1u);
    EXPECT_EQ(report.clockJumps[0].time, TimeAt(50 * INTERVAL_S));
    // The jump is expected in milliseconds with its sign whether or not the phases moved with the
    // codes, and in neither case as a slip.
    EXPECT_DOUBLE_EQ(report.clockJumps[0].milliseconds, c.milliseconds);
    EXPECT_EQ(report.slips, 0);
    EXPECT_NEAR(report.mp1Rms_m, 0.4 / std::sqrt(2.0), MULTIPATH_TOLERANCE_M);
  }
}

TEST(QualityCheckTest, SignalsAreNamedByTheirBands) {
  struct Case {
    int system;
    int slot;
    int code;
    bool fromRinex;
    int channel;
    const char* band;
    double frequency_hz;
  };
  const Case cases[] = {
      {core::SYS_GPS, 0, core::CODE_1C, false, 0, "L1", 1575.42e6},
      {core::SYS_GPS, 2, core::CODE_5Q, false, 0, "L5", 1176.45e6},
      {core::SYS_GALILEO, 1, core::CODE_7Q, false, 0, "E5b", 1207.14e6},
      {core::SYS_GALILEO, 2, 0, true, 0, "E5a", 1176.45e6},
      {core::SYS_BEIDOU, 1, core::CODE_2P, false, 0, "B2I", 1207.14e6},
      {core::SYS_BEIDOU, 1, 0, true, 0, "B1I", 1561.098e6},
      // GLONASS ICD: 1602 MHz + k 562.5 kHz, 1246 MHz + k 437.5 kHz.
      {core::SYS_GLONASS, 0, core::CODE_1C, false, -7, "G1", 1598.0625e6},
      {core::SYS_GLONASS, 1, 0, true, 6, "G2", 1248.625e6},
      {core::SYS_GLONASS, 0, 0, true, -128, "G1", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.band);
    std::string band;
    // Returns the carrier in hertz and writes the band's name. GLONASS channel -7 gives 1602 - 7 x
    // 0.5625 = 1598.0625 MHz on G1, and channel 6 gives 1246 + 6 x 0.4375 = 1248.625 MHz on G2.
    // Channel -128 gives 0 Hz while still naming G1. BeiDou slot 1 is B2I with CODE_2P but B1I
    // with no code from RINEX.
    EXPECT_DOUBLE_EQ(SlotFrequency(c.system, c.slot, c.code, c.fromRinex, c.channel, &band),
                     c.frequency_hz);
    EXPECT_EQ(band, c.band);
  }
}

}  // namespace
}  // namespace morvex::conversion
