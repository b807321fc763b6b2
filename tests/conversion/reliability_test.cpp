// A conversion among others and on hostile inputs: the temporary epoch file is
// its own, what a killed conversion left is cleaned up, a set is published
// while no other process publishes into its folder, nothing that is not a
// regular file is opened, and a conversion that converts nothing does not
// finish.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "conversion/container.h"
#include "conversion/convert.h"
#include "core/files.h"
#include "core/path_text.h"
#include "core/station.h"

namespace morvex::conversion {
namespace {

using namespace core;

namespace fs = std::filesystem;

constexpr const char* kRecording = "gavlab_oemv_20131009_rcvr2_rangecmpb_gpsephemb_gps.dat";
constexpr int kRecordedEpochs = 429;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lines of a RINEX file without the one that carries the date of the run.
std::string WithoutRunDate(const std::string& text) {
  std::string kept;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    if (line.find("PGM / RUN BY / DATE") == std::string::npos) kept += line;
    start = end;
  }
  return kept;
}

class Reliability : public testing::Test {
 protected:
  void SetUp() override {
    static int count = 0;
    dir_ = fs::temp_directory_path() /
           ("morvex-reliability-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::all, ignored);
    fs::remove_all(dir_);
  }
  fs::path Write(const std::string& name, const std::string& bytes) const {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  fs::path Recording(const std::string& name) const {
    return Write(name, ReadAll(fs::path(MORVEX_TEST_DATA) / "novatel" / kRecording));
  }
  // Files whose name ends in ".tmpObs" anywhere below the folder.
  std::vector<fs::path> TemporaryFiles() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      if (e.path().extension() == ".tmpObs") found.push_back(e.path());
    }
    return found;
  }
  fs::path dir_;
};

// Runs a second conversion while the first is decoding: both must come out
// whole, each with its own temporary file.
class ConvertOnProgress : public ProgressSink {
 public:
  explicit ConvertOnProgress(fs::path input) : m_input(std::move(input)) {}
  void EpochProgress(int column, long count) override {
    if (m_done || column != PROGRESS_DECODING || count < 100) return;
    m_done = true;
    ConversionSettings settings;
    SetDefaultSettings(settings);
    inner = ConvertFile(m_input, settings);
  }
  ConversionResult inner;

 private:
  fs::path m_input;
  bool m_done = false;
};

TEST_F(Reliability, ConversionsOfOneInputAtOnceEachFinishWhole) {
  const fs::path nov = Recording("SITE2820.NOV");
  ConversionSettings settings;
  SetDefaultSettings(settings);
  const ConversionResult alone = ConvertFile(nov, settings);
  ASSERT_EQ(alone.status, ConversionStatus::kFinished) << alone.message;
  const std::string reference = WithoutRunDate(ReadAll(dir_ / "Rinex" / "SITE2820.13O"));
  fs::remove_all(dir_ / "Rinex");

  // The same file twice, and a container of the same name beside it: all
  // three would share "SITE2820.tmpObs".
  const fs::path zrb = Write("SITE2820.ZRB", "ver 55\n" + ReadAll(nov));
  for (const fs::path& second : {nov, zrb}) {
    SCOPED_TRACE(second.filename().string());
    ConvertOnProgress progress(second);
    ConversionHooks hooks;
    hooks.progress = &progress;
    ConversionSettings own;
    SetDefaultSettings(own);
    const ConversionResult outer = ConvertFile(nov, own, hooks);
    EXPECT_EQ(progress.inner.status, ConversionStatus::kFinished) << progress.inner.message;
    EXPECT_EQ(progress.inner.epochs, kRecordedEpochs);
    ASSERT_EQ(outer.status, ConversionStatus::kFinished) << outer.message;
    EXPECT_EQ(outer.epochs, kRecordedEpochs);
    // The outer conversion published last: its file is whole.
    EXPECT_EQ(WithoutRunDate(ReadAll(dir_ / "Rinex" / "SITE2820.13O")), reference);
    EXPECT_TRUE(TemporaryFiles().empty());
  }
}

TEST_F(Reliability, AUsersFileNamedLikeTheTemporaryFileIsNeverTouched) {
  const fs::path nov = Recording("SITE2820.NOV");
  const fs::path mine = Write("SITE2820.tmpObs", "my own notes");
  ConversionSettings settings;
  SetDefaultSettings(settings);
  const ConversionResult r = ConvertFile(nov, settings);
  EXPECT_EQ(r.status, ConversionStatus::kFinished) << r.message;
  EXPECT_EQ(ReadAll(mine), "my own notes");
  EXPECT_EQ(TemporaryFiles(), std::vector<fs::path>{mine});
}

// A conversion killed in the middle (kill -9) leaves its temporary epoch file
// beside the input, or in the output folder when the input's was read-only.
// A later conversion of the input removes those no living process holds; one
// that another conversion holds, and a user's own file, stay.
TEST_F(Reliability, TemporaryFilesOfAKilledConversionAreRemovedByTheNext) {
  const fs::path nov = Recording("SITE2820.NOV");
  const fs::path beside = Write("SITE2820.Ab3xYz.tmpObs", std::string(4096, 'x'));
  fs::create_directories(dir_ / "Rinex");
  const fs::path in_output = Write("Rinex/SITE2820.Cd4eFg.tmpObs", "x");
  const fs::path mine = Write("SITE2820.tmpObs", "my own notes");
  std::FILE* held = nullptr;
  fs::path held_path;
  ASSERT_TRUE(CreateUniqueFile((dir_ / "SITE2820").string(), ".tmpObs", &held, &held_path).ok());
  ConversionSettings settings;
  SetDefaultSettings(settings);
  const ConversionResult r = ConvertFile(nov, settings);
  EXPECT_EQ(r.status, ConversionStatus::kFinished) << r.message;
  EXPECT_FALSE(fs::exists(beside));
  EXPECT_FALSE(fs::exists(in_output));
  std::vector<fs::path> left = TemporaryFiles();
  std::sort(left.begin(), left.end());
  std::vector<fs::path> expected = {mine, held_path};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  std::fclose(held);
}

// Holds the lock of a folder's output sets from the moment the conversion
// writes its observation file, as another process publishing there would,
// until told to let go.
class HoldTheFolderWhileWriting : public ProgressSink {
 public:
  explicit HoldTheFolderWhileWriting(fs::path folder) : m_folder(std::move(folder)) {}
  ~HoldTheFolderWhileWriting() override {
    LetGo();
    if (m_holder.joinable()) m_holder.join();
  }
  void EpochProgress(int column, long count) override {
    if (column != PROGRESS_WRITING) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_holder.joinable()) {
      m_holder = std::thread([this] {
        CommitLock commit;
        EXPECT_TRUE(commit.Acquire(m_folder, [] { return false; }).ok());
        std::unique_lock<std::mutex> lock(m_mutex);
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_letGo; });
      });
      m_changed.wait(lock, [this] { return m_held; });
    }
    if (count == kRecordedEpochs) m_written = true;
    m_changed.notify_all();
  }
  // Waits until every epoch is written (the set then waits to be published).
  bool WaitUntilWritten() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_written; });
  }
  void LetGo() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_letGo = true;
    m_changed.notify_all();
  }

 private:
  fs::path m_folder;
  std::thread m_holder;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false, m_written = false, m_letGo = false;
};

// Two processes converting X.NOV and X.ZRB into one folder at once: one
// publishes its set only when the other has published all of its own, so
// the files left are one input's set, never a mix.
TEST_F(Reliability, ASetIsPublishedOnlyWhileNoOtherProcessPublishesThere) {
  const fs::path nov = Recording("SITE2820.NOV");
  fs::create_directories(dir_ / "Rinex");
  HoldTheFolderWhileWriting other(dir_ / "Rinex");
  ConversionResult result;
  std::thread conversion([&] {
    ConversionSettings settings;
    SetDefaultSettings(settings);
    ConversionHooks hooks;
    hooks.progress = &other;
    result = ConvertFile(nov, settings, hooks);
  });
  ASSERT_TRUE(other.WaitUntilWritten());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(dir_ / "Rinex" / "SITE2820.13N"));
  EXPECT_FALSE(fs::exists(dir_ / "Rinex" / "SITE2820.13O"));
  other.LetGo();
  conversion.join();
  EXPECT_EQ(result.status, ConversionStatus::kFinished) << result.message;
  EXPECT_TRUE(fs::exists(dir_ / "Rinex" / "SITE2820.13N"));
  EXPECT_TRUE(fs::exists(dir_ / "Rinex" / "SITE2820.13O"));
}

// A conversion waiting for another process to finish publishing into the
// folder is cancelled at once when asked: cancelled, not failed, nothing left.
TEST_F(Reliability, CancelEndsTheWaitForTheFolder) {
  const fs::path nov = Recording("SITE2820.NOV");
  fs::create_directories(dir_ / "Rinex");
  CommitLock other;
  ASSERT_TRUE(other.Acquire(dir_ / "Rinex", [] { return false; }).ok());
  CancelToken cancel;
  std::thread canceller([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel.Cancel();
  });
  ConversionSettings settings;
  SetDefaultSettings(settings);
  ConversionHooks hooks;
  hooks.cancel = &cancel;
  const ConversionResult result = ConvertFile(nov, settings, hooks);
  canceller.join();
  EXPECT_EQ(result.status, ConversionStatus::kCancelled) << result.message;
  EXPECT_TRUE(result.outputs.empty());
  // Only the other process's lock file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "Rinex"), fs::directory_iterator()), 1);
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(Reliability, TemporaryFileThatCannotBeCreatedIsRefusedWithTheReason) {
  // The input's name fits; the temporary name beside it is too long.
  const std::string stem(245, 'n');
  const fs::path nov = Write(stem + ".nov", "");
  ConversionSettings settings;
  const ConversionResult r = ConvertFile(nov, settings);
  EXPECT_EQ(r.status, ConversionStatus::kRefused);
  const std::string refusal =
      "Cannot create the temporary epoch file " + PathToUtf8(dir_ / stem) + ".XXXXXX.tmpObs: ";
#ifdef _WIN32
  // Windows names no "too long": past its path limit the Win32 API reports
  // the path as not found (Wine: "No such file or directory"). The refusal and
  // the name are the same; only the system's reason differs.
  EXPECT_TRUE(r.message.starts_with(refusal) && r.message.size() > refusal.size()) << r.message;
#else
  EXPECT_EQ(r.message, refusal + "File name too long");
#endif
  EXPECT_FALSE(fs::exists(dir_ / "Rinex"));
}

#ifndef _WIN32
// In a child process without the super-user's rights, which ignore folder
// permissions: the input's folder is read-only, so the temporary file goes to
// the output folder. Reports the status and what is left on stderr.
void ConvertFromReadOnlyFolder(const fs::path& input, const fs::path& output) {
  if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
    std::fprintf(stderr, "cannot drop rights");
    std::exit(1);
  }
  ConversionSettings settings;
  SetDefaultSettings(settings);
  ConversionHooks hooks;
  hooks.outputDir = output;
  const ConversionResult r = ConvertFile(input, settings, hooks);
  int temporary = 0;
  for (const fs::path& folder : {input.parent_path(), output}) {
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.path().extension() == ".tmpObs") ++temporary;
    }
  }
  std::fprintf(stderr, "%s %d %d %d", std::string(StatusName(r.status)).c_str(), r.epochs,
               static_cast<int>(r.outputs.size()), temporary);
  std::exit(0);
}
#endif

TEST_F(Reliability, ReadOnlyInputFolderPutsTheTemporaryFileInTheOutputFolder) {
#ifdef _WIN32
  GTEST_SKIP() << "drops root's rights with setuid in a forked child: POSIX only";
#else
  const fs::path input_dir = dir_ / "card";
  const fs::path output = dir_ / "out";
  fs::create_directories(input_dir);
  fs::create_directories(output);
  const std::string bytes = ReadAll(fs::path(MORVEX_TEST_DATA) / "novatel" / kRecording);
  std::ofstream(input_dir / "SITE2820.NOV", std::ios::binary) << bytes;
  fs::permissions(dir_, fs::perms::all);
  fs::permissions(output, fs::perms::all);
  fs::permissions(input_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EXIT(ConvertFromReadOnlyFolder(input_dir / "SITE2820.NOV", output),
              testing::ExitedWithCode(0), "^finished 429 2 0$");
#endif
}

TEST_F(Reliability, OnlyRegularFilesAreOpened) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs and /dev/zero are POSIX";
#else
  const std::string delf = ReadAll(fs::path(MORVEX_TEST_DATA) / "delf0010.21o");
  struct Case {
    const char* name;
    const char* input;
    const char* fifo;     // made a FIFO
    const char* folder;   // made a folder
    const char* zero;     // made a link to /dev/zero
    const char* message;  // after "Not a regular file: <folder>/"
  };
  const Case cases[] = {
      {"FIFO as NovAtel file", "x.NOV", "x.NOV", nullptr, nullptr, "x.NOV is a FIFO"},
      {"FIFO as container", "x.ZRB", "x.ZRB", nullptr, nullptr, "x.ZRB is a FIFO"},
      {"FIFO as RINEX file", "x.21o", "x.21o", nullptr, nullptr, "x.21o is a FIFO"},
      {"link to /dev/zero", "z.NOV", nullptr, nullptr, "z.NOV", "z.NOV is a character device"},
      {"FIFO as navigation companion", "delf0010.21o", "delf0010.21n", nullptr, nullptr,
       "delf0010.21n is a FIFO"},
      {"/dev/zero as navigation companion", "delf0010.21o", nullptr, nullptr, "delf0010.21n",
       "delf0010.21n is a character device"},
      {"folder as GLONASS companion", "delf0010.21o", nullptr, "delf0010.21g", nullptr,
       "delf0010.21g is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (std::string(c.input) == "delf0010.21o") {
      Write(c.input, delf);
      Write("delf0010.21n", ReadAll(fs::path(MORVEX_TEST_DATA) / "cbw10010.21n"));
    }
    if (c.fifo != nullptr) {
      fs::remove(dir_ / c.fifo);
      ASSERT_EQ(::mkfifo((dir_ / c.fifo).c_str(), 0600), 0);
    }
    if (c.folder != nullptr) fs::create_directories(dir_ / c.folder);
    if (c.zero != nullptr) {
      fs::remove(dir_ / c.zero);
      fs::create_symlink("/dev/zero", dir_ / c.zero);
    }
    ConversionSettings settings;
    SetDefaultSettings(settings);
    const ConversionResult r = ConvertFile(dir_ / c.input, settings);
    EXPECT_EQ(r.status, ConversionStatus::kRefused);
    EXPECT_EQ(r.message, "Not a regular file: " + (dir_ / c.message).string());
    EXPECT_EQ(r.epochs, 0);
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_FALSE(fs::exists(dir_ / "Rinex"));
  }
#endif
}

TEST_F(Reliability, AConversionThatConvertsNothingIsNotFinished) {
  const std::string delf = ReadAll(fs::path(MORVEX_TEST_DATA) / "delf0010.21o");
  const std::string nav = ReadAll(fs::path(MORVEX_TEST_DATA) / "cbw10010.21n");
  const std::string end = "END OF HEADER";
  const std::string delfHeader = delf.substr(0, delf.find('\n', delf.find(end)) + 1);
  const std::string navHeader = nav.substr(0, nav.find('\n', nav.find(end)) + 1);
  // NovAtel bytes without a sync byte: binary, but no raw data Morvex knows
  // (NovAtel data itself is recognised whatever its name).
  std::string binary = ReadAll(fs::path(MORVEX_TEST_DATA) / "novatel" / kRecording);
  std::replace(binary.begin(), binary.end(), '\xAA', '\0');
  struct Case {
    const char* name;
    const char* input;
    std::string content;
    const char* companion;  // the navigation companion's name, or none
    std::string companionContent;
    ConversionStatus status;
    const char* message;  // after the input's path
  };
  const Case cases[] = {
      {"text without a RINEX header", "hostname", "morvex-build\n", nullptr, "",
       ConversionStatus::kSkipped,
       " is not a RINEX file (no \"RINEX VERSION / TYPE\" in its header)"},
      {"binary named as RINEX", "bin0010.21o", binary, nullptr, "", ConversionStatus::kSkipped,
       " is not a RINEX file (no \"RINEX VERSION / TYPE\" in its header)"},
      {"header without epochs", "delf0010.21o", delfHeader, "delf0010.21n", nav,
       ConversionStatus::kSkipped, " holds no observation epochs"},
      {"navigation file without records", "cbw10010.21n", navHeader, nullptr, "",
       ConversionStatus::kSkipped, " holds no ephemerides that are read"},
      {"observation file without its navigation file", "delf0010.21o", delf, nullptr, "",
       ConversionStatus::kFailed, ""},
      {"observation file with its navigation file", "delf0010.21o", delf, "delf0010.21n", nav,
       ConversionStatus::kFinished, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path input = Write(c.input, c.content);
    if (c.companion != nullptr) Write(c.companion, c.companionContent);
    ConversionSettings settings;
    SetDefaultSettings(settings);
    const ConversionResult r = ConvertFile(input, settings);
    EXPECT_EQ(r.status, c.status);
    if (c.status == ConversionStatus::kSkipped) {
      EXPECT_EQ(r.message, "Not converted: " + input.string() + c.message);
    } else if (c.status == ConversionStatus::kFailed) {
      EXPECT_EQ(r.message, "Cannot open the navigation file " + (dir_ / "delf0010.21n").string() +
                               ": No such file or directory");
    } else {
      EXPECT_EQ(r.epochs, 105);
      EXPECT_EQ(r.gpsEph, 187);
    }
  }
}

TEST(ReadContainerHeader, HeightsThatCannotBeRightAreIgnored) {
  struct Case {
    const char* line;
    double height;
  };
  const Case cases[] = {
      {"AntHigh: 1.532", 1.532}, {"AntHigh:-0.25", -0.25}, {"AntHigh: 10000", 10000.0},
      {"AntHigh: 10000.5", 0.0}, {"AntHigh: 1e20", 0.0},   {"AntHigh: -1e300", 0.0},
      {"AntHigh: 1e999", 0.0},   {"AntHigh: nan", 0.0},    {"AntHigh: x", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const std::string text = std::string("ver 55\nReceiverID:AB12\n") + c.line + "\n";
    std::fwrite(text.data(), 1, text.size(), file);
    const ContainerHeader header = ReadContainerHeader(file);
    std::fclose(file);
    EXPECT_EQ(header.board, FORMAT_NOVATEL);
    EXPECT_EQ(header.receiverId, "AB12__");
    EXPECT_EQ(header.antennaHeight, c.height);
  }
}

}  // namespace
}  // namespace morvex::conversion
