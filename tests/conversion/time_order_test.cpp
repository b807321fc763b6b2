// A recording whose data appear twice (a logger that restarted and appended
// to its file) converts as the recording once: time runs forward in the
// observation file, no ephemeris is written twice, and the result says how
// many epochs were left out. The same for every decoder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "conversion/convert.h"
#include "gnss/time.h"
#include "tests/conversion/conversion_test_util.h"
#include "tests/support/hemisphere_stream_builder.h"
#include "tests/support/trimble_stream_builder.h"

namespace morvex::conversion {
namespace {

namespace fs = std::filesystem;
using testing::Folder;

// All three recordings share this week, and their epochs start at TOW seconds of it, so both
// copies of a recording carry the very same times.
constexpr int WEEK = 2300;
constexpr double TOW = 7200;

core::eph_t Ephemeris(int iode, double toc_sow) {
  return testing::PlainEphemeris(WEEK, iode, toc_sow);
}

// Two ephemerides per satellite of each system (so that the second copy's
// first ones differ from the latest of their satellite), and six
// multi-system epochs.
std::vector<std::uint8_t> TrimbleRecording() {
  testing::TrimbleStreamBuilder b;
  for (int prn : {5, 12}) {
    b.AddGpsEphemeris(prn, Ephemeris(prn, TOW));
    // For PRN 5 this gives IODE 5 at 7200 s and IODE 6 at 14400 s, so the later ephemeris of each
    // satellite is the second one added.
    b.AddGpsEphemeris(prn, Ephemeris(prn + 1, TOW + 7200));
  }
  core::geph_t g;
  g.sat = 36;
  g.toe = gnss::GpsWeekToTime(WEEK, TOW + 900);
  g.tof = gnss::GpsWeekToTime(WEEK, TOW + 600);
  g.pos[0] = 1.2e7;
  b.AddGlonassEphemeris(g);
  // Moving both toe and tof by 1800 s makes the second GLONASS record strictly later, so the
  // duplicate check has two distinct ephemerides to tell apart.
  g.toe = gnss::TimeAdd(g.toe, 1800);
  g.tof = gnss::TimeAdd(g.tof, 1800);
  b.AddGlonassEphemeris(g);
  b.AddBeidouEphemeris(6, Ephemeris(3, TOW + 14));
  b.AddBeidouEphemeris(6, Ephemeris(4, TOW + 3614));
  for (int k = 0; k < 6; ++k) {
    testing::TrimbleMeasurement m;
    // The range and phase change with k, so each of the six epochs has its own values and a
    // repeated epoch could not pass for a new one.
    m.psr_m = 21000100.25 + k;
    m.phase_cycles = -110355700.5 - k;
    const std::vector<testing::TrimbleSatellite> sats = {
        {5, 0, {m}}, {12, 0, {m}}, {4, 2, {m}}, {6, 7, {m}}};
    b.AddMultiSystemRecord(WEEK, TOW + k, sats, static_cast<std::uint8_t>(k));
  }
  return b.Bytes();
}

std::vector<std::uint8_t> HemisphereRecording() {
  testing::HemisphereStreamBuilder b;
  for (int k = 0; k < 5; ++k) {
    testing::HemisphereChannel a;
    a.prn = 5;
    a.snr_count = 200;
    a.psr_m = 21000000.125 + k;
    a.phase_m = 21000000.5 + k;
    b.AddObservations(WEEK, TOW + k, std::vector<testing::HemisphereChannel>{a});
    // The ephemerides sit between epochs (after epochs 0 and 2). In the doubled file, the second
    // copy's first ephemeris therefore arrives after later epochs have already been written.
    if (k == 0) b.AddEphemeris(5, Ephemeris(11, TOW));
    if (k == 2) b.AddEphemeris(5, Ephemeris(12, TOW + 7200));
  }
  return b.Bytes();
}

std::vector<std::uint8_t> RecordedNovatel() {
  // A missing data file yields an empty vector, which the ASSERT_FALSE on the case's bytes
  // reports.
  std::ifstream in(fs::path(MORVEX_TEST_DATA) / "novatel" /
                       "gavlab_oemv_20131009_rcvr2_rangecmpb_gpsephemb_gps.dat",
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files written, each without the line that dates the run.
std::vector<std::string> OutputsWithoutRunDate(const ConversionResult& r) {
  std::vector<std::string> texts;
  for (const std::string& path : r.outputs) {
    std::string text;
    for (const std::string& line : testing::Lines(testing::ReadText(path))) {
      // The run-date line differs between the two conversions, so it is removed before the files
      // are compared.
      if (line.find("PGM / RUN BY / DATE") == std::string::npos) text += line + "\n";
    }
    texts.push_back(text);
  }
  return texts;
}

TEST(TimeOrder, RecordingThatAppearsTwiceConvertsAsOnce) {
  Folder folder("time-order");
  struct Case {
    const char* file;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"SITE0420.BD9", TrimbleRecording()},
      {"SITE0421.RAW", HemisphereRecording()},
      {"SITE0422.NOV", RecordedNovatel()},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.bytes.empty());
    for (const char* version : {"2.11", "3.02"}) {
      SCOPED_TRACE(std::string(c.file) + " " + version);
      // Index 0 holds the result for the plain recording and index 1 the result for the recording
      // followed by an exact copy of itself.
      ConversionResult results[2];
      for (int copies = 1; copies <= 2; ++copies) {
        // Each copy count and version gets its own folder, so the two conversions never write into
        // each other's outputs.
        const fs::path dir = folder.path() / (std::to_string(copies) + "-" + version);
        fs::create_directories(dir);
        std::vector<std::uint8_t> bytes = c.bytes;
        // Appending c.bytes to itself doubles the file; for example, six Trimble epochs become
        // twelve, the last six repeating the first six times.
        if (copies == 2) bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        testing::WriteBytes(dir / c.file, "", bytes);
        core::ConversionSettings settings;
        core::SetDefaultSettings(settings);
        settings.versionText = version;
        ConversionHooks hooks;
        hooks.outputDir = dir / "out";
        results[copies - 1] = ConvertFile(dir / c.file, settings, hooks);
      }
      const ConversionResult& once = results[0];
      const ConversionResult& twice = results[1];
      ASSERT_EQ(once.status, ConversionStatus::kFinished) << once.message;
      ASSERT_EQ(twice.status, ConversionStatus::kFinished) << twice.message;
      EXPECT_EQ(once.message, "");
      // Every epoch of the second copy has a time no later than the last epoch already written, so
      // the number dropped equals the single conversion's epoch count.
      EXPECT_EQ(twice.message, std::to_string(once.epochs) +
                                   " epochs dropped: not later than the last epoch written");
      EXPECT_EQ(twice.epochs, once.epochs);
      EXPECT_EQ(twice.gpsEph, once.gpsEph);
      EXPECT_EQ(twice.gloEph, once.gloEph);
      EXPECT_EQ(twice.bdsEph, once.bdsEph);
      // Every file the same, navigation files included.
      const std::vector<std::string> files_once = OutputsWithoutRunDate(once);
      const std::vector<std::string> files_twice = OutputsWithoutRunDate(twice);
      ASSERT_EQ(files_twice.size(), files_once.size());
      for (std::size_t i = 0; i < files_once.size(); ++i) {
        // Comparing by index relies on both conversions listing their outputs in the same order.
        EXPECT_TRUE(files_twice[i] == files_once[i]) << twice.outputs[i];
      }
    }
  }
}

}  // namespace
}  // namespace morvex::conversion
