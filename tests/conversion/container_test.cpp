// The maker's ZRB container around a recorded NovAtel stream, converted end to
// end: header lines, board choice, antenna height, the position that stays
// with the file's own settings, and cancelling half-way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "conversion/convert.h"

namespace morvex::conversion {
namespace {

using namespace core;

namespace fs = std::filesystem;

// GPS-only OEMV recording, RANGECMP and GPSEPHEM, 429 epochs.
constexpr const char* kRecording = "gavlab_oemv_20131009_rcvr2_rangecmpb_gpsephemb_gps.dat";
constexpr int kRecordedEpochs = 429;
constexpr int kRecordedGpsEph = 13;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ContainerTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("morvex-zrb-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    stream_ = ReadAll(fs::path(MORVEX_TEST_DATA) / "novatel" / kRecording);
    ASSERT_FALSE(stream_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path Container(const std::string& name, const std::string& header) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << header << stream_;
    return p;
  }
  bool HasTemporaryFile() const {
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().extension() == ".tmpObs") return true;
    }
    return false;
  }
  fs::path dir_;
  std::string stream_;
};

TEST_F(ContainerTest, NovatelBoardConvertsAndKeepsItsPositionInItsOwnSettings) {
  const fs::path zrb =
      Container("AUBN2820.ZRB", "ReceiverID: 12345678\r\nAntHigh: 1.234\r\nver 55.10\r\n");
  ConversionSettings file_settings;
  const ConversionSettings untouched = file_settings;
  const ConversionResult r = ConvertFile(zrb, file_settings);
  ASSERT_EQ(r.status, ConversionStatus::kFinished) << r.message;
  EXPECT_EQ(r.epochs, kRecordedEpochs);
  EXPECT_EQ(r.gpsEph, kRecordedGpsEph);
  EXPECT_DOUBLE_EQ(r.antHeight, 1.234);
  EXPECT_FALSE(HasTemporaryFile());
  ASSERT_EQ(r.outputs.size(), 2u);  // RINEX 2.10: navigation and observation
  EXPECT_EQ(fs::path(r.outputs[0]), dir_ / "Rinex" / "AUBN2820.13N");
  EXPECT_EQ(fs::path(r.outputs[1]), dir_ / "Rinex" / "AUBN2820.13O");

  // The container's position goes into this file's settings and nowhere else.
  EXPECT_NE(file_settings.approxX, 0.0);
  EXPECT_NE(file_settings.approxZ, 0.0);
  EXPECT_EQ(untouched.approxX, 0.0);

  const std::string obs = ReadAll(r.outputs[1]);
  EXPECT_NE(obs.find("_12345              "
                     "                                        REC # / TYPE / VERS"),
            std::string::npos);
  EXPECT_NE(obs.find("        1.2340        0.0000        0.0000"), std::string::npos);
  EXPECT_NE(obs.find("AUBN2820                                                    MARKER NAME"),
            std::string::npos);
}

TEST_F(ContainerTest, WithoutAPositionTheUsersPositionAndTheContainersHeightStay) {
  // Two epochs of GPS and GLONASS and no ephemeris: no position can be computed.
  const fs::path zrb = dir_ / "PROP1310.ZRB";
  std::ofstream(zrb, std::ios::binary)
      << "ver 55\r\nAntHigh: 1.5\r\n"
      << ReadAll(fs::path(MORVEX_TEST_DATA) / "novatel" /
                 "gavlab_propakv3_20120510_rangeb_rangecmpb_gps_glo_1epoch.gps");
  ConversionSettings settings;
  settings.headerTextsOn = 1;
  settings.approxX = 422596.629;
  settings.approxY = -5362864.287;
  settings.approxZ = 3415493.797;
  const ConversionResult r = ConvertFile(zrb, settings);
  ASSERT_EQ(r.status, ConversionStatus::kFinished) << r.message;
  EXPECT_EQ(settings.approxX, 422596.629);
  EXPECT_EQ(settings.approxY, -5362864.287);
  EXPECT_EQ(settings.approxZ, 3415493.797);

  const std::string obs = ReadAll(r.outputs.back());
  EXPECT_NE(obs.find("   422596.6290 -5362864.2870  3415493.7970                  "
                     "APPROX POSITION XYZ"),
            std::string::npos);
  // No height in the settings: the container's own height fills the record.
  EXPECT_NE(obs.find("        1.5000        0.0000        0.0000                  "
                     "ANTENNA: DELTA H/E/N"),
            std::string::npos);
}

// The figure the list shows is the height of "ANTENNA: DELTA H/E/N": the
// user's delta H replaces the container's height there, and a file without
// a height of its own gets the user's.
TEST_F(ContainerTest, TheResultHeightIsTheHeadersDeltaH) {
  struct Case {
    const char* name;
    const char* input;
    const char* header;  // container header lines; none for a .NOV file
    int texts;
    float deltaH;
    double shown;
    const char* line;  // the DELTA H/E/N fields
  };
  const Case cases[] = {
      {"container, no header texts", "AUBN2820.ZRB", "ver 55\nAntHigh: 1.234\n", 0, 2.5f, 1.234,
       "        1.2340        0.0000        0.0000"},
      {"container, delta H left 0", "AUBN2820.ZRB", "ver 55\nAntHigh: 1.234\n", 1, 0.0f, 1.234,
       "        1.2340        0.0000        0.0000"},
      {"container, delta H entered", "AUBN2820.ZRB", "ver 55\nAntHigh: 1.234\n", 1, 1.4588649f,
       double(1.4588649f), "        1.4589        0.0000        0.0000"},
      {"NovAtel file, delta H entered", "AUBN2820.NOV", nullptr, 1, 1.4588649f, double(1.4588649f),
       "        1.4589        0.0000        0.0000"},
      {"NovAtel file, no header texts", "AUBN2820.NOV", nullptr, 0, 1.4588649f, 0.0,
       "        0.0000        0.0000        0.0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "Rinex");
    const fs::path input = Container(c.input, c.header != nullptr ? c.header : "");
    ConversionSettings settings;
    SetDefaultSettings(settings);
    settings.headerTextsOn = c.texts;
    settings.deltaH = c.deltaH;
    const ConversionResult r = ConvertFile(input, settings);
    fs::remove(input);
    ASSERT_EQ(r.status, ConversionStatus::kFinished) << r.message;
    EXPECT_EQ(r.antHeight, c.shown);
    const std::string obs = ReadAll(r.outputs.back());
    EXPECT_NE(obs.find(std::string(c.line) + "                  ANTENNA: DELTA H/E/N"),
              std::string::npos);
  }
}

class CancelAfter : public ProgressSink {
 public:
  CancelAfter(CancelToken& token, long epochs) : m_token(token), m_epochs(epochs) {}
  void EpochProgress(int column, long count) override {
    if (column == PROGRESS_DECODING && count >= m_epochs) m_token.Cancel();
  }

 private:
  CancelToken& m_token;
  long m_epochs;
};

TEST_F(ContainerTest, CancellingWhileDecodingLeavesNoFileBehind) {
  const fs::path zrb = Container("AUBN2820.ZRB", "ver 55\n");
  ConversionSettings settings;
  CancelToken token;
  CancelAfter sink(token, 100);
  ConversionHooks hooks;
  hooks.progress = &sink;
  hooks.cancel = &token;
  const ConversionResult r = ConvertFile(zrb, settings, hooks);
  EXPECT_EQ(r.status, ConversionStatus::kCancelled);
  EXPECT_TRUE(r.outputs.empty());
  EXPECT_FALSE(HasTemporaryFile());
  EXPECT_FALSE(fs::exists(dir_ / "Rinex" / "AUBN2820.13O"));
}

}  // namespace
}  // namespace morvex::conversion
