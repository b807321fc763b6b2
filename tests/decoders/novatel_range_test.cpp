/*
 * Checks how RANGE and RANGECMP logs become per-epoch observation records. It covers satellite
 * numbering, and the slot and code mapping from the channel status word. It also covers the cap of
 * 64 satellites and the tally of observations not kept, lock flags and unusable values, and the
 * L2C quarter cycle. Finally it covers the resolution of the compressed fields, the recovery of
 * ADR rollovers, and GLONASS channels for wavelengths. Each test builds logs from
 * NovatelObservation values with NovatelStreamBuilder, decodes them, and compares the Obs_Data
 * fields. Compressed values are compared with a tolerance set by their resolution. Where station
 * state matters, such as m_notKept or the known GLONASS channels, the test passes its own station
 * to Decode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/station.h"
#include "decoders/novatel_logs.h"
#include "gnss/time.h"
#include "tests/decoders/novatel_test_util.h"
#include "tests/support/novatel_stream_builder.h"

namespace morvex {
namespace {

using testing::NovatelObservation;
using testing::NovatelStreamBuilder;

constexpr double SPEED_OF_LIGHT_M_S = 299792458.0;
// lambda = c / f gives about 0.1903 m for L1 and 0.2442 m for L2.
constexpr double L1_WAVELENGTH_M = SPEED_OF_LIGHT_M_S / 1575.42e6;
constexpr double L2_WAVELENGTH_M = SPEED_OF_LIGHT_M_S / 1227.60e6;
// Resolutions of the compressed record: 1/128 m, 1/256 cycle, 1/256 Hz.
constexpr double RANGECMP_PSR_TOLERANCE_M = 1.0 / 256.0;
// Each tolerance is half its resolution step, the largest error from rounding to the nearest step;
// for example, 1/128 m gives 1/256 m.
constexpr double RANGECMP_ADR_TOLERANCE_CYCLES = 1.0 / 512.0;
constexpr double RANGECMP_DOPPLER_TOLERANCE_HZ = 1.0 / 512.0;
// 2^23 cycles, the span of the compressed ADR. The decoder must restore the whole multiples of it
// that the compressed field loses.
constexpr double ROLLOVER_CYCLES = 8388608.0;

// The ADR is -psr / wavelength shifted by 1234.5 cycles, so it sits near, but not on, the value
// the pseudorange implies. Doppler and C/N0 are the same for every observation.
NovatelObservation Gps(int prn, int signal, double psr, double wavelength) {
  NovatelObservation o;
  o.system = core::SYS_GPS;
  o.prn = prn;
  o.signal = signal;
  o.psr_m = psr;
  o.adr_cycles = -psr / wavelength + 1234.5;
  o.doppler_hz = -1500.25f;
  o.cn0_dbhz = 47.2f;
  return o;
}

// Uses the caller's station when one is given, so its state can be inspected afterwards; otherwise
// a local one that is thrown away.
std::vector<core::Obs_Data> Decode(const NovatelStreamBuilder& b,
                                   core::CStation* station = nullptr) {
  core::CStation local;
  return testing::DecodeBytes(station != nullptr ? *station : local, b.Bytes()).epochs;
}

TEST(NovatelRange, StoresObservationsPerSatelliteAndSlot) {
  const NovatelObservation obs[] = {Gps(4, 0, 21200994.237, L1_WAVELENGTH_M),
                                    Gps(4, 9, 21200998.5, L2_WAVELENGTH_M),
                                    Gps(17, 0, 23000000.125, L1_WAVELENGTH_M)};
  NovatelStreamBuilder b;
  b.At(1761, 317655.0).AddRange(obs);
  const auto epochs = Decode(b);
  ASSERT_EQ(epochs.size(), 1u);
  const core::Obs_Data& e = epochs[0];
  // The two PRN 4 records merge into one satellite entry, so three records give n = 2.
  ASSERT_EQ(+e.n, 2);
  EXPECT_EQ(+e.epoch.week, 1761);
  EXPECT_EQ(+e.epoch.tow, 317655.0);
  // 1761 * 604800 + 317655 s after 1980-01-06: 2013-10-09 16:14:15 GPS time.
  EXPECT_EQ(+e.epoch.year, 2013);
  EXPECT_EQ(+e.epoch.month, 10);
  EXPECT_EQ(+e.epoch.day, 9);
  // tow 317655 s is three whole days (259200 s) plus 58455 s, which is 16 h, 14 min and 15 s.
  EXPECT_EQ(+e.epoch.hour, 16);
  EXPECT_EQ(+e.epoch.minute, 14);
  EXPECT_EQ(+e.epoch.second, 15.0);
  // The expected value adds whole weeks and the tow to a fixed offset, with no leap-second term.
  EXPECT_EQ(+e.epoch.time.time, 315964800 + 1761LL * 604800 + 317655);

  // For GPS the satellite number equals the PRN.
  EXPECT_EQ(e.sat[0].sat, 4);
  EXPECT_EQ(e.sat[1].sat, 17);
  const double p0 = e.sat[0].p[0], p1 = e.sat[0].p[1], l0 = e.sat[0].l[0];
  EXPECT_EQ(p0, 21200994.237);
  EXPECT_EQ(p1, 21200998.5);
  EXPECT_EQ(l0, obs[0].adr_cycles);  // no sign change
  EXPECT_EQ(+e.sat[0].d[0], -1500.25f);
  // C/N0 47.2 is stored rounded, as 47.
  EXPECT_EQ(e.sat[0].snr[0], 47);
  // Signal 0 goes to slot 0 with CODE_1C and signal 9 to slot 1 with CODE_2D. Slot 2 stays empty,
  // with code 0, and so does PRN 17's slot 1.
  EXPECT_EQ(e.sat[0].code[0], core::CODE_1C);
  EXPECT_EQ(e.sat[0].code[1], core::CODE_2D);
  EXPECT_EQ(e.sat[0].code[2], 0);
  EXPECT_EQ(e.sat[1].code[1], 0);
}

TEST(NovatelRange, KeepsTheFirstSixtyFourSatellites) {
  // 32 GPS, 24 GLONASS, 27 Galileo... the first 65 different satellites.
  std::vector<NovatelObservation> obs;
  for (int prn = 1; prn <= 32; ++prn) obs.push_back(Gps(prn, 0, 2.0e7 + prn, L1_WAVELENGTH_M));
  for (int slot = 1; slot <= 24; ++slot) {
    NovatelObservation o = Gps(slot, 0, 2.1e7, L1_WAVELENGTH_M);
    o.system = core::SYS_GLONASS;
    obs.push_back(o);
  }
  for (int prn = 1; prn <= 9; ++prn) {
    NovatelObservation o = Gps(prn, 2, 2.3e7, L1_WAVELENGTH_M);
    o.system = core::SYS_GALILEO;
    obs.push_back(o);
  }
  // A second frequency of a satellite already held comes after the 64th.
  obs.push_back(Gps(1, 9, 2.0e7, L2_WAVELENGTH_M));
  NovatelStreamBuilder range, cmp;
  range.At(1761, 10.0).AddRange(obs);
  cmp.At(1761, 10.0).AddRangeCmp(obs);
  for (const NovatelStreamBuilder* b : {&range, &cmp}) {
    core::CStation station;
    const auto epochs = Decode(*b, &station);
    ASSERT_EQ(epochs.size(), 1u);
    // 32 + 24 + 8 = 64 entries, so E09 is dropped. The later G01 L2 is dropped too, even though
    // G01 is held.
    EXPECT_EQ(+epochs[0].n, 64);
    EXPECT_EQ(epochs[0].sat[63].sat, core::SatelliteNumber(8, core::SYS_GALILEO));
    EXPECT_EQ(+epochs[0].sat[0].p[1], 0.0);  // G01 L2 dropped
    // E09 and G01 L2: code, phase, Doppler and strength each.
    const std::vector<std::string> notKept = {
        "8 observations not kept (satellites beyond 64 in an epoch)"};
    // Two observations of four values each give the 8 in the phrase.
    EXPECT_EQ(station.m_notKept.Phrases(), notKept);
  }
}

TEST(NovatelRange, EachEpochStartsFromAnEmptyRecord) {
  // Three satellites on two frequencies, then a log with none usable, then
  // fewer satellites on one frequency: nothing of the earlier epochs may show.
  std::vector<NovatelObservation> first;
  for (int prn = 1; prn <= 3; ++prn) {
    first.push_back(Gps(prn, 0, 2.0e7 + prn, L1_WAVELENGTH_M));
    first.push_back(Gps(prn, 9, 2.0e7 + prn, L2_WAVELENGTH_M));
  }
  const NovatelObservation unknown = Gps(40, 0, 2.2e7, L1_WAVELENGTH_M);
  const NovatelObservation last[] = {Gps(3, 0, 2.1e7, L1_WAVELENGTH_M),
                                     Gps(5, 0, 2.2e7, L1_WAVELENGTH_M)};
  NovatelStreamBuilder b;
  b.At(1761, 10.0).AddRangeCmp(first);
  // PRN 40 is no GPS satellite, so this log yields no epoch, and only two epochs come out of three
  // logs.
  b.At(1761, 11.0).AddRange({&unknown, 1});
  b.At(1761, 12.0).AddRangeCmp(last);
  const auto epochs = Decode(b);
  ASSERT_EQ(epochs.size(), 2u);
  const core::Obs_Data& e = epochs[1];
  ASSERT_EQ(+e.n, 2);
  EXPECT_EQ(+e.epoch.tow, 12.0);
  EXPECT_EQ(e.sat[0].sat, 3);
  EXPECT_EQ(e.sat[1].sat, 5);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // PRN 3 had code, range and phase in slot 1 during the first epoch; none of that may remain
    // now.
    const core::Obs_Sat s = e.sat[i];
    EXPECT_EQ(s.code[1], 0);
    EXPECT_EQ(+s.p[1], 0.0);
    EXPECT_EQ(+s.l[1], 0.0);
  }
  // The entries beyond n are zero, as in a record cleared whole.
  const core::Obs_Data empty = core::EmptyObsData();
  // Compares entries 2 to 63, 62 in all, byte for byte with a cleared record, so no satellite from
  // the six-observation epoch survives.
  EXPECT_EQ(std::memcmp(&e.sat[2], &empty.sat[2], sizeof(core::Obs_Sat) * 62), 0);
}

TEST(NovatelRange, L2cPhaseGetsAQuarterCycle) {
  const NovatelObservation l2c = Gps(5, 17, 2.2e7, L2_WAVELENGTH_M);
  const NovatelObservation l2p = Gps(6, 9, 2.2e7, L2_WAVELENGTH_M);
  // An unlocked L2C observation: its phase must stay 0, without the quarter cycle.
  NovatelObservation unlocked = Gps(7, 17, 2.2e7, L2_WAVELENGTH_M);
  unlocked.phase_locked = false;
  const NovatelObservation obs[] = {l2c, l2p, unlocked};
  NovatelStreamBuilder b;
  b.At(1761, 10.0).AddRange(obs);
  const auto epochs = Decode(b);
  ASSERT_EQ(epochs.size(), 1u);
  // Signal 17 is L2C (CODE_2X) and gets +0.25 cycle. Signal 9 keeps its ADR unchanged.
  EXPECT_EQ(+epochs[0].sat[0].l[1], l2c.adr_cycles + 0.25);
  EXPECT_EQ(epochs[0].sat[0].code[1], core::CODE_2X);
  EXPECT_EQ(+epochs[0].sat[1].l[1], l2p.adr_cycles);
  // A phase that is not observed stays 0.
  EXPECT_EQ(+epochs[0].sat[2].l[1], 0.0);
}

TEST(NovatelRange, LockFlagsAndUnusableValuesClearWhatTheyCover) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    NovatelObservation obs;
    bool has_p, has_l, has_d;
    int snr;
  };
  // Builds a locked GPS L1 observation and applies one change to it.
  auto with = [](auto change) {
    NovatelObservation o = Gps(9, 0, 2.2e7, L1_WAVELENGTH_M);
    change(o);
    return o;
  };
  // No phase lock clears both phase and Doppler; no code lock clears only the pseudorange. C/N0 is
  // rounded to the nearest whole value (44.5 gives 45, 254.6 gives 255), while exactly 255,
  // negative values and NaN give 0. A NaN or infinite value clears only its own field.
  const Case cases[] = {
      {"locked", with([](NovatelObservation&) {}), true, true, true, 47},
      {"no phase lock", with([](NovatelObservation& o) { o.phase_locked = false; }), true, false,
       false, 47},
      {"no code lock", with([](NovatelObservation& o) { o.code_locked = false; }), false, true,
       true, 47},
      {"cn0 254.6", with([](NovatelObservation& o) { o.cn0_dbhz = 254.6f; }), true, true, true,
       255},
      {"cn0 255", with([](NovatelObservation& o) { o.cn0_dbhz = 255.0f; }), true, true, true, 0},
      {"cn0 negative", with([](NovatelObservation& o) { o.cn0_dbhz = -3.0f; }), true, true, true,
       0},
      {"cn0 44.5", with([](NovatelObservation& o) { o.cn0_dbhz = 44.5f; }), true, true, true, 45},
      {"cn0 NaN", with([&](NovatelObservation& o) { o.cn0_dbhz = static_cast<float>(nan); }), true,
       true, true, 0},
      {"psr NaN", with([&](NovatelObservation& o) { o.psr_m = nan; }), false, true, true, 47},
      {"adr infinite", with([&](NovatelObservation& o) { o.adr_cycles = -inf; }), true, false, true,
       47},
      {"doppler NaN", with([&](NovatelObservation& o) { o.doppler_hz = static_cast<float>(nan); }),
       true, true, false, 47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NovatelStreamBuilder b;
    b.At(1761, 10.0).AddRange({&c.obs, 1});
    const auto epochs = Decode(b);
    ASSERT_EQ(epochs.size(), 1u);
    const core::Obs_Sat s = epochs[0].sat[0];
    EXPECT_EQ(s.p[0] != 0.0, c.has_p);
    EXPECT_EQ(s.l[0] != 0.0, c.has_l);
    EXPECT_EQ(s.d[0] != 0.0f, c.has_d);
    EXPECT_EQ(s.snr[0], c.snr);
    // No case sets a loss-of-lock indicator.
    EXPECT_EQ(s.lli[0], 0);
  }
}

TEST(NovatelRange, GlonassNeedsKnownParityInRangeButNotInRangeCmp) {
  // Wavelength of GLONASS channel 0 on the first frequency, c / 1.602 GHz.
  NovatelObservation glo = Gps(3, 0, 2.1e7, SPEED_OF_LIGHT_M_S / 1.602e9);
  glo.system = core::SYS_GLONASS;
  glo.parity_known = false;
  NovatelObservation gps = Gps(8, 0, 2.2e7, L1_WAVELENGTH_M);
  gps.parity_known = false;
  const NovatelObservation obs[] = {glo, gps};
  NovatelStreamBuilder range, cmp;
  range.At(1761, 10.0).AddRange(obs);
  cmp.At(1761, 10.0).AddRangeCmp(obs);

  const auto r = Decode(range);
  ASSERT_EQ(r.size(), 1u);
  ASSERT_EQ(+r[0].n, 1);
  EXPECT_EQ(r[0].sat[0].sat, 8);
  // In RANGE an unknown parity drops the GLONASS record. The GPS record stays, flagged with LLI 2.
  EXPECT_EQ(r[0].sat[0].lli[0], 2);  // half-cycle ambiguity

  const auto c = Decode(cmp);
  ASSERT_EQ(c.size(), 1u);
  ASSERT_EQ(+c[0].n, 2);
  // GLONASS slot 3 is satellite 32 + 3 = 35, after the 32 GPS numbers. RANGECMP keeps it despite
  // the unknown parity.
  EXPECT_EQ(c[0].sat[0].sat, 32 + 3);
  EXPECT_EQ(c[0].sat[0].lli[0], 2);
}

TEST(NovatelRangeCmp, UnpacksFieldsAndRemovesAdrRollovers) {
  // The first record of the recorded RANGECMP file, as its decompressed twin
  // gives it: the compressed ADR lost 13 rollovers of 2^23 cycles.
  NovatelObservation o = Gps(4, 0, 21491230.859, L1_WAVELENGTH_M);
  // The full ADR. The compressed field keeps only its remainder within 2^23 cycles, and the
  // decoder must put the 13 lost rollovers back.
  o.adr_cycles = -111560708.203125;
  o.doppler_hz = 2814.695f;
  o.cn0_dbhz = 50.0f;
  NovatelObservation l2 = Gps(4, 9, 21491235.0, L2_WAVELENGTH_M);
  // The L2 ADR sits 3 cycles from -P/lambda, far inside half a rollover, so the pseudorange picks
  // the right multiple.
  l2.adr_cycles = -l2.psr_m / L2_WAVELENGTH_M - 3.0;
  const NovatelObservation obs[] = {o, l2};
  NovatelStreamBuilder b;
  b.At(1761, 317088.0).AddRangeCmp(obs);
  const auto epochs = Decode(b);
  ASSERT_EQ(epochs.size(), 1u);
  const core::Obs_Sat s = epochs[0].sat[0];
  EXPECT_NEAR(s.p[0], 21491230.859, RANGECMP_PSR_TOLERANCE_M);
  EXPECT_NEAR(s.l[0], -111560708.203125, RANGECMP_ADR_TOLERANCE_CYCLES);
  EXPECT_NEAR(s.d[0], 2814.695, RANGECMP_DOPPLER_TOLERANCE_HZ);
  EXPECT_EQ(s.snr[0], 50);
  EXPECT_NEAR(s.l[1], l2.adr_cycles, RANGECMP_ADR_TOLERANCE_CYCLES);
}

TEST(NovatelRangeCmp, RolloverCountIsTheNearestWholeNumber) {
  // With no pseudorange the ADR itself decides: a value of 0 or exactly one
  // rollover below zero is no phase, not a phase of +2^23 cycles.
  struct Case {
    double adr, expected;
  };
  // -2^23 reads as no phase, like 0. 2^23 - 1 is nearest to one whole rollover, so one is taken
  // off and -1 is left. -2^22 + 1 is less than half a rollover from zero and stays as it is.
  const Case cases[] = {{0.0, 0.0},
                        {-ROLLOVER_CYCLES, 0.0},
                        {-ROLLOVER_CYCLES / 2 + 1, -ROLLOVER_CYCLES / 2 + 1},
                        {ROLLOVER_CYCLES - 1, -1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adr);
    // A pseudorange of 0 gives no range to place the phase, so the ADR alone decides.
    NovatelObservation o = Gps(3, 0, 0.0, L1_WAVELENGTH_M);
    o.adr_cycles = c.adr;
    NovatelStreamBuilder b;
    b.At(1761, 10.0).AddRangeCmp({&o, 1});
    const auto epochs = Decode(b);
    ASSERT_EQ(epochs.size(), 1u);
    EXPECT_EQ(+epochs[0].sat[0].l[0], c.expected);
  }
}

TEST(NovatelRangeCmp, PhaseContinuesWithinALockAndALockThatRestartsIsFlagged) {
  // A receiver's full ADR need not sit near -P/lambda: this one is 4.69e6
  // cycles off (as in the recorded ProPak file), so the pseudorange would
  // choose a multiple of 2^23 one lower than the receiver's.
  constexpr double OFFSET_CYCLES = 4692402.0;
  constexpr double DOPPLER_HZ = -2500.0;
  NovatelObservation first = Gps(16, 0, 22234098.633, L1_WAVELENGTH_M);
  // The offset of 4692402 cycles is more than half of 2^23 (4194304). So the pseudorange's nearest
  // multiple is one rollover below the receiver's.
  first.adr_cycles = -first.psr_m / L1_WAVELENGTH_M + OFFSET_CYCLES;
  first.doppler_hz = static_cast<float>(DOPPLER_HZ);
  constexpr double DT_S = 6.0;
  constexpr float SATURATED_LOCK_S = 65535.96875f;  // 21 bits of 1/32 s, all set
  struct Step {
    const char* name;
    bool compressed;
    float first_lock_s, lock_s;
    bool continues;  // the phase follows the first one
    int lli;
  };
  // When the lock time grows by the 6 s between epochs, or stays saturated, the lock goes on and
  // the compressed phase follows the earlier full phase. A lock time that drops to 5 s marks a
  // restart with LLI 1. RANGECMP then places the phase by the pseudorange, while RANGE keeps its
  // full ADR.
  const Step steps[] = {
      {"RANGECMP, lock went on", true, 1146.25f, 1152.25f, true, 0},
      {"RANGECMP, lock time saturated", true, SATURATED_LOCK_S, SATURATED_LOCK_S, true, 0},
      {"RANGE, lock went on", false, 1146.25f, 1152.25f, true, 0},
      {"RANGECMP, lock restarted after the first epoch", true, 1146.25f, 5.0f, false, 1},
      {"RANGE, lock restarted", false, 1146.25f, 5.0f, true, 1},  // full ADR: no rollover
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    first.lock_time_s = step.first_lock_s;
    NovatelObservation next = first;
    // Moves range and phase along with the Doppler over 6 s: the phase changes by -2500 * 6 =
    // -15000 cycles, and the range by 15000 wavelengths in the opposite direction.
    next.psr_m -= DOPPLER_HZ * DT_S * L1_WAVELENGTH_M;
    next.adr_cycles += DOPPLER_HZ * DT_S;
    next.lock_time_s = step.lock_s;
    NovatelStreamBuilder b;
    // The first epoch is a full RANGE in every step, giving the decoder a full ADR to continue
    // from.
    b.At(1687, 420260.0).AddRange({&first, 1});
    b.At(1687, 420260.0 + DT_S);
    step.compressed ? b.AddRangeCmp({&next, 1}) : b.AddRange({&next, 1});
    const auto epochs = Decode(b);
    ASSERT_EQ(epochs.size(), 2u);
    const double phase = epochs[1].sat[0].l[0];
    if (step.continues) {
      EXPECT_NEAR(phase, next.adr_cycles, RANGECMP_ADR_TOLERANCE_CYCLES);
    } else {
      // A new lock is placed by the pseudorange, one multiple lower here.
      EXPECT_NEAR(phase, next.adr_cycles - ROLLOVER_CYCLES, RANGECMP_ADR_TOLERANCE_CYCLES);
    }
    EXPECT_EQ(epochs[0].sat[0].lli[0], 0);
    EXPECT_EQ(epochs[1].sat[0].lli[0], step.lli);
  }
}

TEST(NovatelRangeCmp, LowestCarrierToNoiseFieldMeansTwentyDbHz) {
  NovatelObservation o = Gps(3, 0, 2.2e7, L1_WAVELENGTH_M);
  o.cn0_dbhz = 20.0f;  // field 0
  NovatelStreamBuilder b;
  b.At(1761, 10.0).AddRangeCmp({&o, 1});
  const auto epochs = Decode(b);
  ASSERT_EQ(epochs.size(), 1u);
  // Field 0 decodes to 20 dB-Hz, not to 0.
  EXPECT_EQ(epochs[0].sat[0].snr[0], 20);
}

TEST(NovatelRangeCmp, GlonassChannelFromEphemerisElseFromTheLogsElseZero) {
  core::CStation station;
  // GLONASS slot 5 is satellite 37; its entries in m_gloObsChannel and m_gloEph are at index 4.
  const int sat = 32 + 5;
  // With no channel known, channel 0 is used: 1.602 GHz for slot 0 and 1.246 GHz for slot 1.
  EXPECT_DOUBLE_EQ(decoders::CarrierWavelength(sat, 0, station), SPEED_OF_LIGHT_M_S / 1.602e9);
  EXPECT_DOUBLE_EQ(decoders::CarrierWavelength(sat, 1, station), SPEED_OF_LIGHT_M_S / 1.246e9);
  station.m_gloObsChannel[4] = 2;  // as a RANGE or RANGECMP log reported it
  EXPECT_DOUBLE_EQ(decoders::CarrierWavelength(sat, 0, station),
                   SPEED_OF_LIGHT_M_S / (1.602e9 + 2 * 562500.0));
  // The ephemeris channel takes precedence over the logged channel 2: -7 gives 1.602e9 - 7 *
  // 562500 = 1.5980625 GHz.
  station.m_gloEph[4].sat = sat;  // an ephemeris tells the channel first
  station.m_gloEph[4].freq_channel = -7;
  EXPECT_DOUBLE_EQ(decoders::CarrierWavelength(sat, 0, station),
                   SPEED_OF_LIGHT_M_S / (1.602e9 - 7 * 562500.0));
  // Slot 2 uses a frequency that does not depend on the channel, and slot 3 gives 0.
  EXPECT_DOUBLE_EQ(decoders::CarrierWavelength(sat, 2, station), SPEED_OF_LIGHT_M_S / 1.202025e9);
  EXPECT_EQ(decoders::CarrierWavelength(sat, 3, station), 0.0);
  const int c01 = core::SatelliteNumber(1, core::SYS_BEIDOU);
  EXPECT_DOUBLE_EQ(decoders::CarrierWavelength(c01, 1, station), 0.2483493695843067);
  EXPECT_EQ(decoders::CarrierWavelength(c01, 3, station), 0.0);
  // How many slots have a wavelength depends on the system: BeiDou gives 0 at slot 3, and
  // satellite 1 answers slot 5 but gives 0 at slot 6.
  EXPECT_DOUBLE_EQ(decoders::CarrierWavelength(1, 5, station), 0.251547000952345);
  EXPECT_EQ(decoders::CarrierWavelength(1, 6, station), 0.0);
}

TEST(NovatelRange, BothLogsReportTheGlonassChannelOfEachSlot) {
  // Channels k of the recorded GPS+GLONASS file: slot 10 is -7 (field 0).
  struct Case {
    int slot, channel;
  };
  const Case cases[] = {{10, -7}, {21, 4}, {5, 1}, {22, -3}, {6, 13}};
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "RANGECMP" : "RANGE");
    std::vector<NovatelObservation> obs;
    for (const Case& c : cases) {
      // Each ADR uses its own channel's wavelength, so RANGECMP recovery matches only when the
      // decoder takes the right channel from the log.
      const double lambda = SPEED_OF_LIGHT_M_S / (1.602e9 + c.channel * 562500.0);
      NovatelObservation o = Gps(c.slot, 0, 2.1e7 + c.slot, lambda);
      o.system = core::SYS_GLONASS;
      o.glonass_channel = c.channel;
      obs.push_back(o);
    }
    obs.push_back(Gps(7, 0, 2.2e7, L1_WAVELENGTH_M));  // GPS's field of 0 is no channel
    NovatelStreamBuilder b;
    b.At(1761, 10.0);
    compressed ? b.AddRangeCmp(obs) : b.AddRange(obs);
    core::CStation station;
    const auto epochs = testing::DecodeBytes(station, b.Bytes()).epochs;
    ASSERT_EQ(epochs.size(), 1u);
    int known = 0;
    for (int slot = 1; slot <= core::GLONASS_SLOT_COUNT; ++slot) {
      if (station.m_gloObsChannel[slot - 1] != core::GLONASS_CHANNEL_UNKNOWN) ++known;
    }
    // Only the five GLONASS slots get a channel; every other slot stays GLONASS_CHANNEL_UNKNOWN.
    EXPECT_EQ(known, 5);
    for (const Case& c : cases) EXPECT_EQ(station.m_gloObsChannel[c.slot - 1], c.channel);
    // The compressed phase of the channel -7 satellite is put back with its own
    // wavelength, before any ephemeris.
    EXPECT_NEAR(epochs[0].sat[0].l[0], obs[0].adr_cycles, RANGECMP_ADR_TOLERANCE_CYCLES);
  }
}

TEST(NovatelChannelStatus, MapsSystemsAndSignalsToSlotsAndCodes) {
  struct Case {
    int system_field, signal;
    int slot, system, code;
  };
  // Several signals can share a slot: GPS signals 9 and 17 both go to slot 1, and BeiDou signals 1
  // and 5 both get CODE_2P. Signals with no place give slot -1 and code 0.
  const Case cases[] = {
      {0, 0, 0, core::SYS_GPS, core::CODE_1C},
      {0, 5, 0, core::SYS_GPS, core::CODE_1P},
      {0, 9, 1, core::SYS_GPS, core::CODE_2D},
      {0, 14, 2, core::SYS_GPS, core::CODE_5Q},
      {0, 17, 1, core::SYS_GPS, core::CODE_2X},
      {0, 1, -1, core::SYS_GPS, 0},
      {1, 0, 0, core::SYS_GLONASS, core::CODE_1C},
      {1, 1, 1, core::SYS_GLONASS, core::CODE_2C},
      {1, 5, 1, core::SYS_GLONASS, core::CODE_2P},
      {1, 9, -1, core::SYS_GLONASS, 0},
      {2, 0, 0, core::SYS_SBAS, core::CODE_1C},
      {2, 6, 2, core::SYS_SBAS, core::CODE_5I},
      {3, 2, 0, core::SYS_GALILEO, core::CODE_1C},
      {3, 12, 2, core::SYS_GALILEO, core::CODE_5Q},
      {3, 17, 1, core::SYS_GALILEO, core::CODE_7Q},
      {3, 20, -1, core::SYS_GALILEO, 0},
      {3, 0, -1, core::SYS_GALILEO, 0},
      {4, 0, 0, core::SYS_BEIDOU, core::CODE_1C},
      {4, 4, 0, core::SYS_BEIDOU, core::CODE_1C},
      {4, 1, 1, core::SYS_BEIDOU, core::CODE_2P},
      {4, 5, 1, core::SYS_BEIDOU, core::CODE_2P},
      {4, 2, -1, core::SYS_BEIDOU, 0},
      {5, 17, 1, core::SYS_QZSS, core::CODE_2X},
      {6, 0, -1, 0, 0},
      {7, 0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.system_field << "/" << c.signal);
    // Fixed status bits, plus the system field at bit 16 and the signal at bit 21. Every case must
    // decode the fixed bits to the same flags and tracking state 4.
    const std::uint32_t status = 0x10001C04u | static_cast<std::uint32_t>(c.system_field) << 16 |
                                 static_cast<std::uint32_t>(c.signal) << 21;
    const decoders::ChannelStatus cs = decoders::DecodeChannelStatus(status);
    EXPECT_EQ(cs.slot, c.slot);
    EXPECT_EQ(cs.code, c.code);
    // The system is checked only when a slot is assigned.
    if (c.slot >= 0) {
      EXPECT_EQ(cs.system, c.system);
    }
    EXPECT_TRUE(cs.phaseLocked && cs.parityKnown && cs.codeLocked && cs.halfCycleAdded);
    EXPECT_EQ(cs.trackingState, 4);
  }
}

TEST(NovatelRange, GalileoSignalsGetTheirOwnCodes) {
  auto gal = [](int prn, int signal) {
    NovatelObservation o = Gps(prn, signal, 2.4e7, L1_WAVELENGTH_M);
    o.system = core::SYS_GALILEO;
    return o;
  };
  // E11's signals 2, 12 and 17 fill slots 0, 2 and 1. E12 has only signal 20, which gets no slot,
  // so E12 never appears.
  const NovatelObservation obs[] = {gal(11, 2), gal(11, 12), gal(11, 17), gal(12, 20)};
  NovatelStreamBuilder b;
  b.At(1761, 10.0).AddRange(obs);
  const auto epochs = Decode(b);
  ASSERT_EQ(epochs.size(), 1u);
  ASSERT_EQ(+epochs[0].n, 1);  // AltBOC is not decoded
  const core::Obs_Sat s = epochs[0].sat[0];
  EXPECT_EQ(s.sat, core::SatelliteNumber(11, core::SYS_GALILEO));
  EXPECT_EQ(s.code[0], core::CODE_1C);
  EXPECT_EQ(s.code[1], core::CODE_7Q);
  EXPECT_EQ(s.code[2], core::CODE_5Q);
}

TEST(NovatelRange, LogsWithoutUsableSatellitesWriteNoEpoch) {
  NovatelObservation unknown = Gps(40, 0, 2.2e7, L1_WAVELENGTH_M);  // no GPS PRN 40
  NovatelStreamBuilder b;
  // A RANGE and a RANGECMP holding only PRN 40, then a RANGE with no records: none of the three
  // writes an epoch.
  b.At(1761, 10.0).AddRange({&unknown, 1}).AddRangeCmp({&unknown, 1});
  b.AddRange({});
  core::CStation station;
  EXPECT_TRUE(Decode(b, &station).empty());
}

TEST(NovatelRange, CountsThatOverrunTheBodyDropTheLog) {
  const NovatelObservation o = Gps(3, 0, 2.2e7, L1_WAVELENGTH_M);
  for (std::uint16_t id : {testing::NOVATEL_RANGE, testing::NOVATEL_RANGECMP}) {
    SCOPED_TRACE(id);
    NovatelStreamBuilder good;
    good.At(1761, 10.0);
    if (id == testing::NOVATEL_RANGE)
      good.AddRange({&o, 1});
    else
      good.AddRangeCmp({&o, 1});
    // Same body with the count raised to 2 and to 2^32 - 1 (which overflows
    // 44 * N + 4 in 32 bits).
    std::vector<std::uint8_t> body(good.Bytes().begin() + 28, good.Bytes().end() - 4);
    for (std::uint32_t count : {2u, 0xFFFFFFFFu, 0x05D1745Eu}) {
      // Writes the count little-endian into the first four bytes of the body. Each count claims
      // more records than the one-record body holds.
      for (int i = 0; i < 4; ++i) body[i] = static_cast<std::uint8_t>(count >> (8 * i));
      NovatelStreamBuilder b;
      b.At(1761, 10.0).AddLog(id, body);
      EXPECT_TRUE(Decode(b).empty());
    }
  }
}

// Gps's values under another system; changing the system afterwards keeps the L1 wavelength and
// the other defaults.
NovatelObservation Of(int system, int prn, int signal) {
  NovatelObservation o = Gps(prn, signal, 2.3e7, L1_WAVELENGTH_M);
  o.system = system;
  return o;
}

// Both logs pass on every satellite of today's constellations, and count the
// observations of identifiers just beyond them.
TEST(NovatelRange, TodaysPrnsPassBothLogs) {
  struct Case {
    int system;
    int prn;
    int signal;
    bool numbered;
  };
  // Each system's last numbered identifier and the one after it. For example, GLONASS 27 is kept
  // but 28 is not.
  const Case cases[] = {
      {core::SYS_GLONASS, 25, 0, true},  {core::SYS_GLONASS, 27, 0, true},
      {core::SYS_GLONASS, 28, 0, false}, {core::SYS_GALILEO, 36, 2, true},
      {core::SYS_GALILEO, 37, 2, false}, {core::SYS_BEIDOU, 63, 0, true},
      {core::SYS_BEIDOU, 64, 0, false},  {core::SYS_QZSS, 202, 0, true},
      {core::SYS_QZSS, 203, 0, false},   {core::SYS_SBAS, 158, 0, true},
      {core::SYS_SBAS, 159, 0, false},
  };
  for (const bool compressed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << (compressed ? "RANGECMP " : "RANGE ") << c.system << " " << c.prn);
      const NovatelObservation obs[] = {Gps(3, 0, 2.2e7, L1_WAVELENGTH_M),
                                        Of(c.system, c.prn, c.signal)};
      NovatelStreamBuilder b;
      b.At(1761, 10.0);
      if (compressed) {
        b.AddRangeCmp(obs);
      } else {
        b.AddRange(obs);
      }
      core::CStation station;
      const auto epochs = Decode(b, &station);
      ASSERT_EQ(epochs.size(), 1u);
      // An identifier outside the numbering leaves only G03 in the epoch.
      ASSERT_EQ(+epochs[0].n, c.numbered ? 2 : 1);
      if (c.numbered) {
        EXPECT_EQ(epochs[0].sat[1].sat, core::SatelliteNumber(c.prn, c.system));
        EXPECT_NE(+epochs[0].sat[1].p[0], 0.0);
        EXPECT_TRUE(station.m_notKept.Empty());
      } else {
        // The single dropped observation counts as four values.
        EXPECT_EQ(station.m_notKept.Count(core::NotKeptItem::kObservations,
                                          core::NotKeptReason::kOutsideNumbering,
                                          core::SystemLetter(c.system), ""),
                  4);
      }
    }
  }
}

TEST(NovatelRange, SignalsWithoutAPlaceAreCounted) {
  // G04: L2C after L2 P(Y) takes the L2 slot. E11: E6B and AltBOC have none.
  // A system field the decoder does not know (7).
  const NovatelObservation obs[] = {Of(core::SYS_GPS, 4, 0),      Of(core::SYS_GPS, 4, 9),
                                    Of(core::SYS_GPS, 4, 17),     Of(core::SYS_GALILEO, 11, 2),
                                    Of(core::SYS_GALILEO, 11, 6), Of(core::SYS_GALILEO, 11, 20),
                                    Of(core::SYS_NONE, 7, 0)};
  const std::vector<std::string> expected = {
      "4 GPS L2 observations not kept (a second signal of the band)",
      "4 Galileo E6B observations not kept",
      "4 Galileo E5 AltBOC observations not kept",
      "4 observations of other systems (signal type 0) not kept",
  };
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "RANGECMP" : "RANGE");
    NovatelStreamBuilder b;
    b.At(1761, 10.0);
    if (compressed) {
      b.AddRangeCmp(obs);
    } else {
      b.AddRange(obs);
    }
    core::CStation station;
    const auto epochs = Decode(b, &station);
    ASSERT_EQ(epochs.size(), 1u);
    ASSERT_EQ(+epochs[0].n, 2);
    // Slot 1 of G04 ends up with L2C, so one of the two L2 signals is counted as not kept.
    EXPECT_EQ(epochs[0].sat[0].code[1], core::CODE_2X);
    EXPECT_EQ(station.m_notKept.Phrases(), expected);
  }
}

}  // namespace
}  // namespace morvex
