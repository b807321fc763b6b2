// Files known by what they hold: NovAtel logs as NovAtel's own tools name
// them (.gps, .dat, .log) convert; the name's extension still decides
// wherever it names a format.
#include "conversion/format_recognition.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "conversion/convert.h"
#include "core/station.h"
#include "tests/support/hemisphere_stream_builder.h"
#include "tests/support/trimble_stream_builder.h"

namespace morvex::conversion {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The NovAtel recording that supplies both the first-frame samples and the input for the
// conversion tests.
constexpr char RCVR1[] = "gavlab_oemv_20131009_rcvr1_rangeb_gpsephemb_gps_glo.dat";
// 545 epochs and 14 GPS ephemerides by the receiver's own ASCII twin.
constexpr int RCVR1_EPOCHS = 545;
constexpr int RCVR1_GPS_EPHEMERIDES = 14;

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this a vector built from a range, not a
  // function declaration. A path that cannot be opened gives an empty vector.
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes Recorded(const char* name) { return ReadFile(fs::path(MORVEX_TEST_DATA) / "novatel" / name); }

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Takes the first vector by value, so the caller's copy is extended and returned while its own
// bytes stay untouched.
Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The first frame of a NovAtel recording: header, body (its length at byte
// 8) and CRC. The recording starts with the receiver's console echo.
Bytes FirstNovatelFrame() {
  // The recording starts with console text, so the frame is found by searching for the three-byte
  // sync sequence.
  const Bytes all = Recorded(RCVR1);
  const std::uint8_t sync[] = {0xAA, 0x44, 0x12};
  const auto start = std::search(all.begin(), all.end(), std::begin(sync), std::end(sync));
  // The body length is a little-endian 16-bit value at bytes 8 and 9 of the frame.
  const std::size_t body = start[8] | (start[9] << 8);
  // Frame size is header length (byte 3) plus body plus a 4-byte CRC. For example, a 28-byte
  // header and a 100-byte body give 132 bytes.
  return Bytes(start, start + static_cast<long>(start[3] + body + 4));
}

// Each packet carries the same four-byte payload under type 0x40; the builder supplies the framing
// around it.
Bytes TrimblePackets(int count) {
  testing::TrimbleStreamBuilder b;
  const std::uint8_t data[] = {1, 2, 3, 4};
  for (int i = 0; i < count; ++i) b.AddPacket(0x40, data);
  return b.Bytes();
}

Bytes HemisphereMessage() {
  testing::HemisphereStreamBuilder b;
  const std::uint8_t data[] = {9, 8, 7, 6, 5};
  b.AddMessage(99, data);
  return b.Bytes();
}

TEST(FormatRecognition, FirstBytesNameTheFormat) {
  Bytes damaged = FirstNovatelFrame();
  // Flips the lowest bit of byte 40 so the frame's CRC no longer matches, and the case expects the
  // RINEX fallback.
  damaged[40] ^= 0x01;
  Bytes badSum = HemisphereMessage();
  // Flips one bit at byte 8 so the message's sum no longer checks out.
  badSum[8] ^= 0x01;
  // RECOGNITION_BYTES zeros come first, so the whole frame lies beyond the prefix RecognizeFormat
  // looks at.
  Bytes farAway(RECOGNITION_BYTES, 0);
  farAway = Join(farAway, FirstNovatelFrame());
  struct Case {
    const char* name;
    Bytes head;
    int format;
  };
  const Case cases[] = {
      {"NovAtel OEMV recording", Recorded(RCVR1), core::FORMAT_NOVATEL},
      {"NovAtel ProPak-V3 recording (.gps)",
       Recorded("gavlab_propakv3_20120510_rangeb_rangecmpb_gps_glo_1epoch.gps"),
       core::FORMAT_NOVATEL},
      {"NovAtel OEM6 recording with damage",
       Recorded("edie_oem6_mixed_200_log_types_deliberately_corrupted.bin"), core::FORMAT_NOVATEL},
      {"one NovAtel frame behind text", Join(Text("#log started\r\n"), FirstNovatelFrame()),
       core::FORMAT_NOVATEL},
      {"one NovAtel frame with a wrong CRC", damaged, core::FORMAT_RINEX},
      {"a NovAtel frame past the bytes looked at", farAway, core::FORMAT_RINEX},
      {"Hemisphere $BIN message", HemisphereMessage(), core::FORMAT_HEMISPHERE},
      {"Hemisphere $BIN with a wrong sum", badSum, core::FORMAT_RINEX},
      {"three Trimble packets", TrimblePackets(3), core::FORMAT_TRIMBLE},
      {"two Trimble packets", TrimblePackets(2), core::FORMAT_RINEX},
      {"RINEX observation file", ReadFile(fs::path(MORVEX_TEST_DATA) / "delf0010.21o"),
       core::FORMAT_RINEX},
      {"Compact RINEX file",
       ReadFile(fs::path(MORVEX_TEST_DATA) / "compact_restored" / "delf0010.21d"),
       core::FORMAT_RINEX},
      // Compressed bytes are never searched for frames.
      {"gzip magic before three Trimble packets", Join(Bytes{0x1f, 0x8b}, TrimblePackets(3)),
       core::FORMAT_RINEX},
      {"plain text", Text("hello\n"), core::FORMAT_RINEX},
      {"nothing", Bytes(), core::FORMAT_RINEX},
  };
  // Anything not recognised from its first bytes falls back to FORMAT_RINEX, as the plain-text and
  // empty cases show.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RecognizeFormat(c.head), c.format);
  }
}

// Each test gets a scratch folder named by process id, so test processes running at the same time
// do not share files.
class FormatByContent : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("morvex-recognition-" + std::to_string(::getpid()));
    // Clears anything left by an earlier run that had the same process id.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Copy(const fs::path& from, const std::string& name) {
    // overwrite_existing lets the same target name be copied again within one test.
    fs::copy_file(from, dir_ / name, fs::copy_options::overwrite_existing);
    return dir_ / name;
  }

  fs::path dir_;
};

// The observation file without its "PGM / RUN BY / DATE" line, which holds
// the time of the run.
std::string WithoutRunDate(const fs::path& path) {
  // Drops every line that holds the run-date label, so outputs written at different moments can
  // still be compared as text. Each kept line ends in "\n".
  std::ifstream in(path, std::ios::binary);
  std::string text, line;
  while (std::getline(in, line)) {
    if (line.find("PGM / RUN BY / DATE") == std::string::npos) text += line + "\n";
  }
  return text;
}

// The .NOV conversion is the reference. Each other name must give the same epoch and ephemeris
// counts and the same observation file, apart from the run date.
TEST_F(FormatByContent, NovatelLogsUnderTheirToolsNamesConvertLikeNov) {
  const fs::path recording = fs::path(MORVEX_TEST_DATA) / "novatel" / RCVR1;
  ConversionSettings nov_settings;
  SetDefaultSettings(nov_settings);
  const ConversionResult nov = ConvertFile(Copy(recording, "SITE2820.NOV"), nov_settings);
  ASSERT_EQ(nov.status, ConversionStatus::kFinished);
  const std::string expected = WithoutRunDate(dir_ / "Rinex" / "SITE2820.13O");
  for (const char* name : {"SITE2820.gps", "SITE2820.dat", "SITE2820.log", "SITE2820.13o"}) {
    SCOPED_TRACE(name);
    // The output folder is cleared each time, so a file left by the previous name cannot satisfy
    // the comparison.
    fs::remove_all(dir_ / "Rinex");
    ConversionSettings settings;
    SetDefaultSettings(settings);
    const ConversionResult r = ConvertFile(Copy(recording, name), settings);
    EXPECT_EQ(r.status, ConversionStatus::kFinished) << r.message;
    EXPECT_EQ(r.epochs, RCVR1_EPOCHS);
    EXPECT_EQ(r.gpsEph, RCVR1_GPS_EPHEMERIDES);
    EXPECT_EQ(WithoutRunDate(dir_ / "Rinex" / "SITE2820.13O"), expected);
    // The copied input is removed, so the folder holds only the next name's input.
    fs::remove(dir_ / name);
  }
}

TEST_F(FormatByContent, AnExtensionThatNamesAFormatDecides) {
  const fs::path delf = fs::path(MORVEX_TEST_DATA) / "delf0010.21o";
  const fs::path nov = fs::path(MORVEX_TEST_DATA) / "novatel" / RCVR1;
  struct Case {
    const char* name;
    fs::path content;
    const char* input;
    ConversionStatus status;
  };
  const Case cases[] = {
      // Read by the decoder the name gives, which finds nothing of its own.
      {"RINEX text named .NOV", delf, "DELF0010.NOV", ConversionStatus::kRefused},
      {"NovAtel named .RAW", nov, "SITE2820.RAW", ConversionStatus::kRefused},
      {"NovAtel named .BD9", nov, "SITE2820.bd9", ConversionStatus::kRefused},
      {"NovAtel named .SP3", nov, "SITE2820.sp3", ConversionStatus::kSkipped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionSettings settings;
    SetDefaultSettings(settings);
    const ConversionResult r = ConvertFile(Copy(c.content, c.input), settings);
    EXPECT_EQ(r.status, c.status) << r.message;
    // Whether refused or skipped, no case may leave output files behind.
    EXPECT_TRUE(r.outputs.empty());
  }
}

}  // namespace
}  // namespace morvex::conversion
