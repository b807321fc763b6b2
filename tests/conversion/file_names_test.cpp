// Surveyors name folders and files in their own language
// ("Vermessung_Müller\BÄSE2820.NOV") and keep text files with Windows line
// ends. Both run here on every platform the tests are built for; under Wine
// they exercise the wide-character paths of the Windows build.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/convert.h"
#include "core/os_files.h"
#include "core/path_text.h"

namespace morvex::conversion {
namespace {

using core::PathFromUtf8;
using core::PathToUtf8;
namespace fs = std::filesystem;

// The same recording as the container tests, with the same expected epoch count.
constexpr const char* kRecording = "gavlab_oemv_20131009_rcvr2_rangecmpb_gpsephemb_gps.dat";
constexpr int kRecordedEpochs = 429;
// "Vermessung_Müller" and "BÄSE2820.NOV", spelled in UTF-8 bytes so that the
// test does not depend on the compiler's source character set.
constexpr const char* kFolder = "Vermessung_M\xC3\xBCller";
// "BÄSE2820" is 8 characters but 9 bytes, which the MARKER NAME padding below relies on.
constexpr const char* kStem = "B\xC3\x84SE2820";

class FileNames : public testing::Test {
 protected:
  void SetUp() override {
    // The random seed is fixed for one test run, so the counter keeps each test's root apart.
    // remove_all clears a root left behind by an earlier run that used the same seed.
    static std::atomic<int> count{0};
    root_ = fs::temp_directory_path() /
            PathFromUtf8("morvex-names-" +
                         std::to_string(testing::UnitTest::GetInstance()->random_seed()) + "-" +
                         std::to_string(++count));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  void TearDown() override {
    std::error_code error;
    fs::remove_all(root_, error);
  }

  // Reads through core::OpenFile, the same opening the converter uses for non-ASCII paths. Returns
  // an empty string when the file cannot be opened.
  static std::string Read(const fs::path& path) {
    std::string text;
    std::FILE* file = core::OpenFile(path, "rb");
    if (file == nullptr) return text;
    char block[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
    std::fclose(file);
    return text;
  }
  static void Write(const fs::path& path, const std::string& text) {
    // Creates the parent folders first, so a file can be placed in a non-ASCII folder that does
    // not exist yet. Each failure message shows the path as UTF-8.
    fs::create_directories(path.parent_path());
    std::FILE* file = core::OpenFile(path, "wb");
    ASSERT_NE(file, nullptr) << PathToUtf8(path);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    ASSERT_EQ(std::fclose(file), 0);
  }
  static std::string Data(const std::string& relative) {
    return Read(PathFromUtf8(MORVEX_TEST_DATA) / PathFromUtf8(relative));
  }
  // Traced: "a\nb\n" becomes "a\r\nb\r\n".
  static std::string WithCrLf(const std::string& text) {
    std::string out;
    for (const char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }
  // The lines of a RINEX file but the run date's and the marker's: the one
  // changes with every run, the others follow the input's name.
  static std::string Comparable(const std::string& text) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
      // The last line may lack '\n'; npos then takes the line up to the end of the text. Kept
      // lines keep their newline, so the joined result still shows where lines break.
      std::size_t end = text.find('\n', start);
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string line = text.substr(start, end - start);
      if (line.find("PGM / RUN BY / DATE") == std::string::npos &&
          line.find("MARKER NAME") == std::string::npos &&
          line.find("MARKER NUMBER") == std::string::npos) {
        kept += line;
      }
      start = end;
    }
    return kept;
  }
  static std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(PathToUtf8(entry.path().filename()));
    }
    // Sorted because directory_iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
};

TEST_F(FileNames, ConvertsAFileBeyondAsciiAsItsAsciiTwin) {
  const std::string recording = Data(std::string("novatel/") + kRecording);
  ASSERT_FALSE(recording.empty());
  const fs::path plain = root_ / "plain" / "BASE2820.NOV";
  const fs::path named = root_ / PathFromUtf8(kFolder) / PathFromUtf8(std::string(kStem) + ".NOV");
  Write(plain, recording);
  Write(named, recording);

  ConversionSettings settings;
  SetDefaultSettings(settings);
  // Each conversion gets its own settings, since ConvertFile can write a position into the
  // settings it is given.
  ConversionSettings own = settings;
  const ConversionResult twin = ConvertFile(plain, settings);
  const ConversionResult result = ConvertFile(named, own);
  ASSERT_EQ(twin.status, ConversionStatus::kFinished) << twin.message;
  ASSERT_EQ(result.status, ConversionStatus::kFinished) << result.message;
  EXPECT_EQ(result.epochs, kRecordedEpochs);

  // Named after the input, in "Rinex" beside it; no temporary left anywhere.
  ASSERT_EQ(result.outputs.size(), twin.outputs.size());
  const fs::path folder = root_ / PathFromUtf8(kFolder) / "Rinex";
  // Only the input and its Rinex folder are in the input's folder, so no scratch file was left
  // beside it.
  EXPECT_EQ(NamesIn(named.parent_path()),
            (std::vector<std::string>{std::string(kStem) + ".NOV", "Rinex"}));
  std::vector<std::string> expected;
  for (const std::string& output : twin.outputs) {
    const std::string name = PathToUtf8(PathFromUtf8(output).filename());
    // Each of the twin's output names with its stem swapped, keeping everything from the first
    // dot. For example, BASE2820.13O becomes BÄSE2820.13O.
    expected.push_back(kStem + name.substr(name.find('.')));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NamesIn(folder), expected);

  for (std::size_t i = 0; i < result.outputs.size(); ++i) {
    const fs::path output = PathFromUtf8(result.outputs[i]);
    SCOPED_TRACE(result.outputs[i]);
    EXPECT_EQ(output.parent_path(), folder);
    const std::string text = Read(output);
    const std::string twin_text = Read(PathFromUtf8(twin.outputs[i]));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(Comparable(text), Comparable(twin_text));
    if (output.extension() == ".13O") {
      // The marker name derived from the file's name keeps its letters.
      EXPECT_NE(text.find(std::string(kStem) + std::string(60 - 9, ' ') + "MARKER NAME"),
                std::string::npos);
    }
  }
}

TEST_F(FileNames, ReadsRinexWithWindowsLineEndsAsWithUnixOnes) {
  // A RINEX 2 observation file and its navigation companion, as a Windows
  // program would leave them; read in a folder named beyond ASCII.
  const std::string observation = Data("delf0010.21o");
  const std::string navigation = Data("cbw10010.21n");
  ASSERT_FALSE(observation.empty());
  ASSERT_FALSE(navigation.empty());
  const fs::path unix_ends = root_ / "lf" / "delf0010.21o";
  const fs::path windows_ends = root_ / PathFromUtf8(kFolder) / "delf0010.21o";
  Write(unix_ends, observation);
  Write(unix_ends.parent_path() / "delf0010.21n", navigation);
  Write(windows_ends, WithCrLf(observation));
  Write(windows_ends.parent_path() / "delf0010.21n", WithCrLf(navigation));

  ConversionSettings settings;
  SetDefaultSettings(settings);
  ConversionSettings own = settings;
  // Each file has its navigation companion beside it under the same stem, so both conversions can
  // find one.
  const ConversionResult lf = ConvertFile(unix_ends, settings);
  const ConversionResult crlf = ConvertFile(windows_ends, own);
  ASSERT_EQ(lf.status, ConversionStatus::kFinished) << lf.message;
  ASSERT_EQ(crlf.status, ConversionStatus::kFinished) << crlf.message;
  EXPECT_GT(lf.epochs, 0);
  // At least one ephemeris was read, so the comparisons below cover navigation data as well as
  // observations.
  EXPECT_GT(lf.gpsEph + lf.gloEph, 0);
  EXPECT_EQ(crlf.epochs, lf.epochs);
  EXPECT_EQ(crlf.gpsEph, lf.gpsEph);
  EXPECT_EQ(crlf.gloEph, lf.gloEph);
  EXPECT_EQ(crlf.notKept, lf.notKept);
  EXPECT_EQ(crlf.message, lf.message);
}

#ifdef _WIN32
TEST_F(FileNames, AFileHeldOpenWithoutSharingFailsForTheMomentAndConvertsOnceLetGo) {
  // Excel and some download tools open a file with no sharing at all.
  const fs::path input = root_ / PathFromUtf8(kFolder) / PathFromUtf8(std::string(kStem) + ".NOV");
  Write(input, Data(std::string("novatel/") + kRecording));
  // A share mode of 0 lets no other open succeed while this handle is held.
  const HANDLE held = CreateFileW(input.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ConversionSettings settings;
  SetDefaultSettings(settings);
  ConversionSettings own = settings;
  const ConversionResult while_held = ConvertFile(input, settings);
  // The handle is closed right after the first attempt, so the second conversion can open the
  // file.
  CloseHandle(held);
  EXPECT_EQ(while_held.status, ConversionStatus::kFailed);
  EXPECT_EQ(while_held.message, "Cannot open " + PathToUtf8(input) +
                                    ": in use by another program (a sharing violation)");
  EXPECT_TRUE(while_held.outputs.empty());
  // The failed attempt created nothing, not even a Rinex folder.
  EXPECT_EQ(NamesIn(input.parent_path()), (std::vector<std::string>{std::string(kStem) + ".NOV"}));

  // This uses a separate copy of the settings, made before the failed attempt.
  const ConversionResult let_go = ConvertFile(input, own);
  EXPECT_EQ(let_go.status, ConversionStatus::kFinished) << let_go.message;
  EXPECT_EQ(let_go.epochs, kRecordedEpochs);
}
#endif

}  // namespace
}  // namespace morvex::conversion
