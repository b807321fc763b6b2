// Recorded NovAtel files. Expected figures come from the receivers' own ASCII
// twins of the same logs (#RANGEA, #GPSEPHEMA) and from an independent count of
// the CRC-valid frames, never from this decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/station.h"
#include "gnss/time.h"
#include "tests/decoders/novatel_test_util.h"

namespace morvex {
namespace {

// The ASCII twins print pseudoranges to 1 mm, ADR to 1e-6 cycle, Doppler to
// 1 mHz.
constexpr double ASCII_PSR_TOLERANCE_M = 0.0005;
constexpr double ASCII_ADR_TOLERANCE_CYCLES = 0.0000005;
// RANGECMP keeps the ADR in 1/256 cycle.
constexpr double RANGECMP_ADR_TOLERANCE_CYCLES = 1.0 / 512.0;
constexpr double ASCII_DOPPLER_TOLERANCE_HZ = 0.0005;

std::filesystem::path DataFile(const std::string& name) {
  return std::filesystem::path(MORVEX_TEST_DATA) / "novatel" / name;
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct RecordedCase {
  const char* file;
  long frames;  // frames that pass the CRC
  int epochs;
  long satellites;  // satellite entries summed over all epochs
  double first_tow, last_tow;
  int first_sats;
  int week;
  int systems;  // OR of the system codes seen
  int gps_eph, glo_eph;
};

const RecordedCase CASES[] = {
    {"gavlab_oemv_20131009_rcvr1_rangeb_gpsephemb_gps_glo.dat", 1115, 545, 10355, 317655, 318200,
     19, 1761, core::SYS_GPS | core::SYS_GLONASS, 14, 0},
    {"gavlab_oemv_20131009_rcvr2_rangeb_gpsephemb_gps.dat", 1210, 594, 6534, 317614, 318207, 11,
     1761, core::SYS_GPS, 14, 0},
    {"gavlab_oemv_20131009_rcvr1_rangecmpb_gpsephemb_gps_glo.dat", 897, 436, 7890, 317088, 317524,
     18, 1761, core::SYS_GPS | core::SYS_GLONASS, 13, 0},
    {"gavlab_oemv_20131009_rcvr2_rangecmpb_gpsephemb_gps.dat", 879, 429, 4334, 317098, 317526, 10,
     1761, core::SYS_GPS, 13, 0},
    {"gavlab_propakv3_20120510_rangeb_rangecmpb_gps_glo_1epoch.gps", 5, 2, 38, 424154, 424160, 19,
     1687, core::SYS_GPS | core::SYS_GLONASS, 0, 0},
    {"gavlab_propakv3_20120510_rangeb_rangecmpb_gpsephemb_gps_1epoch.gps", 49, 2, 24, 420261,
     420266, 12, 1687, core::SYS_GPS, 19, 0},
    // Ephemerides only: its RANGE frames are among the damaged ones.
    {"edie_oem6_mixed_200_log_types_deliberately_corrupted.bin", 549, 0, 0, 0, 0, 0, 0, 0, 8, 8},
};

TEST(NovatelRecorded, EachFileDecodesToItsKnownFigures) {
  for (const RecordedCase& c : CASES) {
    SCOPED_TRACE(c.file);
    testing::ScratchDir dir("novatel_recorded");
    core::CStation station;
    const testing::FileDecodeResult r = testing::DecodeFile(station, DataFile(c.file), dir.path());
    ASSERT_TRUE(r.ioOk);
    EXPECT_EQ(r.epochsDecoded, c.epochs);
    ASSERT_EQ(r.epochs.size(), static_cast<std::size_t>(c.epochs));
    EXPECT_EQ(station.m_gpsEphNum, c.gps_eph);
    EXPECT_EQ(station.m_gloEphNum, c.glo_eph);
    EXPECT_EQ(station.m_bdsEphNum, 0);

    long satellites = 0;
    int systems = 0;
    for (const core::Obs_Data& e : r.epochs) {
      satellites += e.n;
      EXPECT_EQ(+e.epoch.week, c.week);
      for (int i = 0; i < e.n; ++i) systems |= core::SatelliteSystem(e.sat[i].sat);
    }
    EXPECT_EQ(satellites, c.satellites);
    EXPECT_EQ(systems, c.systems);
    if (c.epochs > 0) {
      EXPECT_EQ(+r.epochs.front().epoch.tow, c.first_tow);
      EXPECT_EQ(+r.epochs.front().n, c.first_sats);
      EXPECT_EQ(+r.epochs.back().epoch.tow, c.last_tow);
    }

    core::CStation memory;
    const std::vector<std::uint8_t> bytes = ReadAll(DataFile(c.file));
    EXPECT_EQ(testing::DecodeBytes(memory, bytes).stats.frames, c.frames);
  }
}

// Index of a satellite in an epoch, -1 when absent.
int Find(const core::Obs_Data& e, int sat) {
  for (int i = 0; i < e.n; ++i) {
    if (e.sat[i].sat == sat) return i;
  }
  return -1;
}

TEST(NovatelRecorded, FirstRangeEpochMatchesItsAsciiTwin) {
  testing::ScratchDir dir("novatel_first_range");
  core::CStation station;
  const auto r = testing::DecodeFile(
      station, DataFile("gavlab_oemv_20131009_rcvr1_rangeb_gpsephemb_gps_glo.dat"), dir.path());
  ASSERT_FALSE(r.epochs.empty());
  const core::Obs_Data& e = r.epochs[0];
  // 2013-10-09 16:14:15 GPS time.
  EXPECT_EQ(+e.epoch.year, 2013);
  EXPECT_EQ(+e.epoch.month, 10);
  EXPECT_EQ(+e.epoch.day, 9);
  EXPECT_EQ(+e.epoch.hour, 16);
  EXPECT_EQ(+e.epoch.minute, 14);
  EXPECT_EQ(+e.epoch.second, 15.0);
  // #RANGEA: PRN 4 L1 C/A then L2 P(Y); GLONASS PRN 43 (slot 6) L1.
  const core::Obs_Sat g4 = e.sat[0];
  EXPECT_EQ(g4.sat, 4);
  EXPECT_NEAR(g4.p[0], 21200994.237, ASCII_PSR_TOLERANCE_M);
  EXPECT_NEAR(g4.l[0], -118424118.662016, ASCII_ADR_TOLERANCE_CYCLES);
  EXPECT_NEAR(g4.d[0], 2561.590, ASCII_DOPPLER_TOLERANCE_HZ);
  EXPECT_EQ(g4.snr[0], 51);
  EXPECT_EQ(g4.code[0], core::CODE_1C);
  EXPECT_NEAR(g4.p[1], 21200998.120, ASCII_PSR_TOLERANCE_M);
  EXPECT_NEAR(g4.l[1], -92298105.743189, ASCII_ADR_TOLERANCE_CYCLES);
  EXPECT_EQ(g4.snr[1], 47);  // 46.6 dB-Hz
  EXPECT_EQ(g4.code[1], core::CODE_2D);
  EXPECT_EQ(e.sat[1].sat, 32);
  const int r6 = Find(e, 32 + 6);
  ASSERT_GE(r6, 0);
  EXPECT_NEAR(e.sat[r6].p[0], 23013418.181, ASCII_PSR_TOLERANCE_M);
  EXPECT_NEAR(e.sat[r6].l[0], -122804060.998422, ASCII_ADR_TOLERANCE_CYCLES);
  EXPECT_EQ(e.sat[e.n - 1].sat, 32 + 59 - 37);

  // #GPSEPHEMA of PRN 1, the first ephemeris of the file.
  ASSERT_FALSE(station.m_gpsEphList.empty());
  const core::eph_t& eph = station.m_gpsEphList[0];
  EXPECT_EQ(eph.sat, 1);
  EXPECT_EQ(eph.iode, 46);
  EXPECT_EQ(eph.iodc, 46);
  EXPECT_EQ(eph.week, 1761);
  EXPECT_EQ(eph.toe_sow, 324000.0);
  EXPECT_EQ(eph.ura_index, 0);  // variance 4 m^2: 2 m
  EXPECT_NEAR(eph.a, 2.656042496e+07, 0.005);
  EXPECT_NEAR(eph.e, 2.4175213184e-03, 1e-13);
  EXPECT_NEAR(eph.m0, 2.202551220, 1e-9);
  EXPECT_NEAR(eph.crc, 255.1875, 1e-9);
  EXPECT_NEAR(eph.af0, 8.32425e-05, 1e-10);
  EXPECT_NEAR(eph.tgd[0], 8.381903172e-09, 1e-18);
  EXPECT_NEAR(gnss::TimeDiff(eph.t_trans, gnss::GpsWeekToTime(1761, 317610.0)), 0.0, 1e-6);
  EXPECT_NEAR(gnss::TimeDiff(eph.toc, gnss::GpsWeekToTime(1761, 324000.0)), 0.0, 1e-6);
}

TEST(NovatelRecorded, CompressedRangesMatchTheirDecompressedTwin) {
  testing::ScratchDir dir("novatel_first_rangecmp");
  core::CStation station;
  const auto r = testing::DecodeFile(
      station, DataFile("gavlab_oemv_20131009_rcvr1_rangecmpb_gpsephemb_gps_glo.dat"), dir.path());
  ASSERT_FALSE(r.epochs.empty());
  const core::Obs_Data& e = r.epochs[0];
  const core::Obs_Sat g4 = e.sat[0];
  EXPECT_EQ(g4.sat, 4);
  EXPECT_NEAR(g4.p[0], 21491230.859, ASCII_PSR_TOLERANCE_M);
  EXPECT_NEAR(g4.l[0], -111560708.203125, RANGECMP_ADR_TOLERANCE_CYCLES);
  EXPECT_NEAR(g4.d[0], 2814.695, 1.0 / 256.0);
  EXPECT_EQ(g4.snr[0], 50);
  // GLONASS slot 6 (channel -4) unwraps with the channel its log gives: no
  // GLONASS ephemeris is in the file.
  const int r6 = Find(e, 32 + 6);
  ASSERT_GE(r6, 0);
  EXPECT_NEAR(e.sat[r6].p[0], 23344501.836, ASCII_PSR_TOLERANCE_M);
  EXPECT_NEAR(e.sat[r6].l[0], -124570770.894531, RANGECMP_ADR_TOLERANCE_CYCLES);
  EXPECT_EQ(e.sat[r6].snr[0], 47);
}

TEST(NovatelRecorded, PhaseStaysContinuousFromRangeToRangeCmp) {
  // Both ProPak files hold one RANGE epoch and, six and five seconds later,
  // one RANGECMP epoch; every signal kept its lock in between. The phase must
  // go on by the Doppler, never jump by 2^23 cycles.
  constexpr double DOPPLER_DRIFT_CYCLES = 20.0;  // the Doppler changes between the epochs
  int signals = 0;
  for (const char* file : {"gavlab_propakv3_20120510_rangeb_rangecmpb_gps_glo_1epoch.gps",
                           "gavlab_propakv3_20120510_rangeb_rangecmpb_gpsephemb_gps_1epoch.gps"}) {
    SCOPED_TRACE(file);
    testing::ScratchDir dir("novatel_continuity");
    core::CStation station;
    const auto r = testing::DecodeFile(station, DataFile(file), dir.path());
    ASSERT_EQ(r.epochs.size(), 2u);
    const core::Obs_Data& a = r.epochs[0];
    const core::Obs_Data& b = r.epochs[1];
    const double dt = gnss::TimeDiff(b.epoch.time, a.epoch.time);
    for (int i = 0; i < b.n; ++i) {
      const int j = Find(a, b.sat[i].sat);
      if (j < 0) continue;
      for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(std::to_string(b.sat[i].sat) + " slot " + std::to_string(slot));
        const double l0 = a.sat[j].l[slot], l1 = b.sat[i].l[slot];
        if (l0 == 0.0 || l1 == 0.0) continue;
        const double predicted = l0 + 0.5 * (a.sat[j].d[slot] + b.sat[i].d[slot]) * dt;
        EXPECT_NEAR(l1, predicted, DOPPLER_DRIFT_CYCLES);
        EXPECT_EQ(b.sat[i].lli[slot] & 1, 0);
        ++signals;
      }
    }
  }
  EXPECT_EQ(signals, 2 * 19 + 2 * 12);
}

TEST(NovatelRecorded, EphemerisFixtureDecodesRawSubframesAndGlonass) {
  testing::ScratchDir dir("novatel_edie");
  core::CStation station;
  testing::DecodeFile(station, DataFile("edie_oem6_mixed_200_log_types_deliberately_corrupted.bin"),
                      dir.path());
  // RAWEPHEM of PRN 12, IODE 22: its 10-bit week 836 belongs to week 1860.
  const core::eph_t& g12 = station.m_gpsEph[11];
  EXPECT_EQ(g12.sat, 12);
  EXPECT_EQ(g12.iode, 22);
  EXPECT_EQ(g12.iodc, 22);
  EXPECT_EQ(g12.week, 1860);
  // GLOEPHEMERIS of PRN 47 (slot 10): frequency offset 0, reference time
  // 202517000 ms, offset 10783 s, Tk 39750 s.
  const core::geph_t& r10 = station.m_gloEph[9];
  EXPECT_EQ(r10.sat, 42);
  EXPECT_EQ(r10.freq_channel, -7);
  EXPECT_EQ(r10.iode, 45);
  EXPECT_NEAR(gnss::TimeDiff(r10.toe, gnss::GpsWeekToTime(1860, 202517.0)), 0.0, 1e-9);
  EXPECT_NEAR(gnss::TimeDiff(r10.tof, gnss::GpsWeekToTime(1860, 201767.0)), 0.0, 1e-9);
  // IONUTC of week 1860 (August 2015): 17 leap seconds, as the published
  // table has them from 2015-07-01.
  EXPECT_TRUE(station.m_ionKnown);
  EXPECT_TRUE(station.m_utcKnown);
  EXPECT_EQ(station.m_navLeapSeconds, 17);
  EXPECT_EQ(station.m_utcParams[3], 1860.0);
  EXPECT_EQ(station.m_navLeapSeconds,
            gnss::LeapSecondsAt(gnss::GpsWeekToTime(1860, station.m_utcParams[2])));
}

}  // namespace
}  // namespace morvex

namespace morvex {
namespace {

TEST(NovatelRecorded, SmallFileCutAtEveryOffsetLosesOnlyTheCutFrame) {
  const std::vector<std::uint8_t> all =
      ReadAll(DataFile("gavlab_propakv3_20120510_rangeb_rangecmpb_gps_glo_1epoch.gps"));
  ASSERT_EQ(all.size(), 6079u);
  std::size_t previous = 0;
  for (std::size_t cut = 0; cut <= all.size(); ++cut) {
    core::CStation station;
    const std::span<const std::uint8_t> part(all.data(), cut);
    const std::size_t epochs = testing::DecodeBytes(station, part).epochs.size();
    // Epochs only ever appear as the cut moves on, one per range log.
    ASSERT_GE(epochs, previous) << "cut at " << cut;
    ASSERT_LE(epochs, previous + 1) << "cut at " << cut;
    previous = epochs;
  }
  EXPECT_EQ(previous, 2u);
}

}  // namespace
}  // namespace morvex
