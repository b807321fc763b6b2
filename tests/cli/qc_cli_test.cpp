// The quality check on the command line: convert --qc and morvex qc.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The largest difference, in metres, allowed between the multipath RMS of the two checks: 1 mm.
constexpr double MULTIPATH_AGREEMENT_M = 0.001;

struct MorvexRun {
  int exitCode;
  std::string out;
};

// Exit code -1 means popen failed or the process was ended by a signal; stderr is dropped.
MorvexRun Morvex(const std::string& args) {
  const std::string command = std::string(MORVEX_BINARY) + " " + args + " 2>/dev/null";
  MorvexRun run{-1, ""};
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    run.out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A missing file gives an empty stream, on which nlohmann::json::parse throws and fails the test.
nlohmann::json ReadJson(const fs::path& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

// Returns the first entry of "signals" that matches both the system letter and the band, or
// nullptr if none does; the pointer is valid only while report lives.
const nlohmann::json* Signal(const nlohmann::json& report, const std::string& system,
                             const std::string& band) {
  for (const auto& s : report["signals"]) {
    if (s["system"] == system && s["band"] == band) return &s;
  }
  return nullptr;
}

class QcCliTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("morvex-qc-cli-" + std::to_string(::getpid()));
    // Removes any folder left by an earlier process with the same pid, since copy_file below fails
    // when its target exists.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// A recorded NovAtel file converted with --qc, and its RINEX checked again
// by "morvex qc": the second check reads the phases as RINEX writes them
// (the opposite sign of the decoded records) through the RINEX reader, so
// the two paths share no code up to the check itself.
TEST_F(QcCliTest, ConvertQcAgreesWithTheCheckOfTheRinexItWrote) {
  const fs::path input = dir_ / "GAVL2820.dat";
  fs::copy_file(fs::path(MORVEX_TEST_DATA) /
                    "novatel/gavlab_oemv_20131009_rcvr1_rangeb_gpsephemb_gps_glo.dat",
                input);
  const MorvexRun convert =
      Morvex("convert --qc --json -o " + (dir_ / "out").string() + " " + input.string());
  ASSERT_EQ(convert.exitCode, 0) << convert.out;
  const auto line = nlohmann::json::parse(convert.out);
  ASSERT_TRUE(line.contains("qc"));
  // The report files are named after the observation file, with .qc.json and .qc.html appended.
  const fs::path json = dir_ / "out" / "GAVL2820.13O.qc.json";
  const fs::path html = dir_ / "out" / "GAVL2820.13O.qc.html";
  EXPECT_NE(std::find(line["outputs"].begin(), line["outputs"].end(), json.string()),
            line["outputs"].end());
  ASSERT_TRUE(fs::exists(html));
  std::stringstream page;
  page << std::ifstream(html).rdbuf();
  EXPECT_NE(page.str().find("<svg"), std::string::npos);
  // Equal only when the first "http" in the page is the SVG namespace.
  EXPECT_EQ(page.str().find("http://www.w3.org/2000/svg\""), page.str().find("http"))
      << "the page loads nothing from outside";

  const auto converted = ReadJson(json);
  EXPECT_EQ(converted["schema"], 1);
  // The file gives millimetres.
  EXPECT_NEAR(converted["mp1_rms_m"].get<double>(), line["qc"]["mp1RmsM"].get<double>(), 5e-5);
  EXPECT_EQ(converted["time"]["epochs_present"], 545);
  // A plausible multipath level for this recording: between 0.1 m and 1 m.
  EXPECT_GT(converted["mp1_rms_m"].get<double>(), 0.1);
  EXPECT_LT(converted["mp1_rms_m"].get<double>(), 1.0);

  // Checks the observation file the conversion wrote, putting its reports in a separate folder.
  const MorvexRun check =
      Morvex("qc -o " + (dir_ / "again").string() + " " + (dir_ / "out" / "GAVL2820.13O").string());
  ASSERT_EQ(check.exitCode, 0) << check.out;
  const auto again = ReadJson(dir_ / "again" / "GAVL2820.13O.qc.json");
  EXPECT_EQ(again["time"]["epochs_present"], 545);
  for (const char* band : {"L1", "L2"}) {
    SCOPED_TRACE(band);
    const nlohmann::json* a = Signal(converted, "G", band);
    const nlohmann::json* b = Signal(again, "G", band);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The observation counts must match exactly, and the multipath RMS must agree within 1 mm.
    EXPECT_EQ((*a)["observations"], (*b)["observations"]);
    EXPECT_NEAR((*a)["mp_rms_m"].get<double>(), (*b)["mp_rms_m"].get<double>(),
                MULTIPATH_AGREEMENT_M);
    EXPECT_EQ((*a)["present_above_mask"], (*b)["present_above_mask"]);
  }
  // The slips are compared as whole JSON values.
  EXPECT_EQ(converted["slips"], again["slips"]);
}

TEST_F(QcCliTest, FilesThatCannotBeCheckedAndUsageErrors) {
  const fs::path text = dir_ / "notes.txt";
  std::ofstream(text) << "no RINEX here\n";
  // A file that is not RINEX is skipped with exit status 1, and no report is written next to it.
  const MorvexRun run = Morvex("qc --json " + text.string());
  EXPECT_EQ(run.exitCode, 1);
  const auto j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["status"], "skipped");
  EXPECT_EQ(j["message"], "Not checked: " + text.string() + " is not a RINEX file");
  EXPECT_FALSE(fs::exists(dir_ / "notes.txt.qc.json"));

  // Values the options refuse, and a missing file argument, all give usage exit status 2.
  EXPECT_EQ(Morvex("qc --mask 95 " + text.string()).exitCode, 2);
  EXPECT_EQ(Morvex("qc --gap 0 " + text.string()).exitCode, 2);
  EXPECT_EQ(Morvex("qc").exitCode, 2);
  const MorvexRun help = Morvex("qc --help");
  EXPECT_EQ(help.exitCode, 0);
  // The help must name the report file pattern.
  EXPECT_NE(help.out.find("NAME.qc.json"), std::string::npos);
}

}  // namespace
