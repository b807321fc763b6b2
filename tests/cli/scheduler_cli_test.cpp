// The command line under a scheduler: exit statuses that say whether another
// try may help, JSON lines a workflow collects, and manifests a job array
// picks its line from.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ShellRun {
  int exit_code = -1;
  std::vector<nlohmann::json> lines;  // stdout, one JSON object a line
};

// Runs `command` with sh in `dir` and parses what morvex printed.
ShellRun InShell(const fs::path& dir, const std::string& command) {
  const std::string full = "cd '" + dir.string() + "' && (" + command + ") 2>/dev/null";
  ShellRun run;
  std::FILE* pipe = ::popen(full.c_str(), "r");
  if (pipe == nullptr) return run;
  std::string out;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    out.append(buffer.data(), n);
  }
  const int status = ::pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::stringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    run.lines.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return run;
}

const std::string MORVEX = MORVEX_BINARY;

class SchedulerCliTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("morvex-scheduler-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::copy_file(fs::path(MORVEX_TEST_DATA) / "novatel" /
                      "gavlab_oemv_20131009_rcvr2_rangeb_gpsephemb_gps.dat",
                  dir_ / "GAVL2820.NOV");
    std::ofstream(dir_ / "bad.ZRB") << "ver 80\n";
  }
  void TearDown() override { fs::remove_all(dir_); }
  void WriteManifest(const std::string& text) {
    std::ofstream(dir_ / "list.txt", std::ios::binary) << text;
  }
  fs::path dir_;
};

// Which files the manifest gives, and the exit status: Windows line ends,
// blank lines and comments are no paths; a job array's line N must name one.
TEST_F(SchedulerCliTest, ManifestLinesAndTheirExitStatus) {
  WriteManifest("# day 282\r\nGAVL2820.NOV\r\n\r\n  \nbad.ZRB\r\n");
  struct Case {
    const char* name;
    std::string args;
    int exit_code;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"whole manifest", "--manifest list.txt", 1, {"GAVL2820.NOV", "bad.ZRB"}},
      {"files given first",
       "bad.ZRB --manifest list.txt",
       1,
       {"bad.ZRB", "GAVL2820.NOV", "bad.ZRB"}},
      {"line of a good file", "--manifest list.txt --manifest-line 2", 0, {"GAVL2820.NOV"}},
      {"line of a refused file", "--manifest list.txt --manifest-line 5", 1, {"bad.ZRB"}},
      {"comment line", "--manifest list.txt --manifest-line 1", 2, {}},
      {"blank line", "--manifest list.txt --manifest-line 4", 2, {}},
      {"beyond the end", "--manifest list.txt --manifest-line 6", 2, {}},
      {"line 0", "--manifest list.txt --manifest-line 0", 2, {}},
      {"line without manifest", "--manifest-line 1 GAVL2820.NOV", 2, {}},
      {"missing manifest", "--manifest nothing.txt", 2, {}},
      {"standard input", "--manifest - < list.txt", 1, {"GAVL2820.NOV", "bad.ZRB"}},
      {"standard input, one line",
       "--manifest - --manifest-line 2 < list.txt",
       0,
       {"GAVL2820.NOV"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShellRun run = InShell(dir_, MORVEX + " convert --json -o out " + c.args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    std::vector<std::string> files;
    for (const auto& line : run.lines) files.push_back(line.value("file", "?"));
    EXPECT_EQ(files, c.files);
  }
  WriteManifest("# nothing yet\n\n");
  EXPECT_EQ(InShell(dir_, MORVEX + " convert --manifest list.txt").exit_code, 2);
}

// A full disk is a failure of the moment: exit 75 and "retry": true, nothing
// left behind; the same command converts the file once there is room. A bad
// input beside it does not hide that the run is worth repeating.
TEST_F(SchedulerCliTest, FullDiskAsksForAnotherTry) {
  const fs::path small = dir_ / "small";
  fs::create_directories(small);
  const std::string mount = "mount -t tmpfs -o size=64k tmpfs '" + small.string() + "'";
  if (::geteuid() != 0 || std::system((mount + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "a small file system needs root and mount (tmpfs); not available here";
  }
  const std::string command =
      MORVEX + " convert --json -o '" + small.string() + "' GAVL2820.NOV bad.ZRB";
  const ShellRun full = InShell(dir_, command);
  std::system(("umount '" + small.string() + "'").c_str());
  EXPECT_EQ(full.exit_code, 75);
  ASSERT_EQ(full.lines.size(), 2u);
  EXPECT_EQ(full.lines[0]["status"], "failed");
  EXPECT_EQ(full.lines[0]["retry"], true);
  const std::string message = full.lines[0]["message"];
  EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
  EXPECT_TRUE(full.lines[0]["outputs"].empty());
  EXPECT_EQ(full.lines[1]["status"], "refused");
  EXPECT_EQ(full.lines[1]["retry"], false);

  const ShellRun again = InShell(dir_, command);
  EXPECT_EQ(again.exit_code, 1);  // the refused file alone remains
  ASSERT_FALSE(again.lines.empty());
  EXPECT_EQ(again.lines[0]["status"], "finished");
}

// SIGTERM, as a scheduler sends at a time limit or on preemption: the file is
// cancelled cleanly and the status is 143, as for a program the signal ended.
TEST_F(SchedulerCliTest, TerminationSignalGivesItsStatus) {
  const std::string chunk = [this] {
    std::ifstream in(dir_ / "GAVL2820.NOV", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }();
  {
    std::ofstream big(dir_ / "LONG2820.NOV", std::ios::binary);
    for (int i = 0; i < 60; ++i) big << chunk;
  }
  // The handler is in place once the temporary epoch file exists.
  const std::string command = MORVEX +
                              " convert --json LONG2820.NOV & pid=$!; "
                              "for i in $(seq 2000); do ls *.tmpObs >/dev/null 2>&1 && break; "
                              "sleep 0.005; done; kill -TERM $pid; wait $pid";
  const ShellRun run = InShell(dir_, command);
  EXPECT_EQ(run.exit_code, 143);
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(run.lines[0]["status"], "cancelled");
  EXPECT_EQ(run.lines[0]["retry"], false);
}

}  // namespace
