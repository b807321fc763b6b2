/*
 * Unit tests for the small helpers of convert.h, and for the paths through ConvertFile that
 * convert nothing: skip, refusal, failure and cancel. The helpers derive the marker name from the
 * file's stem and the receiver ID from a header line, choose the board from a container's version,
 * classify a path by its last three characters, and find a header line. Each ConvertFile case
 * writes a tiny hand-made input into its own TempDir. RecordingRefusal collects what the refusal
 * hook receives, so the message can be checked in two places. After every call the test checks
 * that no .tmpObs scratch file and no Rinex folder were left behind.
 */
#include "conversion/convert.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "conversion/container.h"
#include "core/epoch_file.h"
#include "core/os_files.h"
#include "core/path_text.h"
#include "core/station.h"

namespace morvex::conversion {
namespace {

using namespace core;

namespace fs = std::filesystem;

// A unique folder for each instance: the process id keeps separate test processes apart, and the
// counter keeps instances within one process apart. The destructor removes the folder with all its
// contents.
class TempDir {
 public:
  TempDir() {
    m_path = fs::temp_directory_path() /
             ("morvex-convert-" + std::to_string(::getpid()) + "-" + std::to_string(++s_count));
    fs::create_directories(m_path);
  }
  ~TempDir() { fs::remove_all(m_path); }
  // Writes the bytes in binary mode, so content with NUL or high bytes reaches the file unchanged.
  fs::path Write(const std::string& name, const std::string& bytes) const {
    const fs::path p = m_path / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  const fs::path& path() const { return m_path; }
  // ConvertFile's scratch observation file ends in .tmpObs. Only the top level of the folder is
  // scanned, not Rinex.
  bool HasTemporaryFile() const {
    for (const auto& e : fs::directory_iterator(m_path)) {
      if (e.path().extension() == ".tmpObs") return true;
    }
    return false;
  }

 private:
  fs::path m_path;
  // An inline static, so all TempDir instances in the process share one counter and it needs no
  // separate definition.
  static inline int s_count = 0;
};

// Keeps every message passed to Refuse in order, so a test can check that exactly one refusal was
// reported.
class RecordingRefusal : public RefusalReport {
 public:
  void Refuse(std::string_view message) override { messages.emplace_back(message); }
  std::vector<std::string> messages;
};

// Lengths count characters, not bytes. "ÄBCD" (4 characters, 5 bytes) stays unchanged just as
// "ABCD" does, while "ÄBCDE" gives "Ä" just as "ABCDE" gives "A".
TEST(MarkerNameFromPath, DerivesTheNameFromTheStem) {
  struct Case {
    const char* path;
    const char* expected;  // "(unchanged)" keeps the previous value
  };
  const Case cases[] = {
      {"/d/ABCD1230.ZRB", "ABCD1230"},
      {"/d/ABCD123A.ZRB", "ABCD"},
      {"/d/ABCD123A1.ZRB", "ABCD"},
      {"/d/ABC.ZRB", "(unchanged)"},
      {"/d/ABCD.nov", "(unchanged)"},
      {"/d/ABCDE.nov", "A"},
      {"/d/ABCA1.nov", "(unchanged)"},
      {"/d/ABCDA1.nov", "A"},
      {"/d/AB_1.nov", "AB_1"},
      {"/d/site-.nov", "site-"},
      {"/d/x.y", "(unchanged)"},
      {"/d/base0815.ZRB", "base0815"},
      {"C:\\survey\\base0815.ZRB", "base0815"},
      // Characters, not bytes: "\xC3\x84" is one letter (Ä) of two bytes.
      {"/d/\xC3\x84"
       "BCD.ZRB",
       "(unchanged)"},
      {"/d/\xC3\x84"
       "BCDE.ZRB",
       "\xC3\x84"},
      {"/d/B\xC3\x84"
       "SE0815.ZRB",
       "B\xC3\x84"
       "SE0815"},
      {"/d/BAS\xC3\x84"
       "1.nov",
       "BAS\xC3\x84"
       "1"},  // a digit after a non-ASCII letter
      {"/d/\xE6\x9D\xB1\xE4\xBA\xAC"
       "0815.nov",
       "\xE6\x9D\xB1\xE4\xBA\xAC"
       "0815"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The sentinel value shows the cases in which MarkerNameFromPath leaves its output alone.
    std::string marker = "(unchanged)";
    // PathFromUtf8 turns the UTF-8 bytes into a path the same way on every platform.
    MarkerNameFromPath(core::PathFromUtf8(c.path), &marker);
    EXPECT_EQ(marker, c.expected);
  }
  // A long name is cut to its 63 bytes between characters, never inside one.
  std::string long_stem;
  // 40 copies of a 2-byte letter make 80 bytes. Byte 63 is the first half of the 32nd letter, so
  // the cut falls back to 62 bytes, which is 31 whole letters.
  for (int i = 0; i < 40; ++i) long_stem += "\xC3\x84";  // 80 bytes
  std::string marker;
  MarkerNameFromPath(core::PathFromUtf8("/d/" + long_stem + "0.nov"), &marker);
  EXPECT_EQ(marker, long_stem.substr(0, 62));
}

// Traced: in "ReceiverID: 12345678" the space after the colon becomes '_', and the next five
// digits fill the six places to give "_12345". A short ID is padded with '_', and '-' and '.'
// become '_'.
TEST(ReceiverIdFromLine, KeepsSixLettersOrDigits) {
  struct Case {
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {"ReceiverID: 12345678\r\n", "_12345"},
      {"ReceiverID:AB12\n", "AB12__"},
      {"ReceiverID:AB12", "AB12__"},
      {"ReceiverID:K-V.L9Z8Y7\n", "K_V_L9"},
      {"ReceiverID:", "______"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ReceiverIdFromLine(c.line), c.expected);
  }
}

TEST(BoardOfContainerVersion, VersionRangesChooseTheBoard) {
  struct Case {
    double version;
    int board;
  };
  // 59.99 still chooses board 1, yet 59.996 already chooses 2, so the version is not compared raw
  // against 60. NaN, negative and huge values all give 0.
  const Case cases[] = {{49.99, 0}, {50.0, 1},  {55.5, 1},         {59.99, 1}, {59.996, 2},
                        {60, 2},    {69.99, 2}, {70, 3},           {79.99, 3}, {80, 0},
                        {0, 0},     {-55, 0},   {std::nan(""), 0}, {1e300, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(BoardOfContainerVersion(c.version), c.board);
  }
}

// The optional out-parameter receives the upper-cased last three characters even where the result
// is 0, as "DATAZRB" (no dot) gives "ZRB".
TEST(ClassifyPath, LastThreeCharactersCaseFolded) {
  std::string kind;
  EXPECT_EQ(ClassifyPath("/d/DATA.nov", &kind), 1);
  EXPECT_EQ(ClassifyPath("/d/DATA.NoV"), 1);
  EXPECT_EQ(ClassifyPath("/d/DATA.bd9"), 2);
  EXPECT_EQ(ClassifyPath("/d/DATA.Raw"), 3);
  EXPECT_EQ(ClassifyPath("/d/DATAZRB", &kind), 0);
  EXPECT_EQ(kind, "ZRB");
  EXPECT_EQ(ClassifyPath("/d/DATA.21o", &kind), 0);
  EXPECT_EQ(kind, "21O");
}

TEST(FindHeaderLine, FirstMatchingLineFromTheStart) {
  TempDir dir;
  const std::string long_line(200, 'x');
  // The text has a CRLF line, a 200-character line that runs into "ver60", raw bytes including
  // NUL, and finally "ver 70".
  const fs::path p = dir.Write("h.zrb", "AntHigh: 1.5\r\n" + long_line + "ver60\n" +
                                            std::string("\x00\xAA\x44\x12", 4) + "\nver 70\n");
  std::FILE* f = core::OpenFile(p, "rb");
  ASSERT_NE(f, nullptr);
  std::string line;
  // The 200-character line is cut after 159; its rest starts a line that
  // begins with "xxx", so "ver60" is not at a line start.
  ASSERT_TRUE(FindHeaderLine(f, "ver", &line));
  EXPECT_EQ(line, "ver 70\n");
  // AntHigh: sits before the ver line and is still found, so each call searches from the start of
  // the file rather than from where the last call stopped.
  ASSERT_TRUE(FindHeaderLine(f, "AntHigh:", &line));
  EXPECT_EQ(line, "AntHigh: 1.5\r\n");
  // Returns false when no line starts with the key.
  EXPECT_FALSE(FindHeaderLine(f, "ReceiverID:", &line));
  std::fclose(f);
}

struct FileCase {
  const char* name;
  std::string content;
  ConversionStatus status;
  const char* message;
};

TEST(ConvertFile, RefusalsSkipsAndFailures) {
  // Unknown extensions are skipped with no refusal. ZRB containers whose version lies outside the
  // board ranges, or that have no ver line, are refused. Inputs with no observations are refused
  // with the GNSS or the GPS wording, depending on their kind.
  const FileCase cases[] = {
      {"x.srf", "anything", ConversionStatus::kSkipped, nullptr},
      {"DATA.sp3", "anything", ConversionStatus::kSkipped, nullptr},
      {"ver80.zrb", "ver 80\nReceiverID:AB12\n", ConversionStatus::kRefused,
       "Cannot Analyze ZRB Files Imported!"},
      {"nover.zrb", "ReceiverID:AB12\n", ConversionStatus::kRefused,
       "Cannot Analyze ZRB Files Imported!"},
      {"ver4999.ZRB", "ver 49.99\n", ConversionStatus::kRefused,
       "Cannot Analyze ZRB Files Imported!"},
      {"empty55.zrb", "ver 55\nAntHigh: 1.234\n", ConversionStatus::kRefused,
       "Cannot Do Convertion Without GNSS Observations!"},
      {"trimble.zrb", "ver 60\n", ConversionStatus::kRefused,
       "Cannot Do Convertion Without GNSS Observations!"},
      {"DATA.nov", std::string(1000, '\xAA'), ConversionStatus::kRefused,
       "Cannot Do Convertion Without GPS Observations!"},
      {"DATA.BD9", "", ConversionStatus::kRefused,
       "Cannot Do Convertion Without GPS Observations!"},
      {"DATA.raw", "\x01\x0B\xF4", ConversionStatus::kRefused,
       "Cannot Do Convertion Without GPS Observations!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path input = dir.Write(c.name, c.content);
    ConversionSettings settings;
    RecordingRefusal refusal;
    ConversionHooks hooks;
    hooks.refusal = &refusal;
    const ConversionResult r = ConvertFile(input, settings, hooks);
    EXPECT_EQ(r.status, c.status);
    // When a message is expected, the result and the single refusal report must carry the same
    // text.
    if (c.message != nullptr) {
      EXPECT_EQ(r.message, c.message);
      ASSERT_EQ(refusal.messages.size(), 1u);
      EXPECT_EQ(refusal.messages[0], c.message);
    } else {
      EXPECT_TRUE(refusal.messages.empty());
    }
    // A refused or skipped file reports nothing converted and leaves nothing.
    EXPECT_EQ(r.epochs, 0);
    EXPECT_EQ(r.gpsEph, 0);
    EXPECT_EQ(r.antHeight, 0.0);
    EXPECT_TRUE(r.outputs.empty());
    EXPECT_FALSE(dir.HasTemporaryFile());
    EXPECT_FALSE(fs::exists(dir.path() / "Rinex"));
  }
}

// ClassifyPath still finds "ZRB" in a name without a dot, yet ConvertFile skips the file.
TEST(ConvertFile, PathWithoutDotConvertsNothing) {
  TempDir dir;
  const fs::path input = dir.Write("DATAZRB", "ver 55\n");
  ConversionSettings settings;
  const ConversionResult r = ConvertFile(input, settings);
  EXPECT_EQ(r.status, ConversionStatus::kSkipped);
  EXPECT_EQ(r.epochs, 0);
  EXPECT_FALSE(dir.HasTemporaryFile());
}

TEST(ConvertFile, MissingInputIsAFailureNotFinish) {
  TempDir dir;
  ConversionSettings settings;
  const ConversionResult r = ConvertFile(dir.path() / "absent.nov", settings);
  EXPECT_EQ(r.status, ConversionStatus::kFailed);
  // The message names the file and carries the system's error text.
  EXPECT_NE(r.message.find("absent.nov"), std::string::npos);
  EXPECT_NE(r.message.find("No such file"), std::string::npos);
  EXPECT_FALSE(dir.HasTemporaryFile());
}

TEST(ConvertFile, CancelledBeforeDecodingLeavesNothing) {
  TempDir dir;
  // The token is cancelled before the call, so the 5000 zero bytes are never decoded.
  const fs::path input = dir.Write("site.nov", std::string(5000, '\0'));
  ConversionSettings settings;
  CancelToken cancel;
  cancel.Cancel();
  ConversionHooks hooks;
  hooks.cancel = &cancel;
  const ConversionResult r = ConvertFile(input, settings, hooks);
  EXPECT_EQ(r.status, ConversionStatus::kCancelled);
  EXPECT_FALSE(dir.HasTemporaryFile());
}

TEST(ConvertFile, RandomBytesNeverCrash) {
  TempDir dir;
  std::uint32_t seed = 12345;
  for (const char* name : {"r.nov", "r.zrb", "r.bd9", "r.raw", "r.21o"}) {
    std::string bytes(20000, '\0');
    for (char& b : bytes) {
      // A fixed-seed linear congruential step gives the same bytes on every run. The top byte of
      // each step is used.
      seed = seed * 1664525u + 1013904223u;
      b = static_cast<char>(seed >> 24);
    }
    // The version line lets the ZRB input pass the board check and reach a decoder.
    if (std::string(name) == "r.zrb") bytes = "ver 55.00\n" + bytes;
    const fs::path input = dir.Write(name, bytes);
    ConversionSettings settings;
    const ConversionResult r = ConvertFile(input, settings);
    // No cancel token is given, so any status other than kCancelled is acceptable. The test only
    // requires that the call returns and cleans up.
    EXPECT_NE(r.status, ConversionStatus::kCancelled) << name;
    EXPECT_FALSE(dir.HasTemporaryFile()) << name;
  }
}

}  // namespace
}  // namespace morvex::conversion
