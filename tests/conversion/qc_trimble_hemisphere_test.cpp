// convert --qc of Trimble and Hemisphere streams made by the test builders:
// the ESBC recording as a Trimble board sends it (real values, so real
// figures), and a Hemisphere stream with a known slip and a known gap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/convert.h"
#include "gnss/time.h"
#include "tests/conversion/conversion_test_util.h"
#include "tests/support/esbc_trimble_stream.h"
#include "tests/support/hemisphere_stream_builder.h"

namespace morvex::conversion {
namespace {

namespace fs = std::filesystem;

ConversionResult ConvertWithQc(const fs::path& input) {
  core::ConversionSettings settings;
  core::SetDefaultSettings(settings);
  settings.versionText = "3.02";
  settings.qualityCheck = true;
  ConversionHooks hooks;
  hooks.outputDir = input.parent_path() / "out";
  return ConvertFile(input, settings, hooks);
}

bool Lists(const ConversionResult& r, const std::string& ending) {
  return std::any_of(r.outputs.begin(), r.outputs.end(), [&](const std::string& path) {
    return path.size() >= ending.size() &&
           path.compare(path.size() - ending.size(), ending.size(), ending) == 0 &&
           fs::exists(path);
  });
}

// Two hours of ESBC at 30 s, GPS, GLONASS and BeiDou on two frequencies: the
// figures of a geodetic station (the RINEX file of the same epochs gives
// MP1 0.50 m, 99.1 % above 10 degrees, about a thousand observations per slip;
// the receiver's record here holds GPS, GLONASS and BeiDou only).
TEST(QualityCheckTrimbleHemisphere, TrimbleEsbcFiguresArePlausible) {
  const testing::EsbcTrimbleRecording recording = testing::EsbcTrimbleStream();
  ASSERT_FALSE(recording.bytes.empty());
  testing::Folder folder("qc-trimble");
  testing::WriteBytes(folder.path() / "ESBC1770.BD9", "", recording.bytes);
  const ConversionResult r = ConvertWithQc(folder.path() / "ESBC1770.BD9");
  ASSERT_EQ(r.status, ConversionStatus::kFinished) << r.message;
  ASSERT_NE(r.quality, nullptr);
  const QcReport& q = *r.quality;
  EXPECT_EQ(q.epochsPresent, static_cast<long>(recording.epochs.size()));
  EXPECT_EQ(q.epochsExpected, 240);
  EXPECT_DOUBLE_EQ(q.interval_s, 30.0);
  EXPECT_TRUE(q.gaps.empty());
  EXPECT_GT(q.mp1Rms_m, 0.1);
  EXPECT_LT(q.mp1Rms_m, 1.0);
  EXPECT_GT(q.mp2Rms_m, 0.1);
  EXPECT_LT(q.mp2Rms_m, 1.0);
  EXPECT_GT(q.completenessAboveMask_pct, 90.0);
  EXPECT_GT(q.observationsPerSlip, 200);
  EXPECT_TRUE(q.clockJumps.empty());
  // GPS and GLONASS on two bands (the recording sends BeiDou's B1I alone).
  for (const char system : {'G', 'R'}) {
    EXPECT_GE(std::count_if(q.bands.begin(), q.bands.end(),
                            [&](const QcSignalFigures& s) {
                              return s.system == system && s.observations > 0;
                            }),
              2)
        << system;
  }
  EXPECT_TRUE(std::any_of(q.bands.begin(), q.bands.end(), [](const QcSignalFigures& s) {
    return s.system == 'C' && s.band == "B1I" && s.observations > 0;
  }));
  EXPECT_TRUE(Lists(r, ".qc.json"));
  EXPECT_TRUE(Lists(r, ".qc.html"));
}

// G05 and G12 at 1 Hz for 300 s, one frequency; G12's carrier jumps by 15 m
// at 02:03:20 (code minus phase: a slip), and the epochs 02:02:00 to
// 02:02:29 are missing (a gap of 31 s, over 10 intervals).
TEST(QualityCheckTrimbleHemisphere, HemisphereSlipAndGapAreFound) {
  constexpr int WEEK = 2300;
  constexpr double TOW = 7200;
  testing::Folder folder("qc-hemisphere");
  testing::HemisphereStreamBuilder b;
  for (int k = 0; k < 300; ++k) {
    if (k >= 120 && k < 150) continue;
    std::vector<testing::HemisphereChannel> channels;
    for (const int prn : {5, 12}) {
      testing::HemisphereChannel c;
      c.prn = prn;
      c.snr_count = 200;
      c.psr_m = 21000000.125 + 1000.0 * prn + 350.0 * k;
      c.phase_m = 1234.5 - c.psr_m;
      if (prn == 12 && k >= 200) c.phase_m -= 15.0;
      channels.push_back(c);
    }
    b.AddObservations(WEEK, TOW + k, channels);
    if (k == 0) b.AddEphemeris(5, testing::PlainEphemeris(WEEK, 11, TOW));
  }
  testing::WriteBytes(folder.path() / "SITE0400.RAW", "", b.Bytes());
  const ConversionResult r = ConvertWithQc(folder.path() / "SITE0400.RAW");
  ASSERT_EQ(r.status, ConversionStatus::kFinished) << r.message;
  ASSERT_NE(r.quality, nullptr);
  const QcReport& q = *r.quality;
  EXPECT_EQ(q.epochsPresent, 270);
  EXPECT_EQ(q.epochsExpected, 300);
  ASSERT_EQ(q.gaps.size(), 1u);
  EXPECT_DOUBLE_EQ(q.gaps[0].seconds, 31.0);
  EXPECT_EQ(q.gaps[0].from, gnss::GpsWeekToTime(WEEK, TOW + 119));
  ASSERT_EQ(q.slipMarks.size(), 1u);
  EXPECT_EQ(q.slipMarks[0].sat, core::SatelliteNumber(12, core::SYS_GPS));
  EXPECT_DOUBLE_EQ(q.slipMarks[0].t_s, 200.0);
  EXPECT_EQ(q.observations, 540);
  EXPECT_EQ(q.observationsPerSlip, 540);
  EXPECT_TRUE(Lists(r, ".qc.html"));
}

}  // namespace
}  // namespace morvex::conversion
