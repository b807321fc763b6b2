// Which files of a list must be converted one after another, and what a run
// of them leaves.
#include "conversion/batch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace morvex::conversion {
namespace {

namespace fs = std::filesystem;

std::string Groups(const std::vector<fs::path>& files, const fs::path& outputDir,
                   const std::vector<ConversionSettings>* settings = nullptr) {
  std::string text;
  for (const auto& group : GroupBySharedOutputs(files, outputDir, settings)) {
    text += "(";
    for (std::size_t i : group) text += std::to_string(i);
    text += ")";
  }
  return text;
}

TEST(BatchGroups, FilesWritingTheSameNamesShareAGroupInListOrder) {
  const fs::path d = fs::temp_directory_path();
  struct Case {
    const char* name;
    std::vector<fs::path> files;
    fs::path outputDir;
    const char* groups;
  };
  const Case cases[] = {
      {"extension alone differs", {d / "a/X.NOV", d / "a/Y.NOV", d / "a/X.ZRB"}, {}, "(02)(1)"},
      {"same name, other folders", {d / "a/X.NOV", d / "b/X.NOV"}, {}, "(0)(1)"},
      {"same name, one output folder", {d / "a/X.NOV", d / "b/X.NOV"}, d / "out", "(01)"},
      {"one folder spelled twice", {d / "a/X.NOV", d / "a/./b/../X.raw"}, {}, "(01)"},
      {"case matters", {d / "a/X.NOV", d / "a/x.NOV"}, {}, "(0)(1)"},
      {"only the last extension is cut", {d / "a/X.1.NOV", d / "a/X.NOV"}, {}, "(0)(1)"},
      {"the same file twice", {d / "a/X.NOV", d / "a/Y.NOV", d / "a/X.NOV"}, {}, "(02)(1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Groups(c.files, c.outputDir), c.groups);
  }
}

// Long names start with the station, not the input's name: two sessions of
// one station, or files given one marker name, may end with the same names.
TEST(BatchGroups, LongNamesGroupTheFilesOfOneStation) {
  const fs::path d = fs::temp_directory_path();
  const std::vector<fs::path> files = {d / "a/GAVL2820.NOV", d / "a/AUB12820.NOV",
                                       d / "a/GAVL2821.NOV"};
  struct Case {
    const char* name;
    bool long_names;
    const char* marker;  // given with header texts on
    const char* groups;
  };
  const Case cases[] = {
      {"short names", false, "", "(0)(1)(2)"},
      {"long names: station from the file", true, "", "(02)(1)"},
      {"long names: one marker name for all", true, "BASE", "(012)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ConversionSettings> settings(files.size());
    for (auto& s : settings) {
      s.longFileNames = c.long_names;
      s.headerTextsOn = c.marker[0] != '\0' ? 1 : 0;
      s.markerName = c.marker;
    }
    EXPECT_EQ(Groups(files, {}, &settings), c.groups);
  }
}

// The closing line of a batch counts every way a file can end, in one order,
// zeros included, so that "Finish" never stands for files that did not.
TEST(BatchTally, CountsEveryEnding) {
  BatchTally tally;
  EXPECT_EQ(tally.Text(), "0 finished, 0 refused, 0 failed, 0 skipped, 0 cancelled");
  EXPECT_TRUE(tally.AllFinished());
  for (ConversionStatus status :
       {ConversionStatus::kFinished, ConversionStatus::kFailed, ConversionStatus::kFinished,
        ConversionStatus::kCancelled, ConversionStatus::kSkipped, ConversionStatus::kRefused,
        ConversionStatus::kFinished}) {
    tally.Add(status);
  }
  EXPECT_EQ(tally.Text(), "3 finished, 1 refused, 1 failed, 1 skipped, 1 cancelled");
  EXPECT_EQ(tally.Total(), 7);
  EXPECT_FALSE(tally.AllFinished());
}

// With long names and one marker name, files of different receivers get one
// set of names. The first file's set stays; a later file of the same run
// fails with a reason that names it, whether files run one at a time or at
// once. Short names keep their rule: the later file's set replaces the
// earlier one.
TEST(ConvertBatch, ALaterFileNeverReplacesTheLongNamedSetOfAnEarlierOne) {
  const fs::path dir = fs::temp_directory_path() / ("morvex-batch-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  const fs::path recordings = fs::path(MORVEX_TEST_DATA) / "novatel";
  // Receiver 1 tracks GLONASS too; receiver 2 GPS only.
  fs::copy_file(recordings / "gavlab_oemv_20131009_rcvr1_rangecmpb_gpsephemb_gps_glo.dat",
                dir / "a" / "BASE2820.NOV");
  fs::copy_file(recordings / "gavlab_oemv_20131009_rcvr2_rangecmpb_gpsephemb_gps.dat",
                dir / "b" / "BASE2820.NOV");
  const std::vector<fs::path> files = {dir / "a" / "BASE2820.NOV", dir / "b" / "BASE2820.NOV"};
  struct Case {
    bool long_names;
    int jobs;
    const char* observation;
  };
  const Case cases[] = {{true, 1, "BASE00XXX_R_20132821604_15M_01S_MO.rnx"},
                        {true, 2, "BASE00XXX_R_20132821604_15M_01S_MO.rnx"},
                        {false, 2, "BASE2820.13O"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.observation) + " -j " + std::to_string(c.jobs));
    fs::remove_all(dir / "out");
    std::vector<ConversionSettings> settings(files.size());
    for (auto& s : settings) {
      core::SetDefaultSettings(s);
      s.versionText = "3.04";
      s.longFileNames = c.long_names;
      s.headerTextsOn = 1;
      s.markerName = "BASE";
    }
    BatchOptions options;
    options.jobs = c.jobs;
    options.outputDir = dir / "out";
    std::vector<ConversionResult> results(files.size());
    ConvertBatch(files, settings, options,
                 [&results](std::size_t i, const ConversionResult& r) { results[i] = r; });
    const fs::path observation = dir / "out" / c.observation;
    EXPECT_EQ(results[0].status, ConversionStatus::kFinished) << results[0].message;
    std::ifstream in(observation, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    if (c.long_names) {
      EXPECT_EQ(results[1].status, ConversionStatus::kFailed);
      EXPECT_EQ(results[1].message, "Not written: " + observation.string() + " was written from " +
                                        files[0].string() + " in this run");
      EXPECT_TRUE(results[1].outputs.empty());
      EXPECT_NE(text.find("\nR05 "), std::string::npos);  // the first receiver's
    } else {
      EXPECT_EQ(results[1].status, ConversionStatus::kFinished) << results[1].message;
      EXPECT_EQ(text.find("\nR05 "), std::string::npos);  // the second receiver's
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace morvex::conversion
