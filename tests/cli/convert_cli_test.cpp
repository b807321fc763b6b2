// The command line as a user runs it: exit status, table and JSON output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/compact_rinex_decoder.h"

namespace {

namespace fs = std::filesystem;

struct MorvexRun {
  int exit_code;
  std::string out;
};

MorvexRun Morvex(const std::string& args) {
  // The arguments reach the shell exactly as written, so callers pass only space-free paths and do
  // any quoting themselves; stderr is dropped so that only stdout is compared.
  const std::string command = std::string(MORVEX_BINARY) + " " + args + " 2>/dev/null";
  // Stays at exit code -1 with empty output when the pipe cannot be opened.
  MorvexRun run{-1, ""};
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer;
  std::size_t n;
  // Reads until fread returns 0 (end of output or a read error), so all the output is collected
  // before pclose waits for the process.
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    run.out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  // pclose gives a wait status, and WEXITSTATUS means something only when WIFEXITED holds, so a
  // run ended by a signal reports -1 here instead of a misleading code.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Gives each test a scratch folder that is created before the test and removed with all its
// contents after it, so files left by one test never reach the next.
class CliTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test processes apart; tests in one process run one after
    // another and reuse this name.
    dir_ = fs::temp_directory_path() / ("morvex-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The temporary ofstream is flushed and closed at the end of its full expression, so the bytes
  // are on disk before the path is returned and handed to the binary.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  fs::path dir_;
};

// A refused input still yields exit status 1 and a complete JSON record, with zero counts and no
// outputs.
TEST_F(CliTest, ContainerWithUnknownVersionIsRefused) {
  const std::string zrb = Write("BASE0010.ZRB", "ver 80\nReceiverID:AB12\n");
  const MorvexRun run = Morvex("convert --json " + zrb);
  EXPECT_EQ(run.exit_code, 1);
  // With --json and one input, the whole of stdout must parse as a single JSON document.
  const auto j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["file"], zrb);
  EXPECT_EQ(j["status"], "refused");
  EXPECT_EQ(j["message"], "Cannot Analyze ZRB Files Imported!");
  EXPECT_EQ(j["epochs"], 0);
  EXPECT_EQ(j["antHeight"], 0.0);
  EXPECT_TRUE(j["outputs"].empty());
}

// An .srf input is recognised but not converted: it is skipped with exit status 1, and every
// counter is still present as 0.
TEST_F(CliTest, RecognisedButUnconvertedFilesAreSkippedWithZeros) {
  const std::string srf = Write("x.srf", "whatever");
  const MorvexRun run = Morvex("convert --json " + srf);
  EXPECT_EQ(run.exit_code, 1);
  const auto j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["status"], "skipped");
  EXPECT_EQ(j["epochs"], 0);
  EXPECT_EQ(j["gpsEph"], 0);
  EXPECT_EQ(j["gloEph"], 0);
  EXPECT_EQ(j["bdsEph"], 0);
}

// Without --json the same run prints a table, with the reason in its row and a summary that counts
// every status, including those at zero.
TEST_F(CliTest, TableShowsTheFileListColumns) {
  const std::string zrb = Write("BASE0010.ZRB", "ver 55\nAntHigh: 1.5\n");
  const MorvexRun run = Morvex("convert " + zrb);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("File Name"), std::string::npos);
  EXPECT_NE(run.out.find("Epoch Decoded"), std::string::npos);
  EXPECT_NE(run.out.find("Ant.Height"), std::string::npos);
  EXPECT_NE(run.out.find("Cannot Do Convertion Without GNSS Observations!"), std::string::npos);
  EXPECT_NE(run.out.find("0.000"), std::string::npos);
  // The summary must follow "Convertion Complete!" on the next line, spelled exactly as the
  // program prints it.
  EXPECT_NE(
      run.out.find("Convertion Complete!\n1 file: 0 finished, 1 refused, 0 failed, 0 skipped, "
                   "0 cancelled\n"),
      std::string::npos);
}

// Every bad command line ends with a real but empty .nov file, so only the options can cause exit
// status 2, which is kept apart from 1 for a file that was not converted.
TEST_F(CliTest, UsageErrorsExitWithTwo) {
  const std::string nov = Write("a.nov", "");
  const char* bad[] = {
      "convert -r 2.13 ", "convert -s GX ", "convert -t CLX ", "convert -b L1,L3 ",
      "convert --approx-xyz 1,2 ", "convert --antenna-delta 1,x,3 ", "convert --no-such-option ",
      "convert --comment a --comment b --comment c ", "frobnicate ",
      // A band left out, values no instrument measures.
      "convert -b L1,,L2 ", "convert -b L1, ", "convert --antenna-delta 1e38,0,0 ",
      "convert --antenna-delta 0,10001,0 ", "convert --approx-xyz 0,0,1e300 ",
      "convert --approx-xyz -1.1e8,0,0 ",
      // Long names are RINEX 3's; choices that name nothing.
      "convert --long-names ", "convert -r 2.11 --long-names ", "convert -r 3.06 ",
      "convert --country US ", "convert --country U2A ", "convert --interval 0 ",
      "convert --interval -30 ", "convert --interval 0.0005 ", "convert --interval 1e6 ",
      "convert --start 2013-10-09T25:00 ", "convert --end yesterday ",
      "convert --start 2013-10-09T17:00 --end 2013-10-09T16:00 "};
  for (const char* args : bad) {
    SCOPED_TRACE(args);
    // SCOPED_TRACE names the failing command line if this check fails.
    EXPECT_EQ(Morvex(std::string(args) + nov).exit_code, 2);
  }
  EXPECT_EQ(Morvex("convert").exit_code, 2);  // no file
  // Values within the limits are no usage error (the file is then skipped).
  const std::string srf = Write("x.srf", "whatever");
  // Repeated -b, a delta of 9999 m and coordinates near the refused ones all pass parsing; exit
  // status 1 then comes only from the skipped .srf, which shows the options were accepted.
  EXPECT_EQ(Morvex("convert -b L1,L5 -b L2 --antenna-delta 1.5,-0.2,9999 "
                   "--approx-xyz 3582105.291,-532589.7,5.2e6 " +
                   srf)
                .exit_code,
            1);
}

// Under a file-size limit the writes fail: the file is reported failed with
// the reason, nothing is left, and the next file is still converted.
TEST_F(CliTest, FileSizeLimitIsAReportedFailure) {
  // A real recording is needed so that the conversion gets as far as writing its temporary epoch
  // file.
  std::ifstream recording(fs::path(MORVEX_TEST_DATA) / "novatel" /
                              "gavlab_oemv_20131009_rcvr1_rangeb_gpsephemb_gps_glo.dat",
                          std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(recording)), {});
  const std::string nov = Write("SITE2820.NOV", bytes);
  // A second input after the failing one shows that the run goes on to the next file.
  const std::string srf = Write("next.srf", "x");
  // The limit set by bash's ulimit is inherited by the binary through exec, and exec makes the
  // binary's exit status the one pclose sees; writes past the limit then fail with "File too
  // large".
  const std::string command = "bash -c 'ulimit -f 300; exec " + std::string(MORVEX_BINARY) +
                              " convert --json " + nov + " " + srf + "' 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  // This fails if the process was ended by SIGXFSZ, the signal sent when a write crosses the
  // limit, so the binary must survive it and report the error instead.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // With --json each input gets one JSON line, in argument order, so the lines are read and parsed
  // one by one.
  std::stringstream lines(out);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  const auto first = nlohmann::json::parse(line);
  EXPECT_EQ(first["status"], "failed");
  const std::string message = first["message"];
  // rfind(text, 0) == 0 checks that the message starts with this text; the rest of the temporary
  // file's name after "SITE2820." is left open.
  EXPECT_EQ(
      message.rfind("Cannot write the temporary epoch file " + (dir_ / "SITE2820.").string(), 0),
      0u)
      << message;
  EXPECT_NE(message.find(".tmpObs: File too large"), std::string::npos) << message;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(nlohmann::json::parse(line)["file"], srf);
  // Walks the whole scratch folder: no temporary file may remain, and no regular file may sit in a
  // folder named Rinex, where output goes without -o.
  for (const auto& e : fs::recursive_directory_iterator(dir_)) {
    EXPECT_NE(e.path().extension(), ".tmpObs") << e.path();
    EXPECT_FALSE(e.is_regular_file() && e.path().parent_path().filename() == "Rinex") << e.path();
  }
}

// Returns the command's stdout, or an empty string with no failure recorded if popen fails; an
// exit other than 0 fails the test and names the command.
std::string RunCommand(const std::string& command) {
  std::string out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    out.append(buffer.data(), n);
  }
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return out;
}

// The text without its "PGM / RUN BY / DATE" line, which carries the time of the run.
std::string WithoutRunDate(const std::string& text) {
  std::string result;
  std::stringstream lines(text);
  // Every kept line gets a "\n" appended, so a text without a final newline compares equal to the
  // same text with one.
  for (std::string line; std::getline(lines, line);) {
    if (line.find("PGM / RUN BY / DATE") == std::string::npos) result += line + "\n";
  }
  return result;
}

// A missing file leaves the stream failed and gives an empty string, which is why the callers
// assert that what they read is not empty.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// What an archive asks for, in one run: RINEX 3.04 with the long names,
// Compact RINEX, gzip, 30 s. gzip -d and a Compact RINEX decoder give back
// the text of the same conversion without compression.
TEST_F(CliTest, ArchiveReadyOutputInOneRun) {
  // decoded counts every epoch that was read, written only those kept at 30 s; from 16:05:00 to
  // 16:12:00 that is 14 steps, so 15 epochs.
  struct Case {
    const char* recording;
    const char* version;
    const char* long_names;
    // Both lists share one index, 0 for navigation and 1 for observation, which is also the order
    // expected in the JSON outputs array.
    std::vector<std::string> compressed;  // navigation, observation
    std::vector<std::string> plain;
    int decoded, written;
  };
  const Case cases[] = {
      {"gavlab_oemv_20131009_rcvr1_rangecmpb_gpsephemb_gps_glo.dat",
       "3.04",
       "--long-names",
       {"GAVL00XXX_R_20132821605_15M_MN.rnx.gz", "GAVL00XXX_R_20132821605_15M_30S_MO.crx.gz"},
       {"GAVL00XXX_R_20132821605_15M_MN.rnx", "GAVL00XXX_R_20132821605_15M_30S_MO.rnx"},
       436,
       15},  // 16:04:48 to 16:12:04 at 1 Hz; 16:05:00 to 16:12:00 written
      {"gavlab_oemv_20131009_rcvr1_rangeb_gpsephemb_gps_glo.dat",
       "2.11",
       "",
       {"GAVL2820.13N.gz", "GAVL2820.13D.gz"},
       {"GAVL2820.13N", "GAVL2820.13O"},
       545,
       18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // Both cases write the same input name, so the second case overwrites the first case's
    // recording.
    const std::string nov =
        Write("GAVL2820.NOV", ReadAll(fs::path(MORVEX_TEST_DATA) / "novatel" / c.recording));
    const std::string common =
        std::string("convert --json -r ") + c.version + " " + c.long_names + " --interval 30 -o ";
    // The two runs differ only in --hatanaka --gzip and in the output folder; the plain run is the
    // reference that the decompressed files must match.
    const MorvexRun packed =
        Morvex(common + (dir_ / "packed").string() + " --hatanaka --gzip " + nov);
    const MorvexRun plain = Morvex(common + (dir_ / "plain").string() + " " + nov);
    ASSERT_EQ(packed.exit_code, 0) << packed.out;
    ASSERT_EQ(plain.exit_code, 0) << plain.out;
    const auto j = nlohmann::json::parse(packed.out);
    EXPECT_EQ(j["epochs"], c.written);
    EXPECT_EQ(j["epochsDecoded"], c.decoded);
    for (std::size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(c.compressed[i]);
      EXPECT_EQ(j["outputs"][i], (dir_ / "packed" / c.compressed[i]).string());
      // gzip -dc writes the decompressed text to stdout, and the single quotes keep the path as
      // one shell word.
      std::string text =
          RunCommand("gzip -dc '" + (dir_ / "packed" / c.compressed[i]).string() + "'");
      // Only the observation file (index 1) is Compact RINEX; the navigation file is only gzipped.
      if (i == 1) {
        std::string error;
        text = morvex::testing::DecodeCompactRinex(text, &error);
        EXPECT_TRUE(error.empty()) << error;
      }
      const std::string expected = ReadAll(dir_ / "plain" / c.plain[i]);
      ASSERT_FALSE(expected.empty());
      // The run-date line is removed because the two runs happen at different times; EXPECT_TRUE
      // on the comparison prints no file contents if it fails.
      EXPECT_TRUE(WithoutRunDate(text) == WithoutRunDate(expected));
    }
  }
}

// What an input held and could not be kept is named in the Status column and
// in --json, for a file that finished.
TEST_F(CliTest, WhatWasNotKeptIsNamed) {
  const fs::path data(MORVEX_TEST_DATA);
  const std::string obs = Write("CEDA00USA_R_20182101300_03H_15S_MO.rnx",
                                ReadAll(data / "CEDA00USA_R_20182101300_03H_15S_MO.rnx"));
  // The navigation copy is renamed to the observation file's station and start-time fields; it is
  // written to disk but not named on the command line.
  Write("CEDA00USA_R_20182101300_01D_MN.rnx", ReadAll(data / "CEDA00USA_R_20182100000_01D_MN.rnx"));
  // The order matters: notKept is compared as a vector, and the message is these phrases joined in
  // this order.
  const std::vector<std::string> expected = {
      "1132 GLONASS G1 observations not kept (a second signal of the band)",
      "550 GLONASS G2 observations not kept (a second signal of the band)",
      "2109 Galileo E6 observations not kept", "846 Galileo E5b observations not kept",
      "342 Galileo E5 observations not kept"};
  std::string joined;
  // Puts "; " only between phrases, so {"a", "b"} gives "a; b".
  for (const std::string& phrase : expected) joined += (joined.empty() ? "" : "; ") + phrase;

  const MorvexRun json = Morvex("convert --json " + obs);
  EXPECT_EQ(json.exit_code, 0);
  const auto j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["status"], "finished");
  EXPECT_EQ(j["epochs"], 607);
  EXPECT_EQ(j["notKept"].get<std::vector<std::string>>(), expected);
  EXPECT_EQ(j["message"], joined);

  const MorvexRun table = Morvex("convert " + obs);
  EXPECT_EQ(table.exit_code, 0);
  // In the table the status reads "Finish" followed by the same joined text in parentheses, at the
  // end of its line.
  EXPECT_NE(table.out.find("  Finish (" + joined + ")\n"), std::string::npos) << table.out;
}

TEST_F(CliTest, HelpAndVersion) {
  const MorvexRun help = Morvex("convert --help");
  EXPECT_EQ(help.exit_code, 0);
  // The accepted versions must appear in this order, separated by single spaces, on one line.
  EXPECT_NE(help.out.find("2.00 2.10 2.11 2.12 3.00 3.01 3.02 3.03 3.04 3.05"), std::string::npos);
  for (const char* option :
       {"--long-names", "--country", "--hatanaka", "--gzip", "--interval", "--start", "--end"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_NE(help.out.find("--output-dir"), std::string::npos);
  // --version is a top-level option and needs no subcommand.
  const MorvexRun version = Morvex("--version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_NE(version.out.find("morvex"), std::string::npos);
}

// Ctrl-C while a file is being decoded: the conversion stops at its next
// check point, says "cancelled", exits with 130 as a shell reports Ctrl-C, and
// leaves neither the temporary file nor RINEX files. The input is a recording repeated until
// decoding takes seconds.
TEST_F(CliTest, InterruptCancelsCleanly) {
  std::ifstream recording(fs::path(MORVEX_TEST_DATA) / "novatel" /
                              "gavlab_oemv_20131009_rcvr2_rangecmpb_gpsephemb_gps.dat",
                          std::ios::binary);
  const std::string chunk((std::istreambuf_iterator<char>(recording)), {});
  ASSERT_FALSE(chunk.empty());
  const fs::path input = dir_ / "LONG0010.nov";
  {
    std::ofstream big(input, std::ios::binary);
    // Forty copies of the recording make decoding last long enough for the signal to arrive during
    // the conversion.
    for (int i = 0; i < 40; ++i) big << chunk;
  }
  const fs::path out = dir_ / "out.json";
  // fork and exec instead of popen give the test the child's pid, for kill and for waitpid.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // In the child, stdout is redirected to the output file through dup2 onto descriptor 1; if
    // execl fails, _exit(127) keeps the child from returning into the test framework.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::execl(MORVEX_BINARY, MORVEX_BINARY, "convert", "--json", input.c_str(), nullptr);
    ::_exit(127);
  }
  // The temporary file appears once the conversion runs, and with it the
  // interrupt handler is in place. Its name ends in ".tmpObs".
  auto temporary_exists = [this] {
    // Looks only at the top level of the scratch folder, where the temporary file appears beside
    // the input.
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().extension() == ".tmpObs") return true;
    }
    return false;
  };
  // Polls every 0.5 ms up to 20000 times, about 10 s; if the file never appears, the signal is
  // sent anyway and the checks below report what happened.
  for (int i = 0; i < 20000 && !temporary_exists(); ++i) ::usleep(500);
  ::kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // With SIGINT as 2, this expects 130.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
  std::ifstream in(out);
  std::string line;
  // One input gives one JSON line, so only the first line is read.
  std::getline(in, line);
  const auto j = nlohmann::json::parse(line);
  EXPECT_EQ(j["status"], "cancelled");
  EXPECT_TRUE(j["outputs"].empty());
  EXPECT_FALSE(temporary_exists());
  // Without -o the observation file would be Rinex/LONG0010.13O beside the input, and it must not
  // exist.
  EXPECT_FALSE(fs::exists(dir_ / "Rinex" / "LONG0010.13O"));
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Every file of a folder tree by its relative path, with the run-date line of
// the RINEX headers (the one line that may differ between runs) left out.
std::map<std::string, std::string> TreeWithoutRunDates(const fs::path& root) {
  // std::map keeps the keys sorted, so two trees compare equal whatever order the directory walk
  // visits them in.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::stringstream in(ReadFile(e.path()));
    std::string text, line;
    while (std::getline(in, line)) {
      if (line.find("PGM / RUN BY / DATE") == std::string::npos) text += line + "\n";
    }
    // Keys are paths relative to the root, so out1 and out4 can be compared directly.
    files[fs::relative(e.path(), root).string()] = text;
  }
  return files;
}

// Several files at once give what one after another gives: the same files
// with the same bytes, and the results in the order of the arguments. X.NOV
// and X.ZRB write the same names; the later one's files are those left.
TEST_F(CliTest, ParallelRunWritesWhatASequentialRunWrites) {
  const fs::path novatel = fs::path(MORVEX_TEST_DATA) / "novatel";
  const std::string rcvr1 =
      ReadFile(novatel / "gavlab_oemv_20131009_rcvr1_rangeb_gpsephemb_gps_glo.dat");
  const std::string rcvr2 =
      ReadFile(novatel / "gavlab_oemv_20131009_rcvr2_rangecmpb_gpsephemb_gps.dat");
  const std::string cmp1 =
      ReadFile(novatel / "gavlab_oemv_20131009_rcvr1_rangecmpb_gpsephemb_gps_glo.dat");
  // X.NOV and C.nov hold the same recording, which is why both report 429 epochs, and X.NOV and
  // X.ZRB share a base name, so they write the same output names.
  const std::string files = Write("X.NOV", rcvr2) + " " + Write("A.NOV", rcvr1) + " " +
                            Write("X.ZRB", "ver 55\nAntHigh: 1.25\n" + rcvr1) + " " +
                            Write("B.NOV", cmp1) + " " + Write("C.nov", rcvr2) + " " +
                            Write("none.srf", "x");
  std::string outputs[2];
  // Runs sequentially, then with four jobs, each into its own output folder.
  for (int jobs : {1, 4}) {
    const fs::path out = dir_ / ("out" + std::to_string(jobs));
    const MorvexRun run =
        Morvex("convert --json -j " + std::to_string(jobs) + " -o " + out.string() + " " + files);
    EXPECT_EQ(run.exit_code, 1);  // the SRF file is skipped
    std::string& lines = outputs[jobs == 1 ? 0 : 1];
    std::stringstream in(run.out);
    std::string line;
    while (std::getline(in, line)) {
      auto j = nlohmann::json::parse(line);
      // Each JSON line is reduced to name, status, epochs and output count, for example "X.NOV
      // finished 429 2".
      lines += fs::path(std::string(j["file"])).filename().string() + " " +
               std::string(j["status"]) + " " + std::to_string(int(j["epochs"])) + " " +
               std::to_string(j["outputs"].size()) + "\n";
    }
  }
  EXPECT_EQ(outputs[0],
            "X.NOV finished 429 2\nA.NOV finished 545 2\nX.ZRB finished 545 2\n"
            "B.NOV finished 436 2\nC.nov finished 429 2\nnone.srf skipped 0 0\n");
  // Equal text under -j 4 shows the results are still printed in argument order.
  EXPECT_EQ(outputs[1], outputs[0]);
  const auto sequential = TreeWithoutRunDates(dir_ / "out1");
  // Five converted inputs write two files each, 10 in all, but X.NOV and X.ZRB share the same two
  // names, which leaves 8.
  EXPECT_EQ(sequential.size(), 8u);
  EXPECT_EQ(TreeWithoutRunDates(dir_ / "out4"), sequential);
  // The container's antenna height marks the observation file it left.
  EXPECT_NE(sequential.at("X.13O").find("        1.2500        0.0000        0.0000"),
            std::string::npos);
}

}  // namespace
