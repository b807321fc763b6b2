// Epochs formatted on two threads give the text one thread gives.
#include "rinex/epoch_pipeline.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/station.h"
#include "rinex/obs_types.h"

namespace morvex::rinex {
namespace {

namespace fs = std::filesystem;

// Epochs of 0 to 64 satellites of GPS, GLONASS and BeiDou; every tenth
// epoch is as large as an epoch gets, so batch texts must grow.
core::Obs_Data Epoch(int e) {
  core::Obs_Data d = core::EmptyObsData();
  d.epoch.year = 2013;
  d.epoch.month = 8;
  d.epoch.day = 15;
  d.epoch.hour = e / 3600 % 24;
  d.epoch.minute = e / 60 % 60;
  d.epoch.second = e % 60;
  const int satellites = e % 10 == 0 ? 64 : e % 37;
  for (int s = 0; s < satellites; ++s) {
    core::Obs_Sat& sat = d.sat[d.n++];
    const int systems[] = {core::SYS_GPS, core::SYS_GLONASS, core::SYS_BEIDOU};
    sat.sat = static_cast<std::uint8_t>(
        core::SatelliteNumber(1 + s % 24, systems[static_cast<std::size_t>(s % 3)]));
    const std::uint8_t codes[3] = {core::CODE_1C, core::CODE_2P, core::CODE_2X};
    for (int f = 0; f < 3; ++f) {
      sat.code[f] = codes[f];
      sat.p[f] = 2.0e7 + 1234.567 * s + 0.001 * e + f;
      sat.l[f] = -(1.1e8 + 7654.321 * s + 0.25 * e);
      sat.d[f] = static_cast<float>(-2500.0 + 13.5 * s);
      sat.snr[f] = static_cast<std::uint8_t>(30 + s % 20);
      sat.lli[f] = static_cast<std::uint8_t>((e + s) % 5 == 0);
    }
  }
  return d;
}

core::ConversionSettings Settings(const char* version) {
  core::ConversionSettings s;
  core::SetDefaultSettings(s);
  s.versionText = version;
  s.outputSystems = core::SYS_GPS | core::SYS_GLONASS | core::SYS_BEIDOU;
  BuildObservationTypes(s, core::FORMAT_NOVATEL);
  return s;
}

std::string Written(const fs::path& path, const ObservationLayout& layout, int epochs,
                    bool two_threads) {
  TextWriter out;
  EXPECT_TRUE(out.Open(path).ok());
  {
    EpochPipeline pipeline(out, layout, two_threads);
    for (int e = 0; e < epochs; ++e) pipeline.Add(Epoch(e));
    pipeline.Finish();
  }
  EXPECT_TRUE(out.Commit().ok());
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(EpochPipeline, TwoThreadsWriteWhatOneWrites) {
  const fs::path path =
      fs::temp_directory_path() / ("morvex-pipeline-" + std::to_string(::getpid()) + ".13O");
  for (const char* version : {"3.02", "2.11"}) {
    const core::ConversionSettings settings = Settings(version);
    const ObservationLayout layout =
        BuildObservationLayout(settings, RinexVersionNumber(settings.versionText));
    constexpr int BATCH = static_cast<int>(EpochPipeline::BATCH_EPOCHS);
    for (int epochs : {0, 1, BATCH - 1, BATCH, BATCH + 1, 4 * BATCH + 7, 1500}) {
      SCOPED_TRACE(std::string(version) + " epochs " + std::to_string(epochs));
      const std::string one = Written(path, layout, epochs, false);
      EXPECT_EQ(Written(path, layout, epochs, true), one);
      if (epochs > 0) {
        EXPECT_NE(one.find(version[0] == '3' ? "G01" : "G 1"), std::string::npos);
      }
    }
  }
  fs::remove(path);
}

// Epochs read from the temporary epoch file straight into the pipeline, some
// of them not kept (the last one too), give the text of the kept records.
TEST(EpochPipeline, EpochsReadFromTheEpochFile) {
  const fs::path path =
      fs::temp_directory_path() / ("morvex-pipeline-read-" + std::to_string(::getpid()) + ".13O");
  const fs::path epochs_path = fs::temp_directory_path() /
                               ("morvex-pipeline-read-" + std::to_string(::getpid()) + ".tmpObs");
  const core::ConversionSettings settings = Settings("3.02");
  const ObservationLayout layout = BuildObservationLayout(settings, 3.02);
  constexpr int EPOCHS = 3 * static_cast<int>(EpochPipeline::BATCH_EPOCHS) + 11;
  const auto kept = [](int e) { return e % 3 != 1 && e != EPOCHS - 1; };
  core::EpochFile file;
  ASSERT_TRUE(file.Open(epochs_path).ok());
  for (int e = 0; e < EPOCHS; ++e) ASSERT_TRUE(file.Append(Epoch(e)).ok());

  TextWriter expected_out;
  ASSERT_TRUE(expected_out.Open(path).ok());
  for (int e = 0; e < EPOCHS; ++e) {
    if (kept(e)) WriteObservationEpoch(expected_out, Epoch(e), layout);
  }
  ASSERT_TRUE(expected_out.Commit().ok());
  std::string expected;
  {
    // Closed before the file is written again: Windows renames over no file
    // that is open without delete sharing.
    std::ifstream expected_in(path, std::ios::binary);
    expected.assign(std::istreambuf_iterator<char>(expected_in), {});
  }

  for (bool two_threads : {false, true}) {
    SCOPED_TRACE(two_threads ? "two threads" : "one thread");
    ASSERT_TRUE(file.Rewind());
    TextWriter out;
    ASSERT_TRUE(out.Open(path).ok());
    {
      EpochPipeline pipeline(out, layout, two_threads);
      for (int e = 0; e < EPOCHS; ++e) {
        const core::Obs_Epoch* epoch = pipeline.ReadNext(file);
        ASSERT_NE(epoch, nullptr);
        const double second = epoch->second;  // packed: copied, never bound
        EXPECT_EQ(second, e % 60);
        if (kept(e)) pipeline.Keep();
      }
      EXPECT_EQ(pipeline.ReadNext(file), nullptr);  // past the end
      pipeline.Finish();
    }
    ASSERT_TRUE(out.Commit().ok());
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), expected);
  }
  fs::remove(path);
}

// A file given up half way (cancel, a failed read) drops the pipeline with
// batches in flight: it stops without writing them.
TEST(EpochPipeline, DroppedWithBatchesInFlight) {
  const fs::path path =
      fs::temp_directory_path() / ("morvex-pipeline-drop-" + std::to_string(::getpid()) + ".13O");
  const core::ConversionSettings settings = Settings("3.02");
  const ObservationLayout layout = BuildObservationLayout(settings, 3.02);
  TextWriter out;
  ASSERT_TRUE(out.Open(path).ok());
  {
    EpochPipeline pipeline(out, layout, true);
    for (int e = 0; e < 5 * static_cast<int>(EpochPipeline::BATCH_EPOCHS) + 3; ++e) {
      pipeline.Add(Epoch(e));
    }
  }
  out.Abandon();
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace morvex::rinex
