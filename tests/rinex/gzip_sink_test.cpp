// The gzip stage: independent members deflated beside the caller, which the
// gzip program itself must read back as the text written.
#include "rinex/gzip_sink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace morvex::rinex {
namespace {

namespace fs = std::filesystem;

class StringSink : public ByteSink {
 public:
  void Write(std::string_view bytes) override {
    if (fail_after >= 0 && text.size() + bytes.size() > static_cast<std::size_t>(fail_after)) {
      m_status = core::Status::Error("Cannot write out.gz: No space left on device");
      return;
    }
    text.append(bytes);
  }
  void Finish() override { finished = true; }
  const core::Status& status() const override { return m_status; }
  std::string text;
  bool finished = false;
  long fail_after = -1;

 private:
  core::Status m_status;
};

// What gzip -dc (the program a user runs) makes of `gz`; *exit_code is its status.
std::string GunzipWithTheGzipProgram(const std::string& gz, int* exit_code) {
  const fs::path path = fs::temp_directory_path() / ("morvex-gzip-" + std::to_string(::getpid()));
  std::ofstream(path, std::ios::binary) << gz;
  std::string text;
  std::FILE* pipe = ::popen(("gzip -dc '" + path.string() + "'").c_str(), "r");
  char buffer[1 << 16];
  for (std::size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    text.append(buffer, n);
  }
  *exit_code = pipe != nullptr ? ::pclose(pipe) : -1;
  fs::remove(path);
  return text;
}

// RINEX-like text: digits and blanks in lines, which deflate compresses as it
// does the real files.
std::string Text(std::size_t bytes) {
  std::mt19937 random(42);
  std::string text;
  text.reserve(bytes);
  while (text.size() < bytes) {
    char line[96];
    std::snprintf(line, sizeof line, "G%02u  %14.3f  %14.3f %14.3f\r\n",
                  static_cast<unsigned>(random() % 32), 2e7 + random() % 100000 / 7.0,
                  1e8 + random() % 1000000 / 3.0, (random() % 8000) / 8.0 - 500.0);
    text += line;
  }
  text.resize(bytes);
  return text;
}

std::string Compress(const std::string& text, int threads, std::size_t piece) {
  StringSink sink;
  {
    GzipSink gzip(sink, "out.gz", GzipSink::DEFAULT_LEVEL, threads);
    for (std::size_t at = 0; at < text.size(); at += piece) {
      gzip.Write(std::string_view(text).substr(at, piece));
    }
    gzip.Finish();
    EXPECT_TRUE(gzip.ok()) << gzip.status().message();
  }
  EXPECT_TRUE(sink.finished);
  return sink.text;
}

// Every length around the cuts between members, with and without helpers and
// in pieces of any size: gzip reads the text back, and the bytes are the same
// whoever deflated which block.
TEST(GzipSink, MembersReadBackAsTheTextWhateverThreadsDeflate) {
  constexpr std::size_t B = GzipSink::BLOCK_BYTES;
  const std::string all = Text(3 * B + 777);
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, B - 1, B, B + 1, 3 * B + 777}) {
    SCOPED_TRACE(size);
    const std::string text = all.substr(0, size);
    const std::string alone = Compress(text, 0, 1 << 20);
    int exit_code = -1;
    EXPECT_TRUE(GunzipWithTheGzipProgram(alone, &exit_code) == text);
    EXPECT_EQ(exit_code, 0);
    for (const int threads : {1, 2}) {
      for (const std::size_t piece : {std::size_t{4093}, B + 3}) {
        SCOPED_TRACE(std::to_string(threads) + " helpers, pieces of " + std::to_string(piece));
        EXPECT_TRUE(Compress(text, threads, piece) == alone);
      }
    }
  }
}

// A stage behind that fails (a full disk) fails the gzip stage: nothing more
// is passed on and the failure is the one the file reports.
TEST(GzipSink, AFailureBehindIsTheStagesFailure) {
  const std::string text = Text(5 * GzipSink::BLOCK_BYTES);
  for (const int threads : {0, 2}) {
    SCOPED_TRACE(threads);
    StringSink sink;
    sink.fail_after = 1000;
    GzipSink gzip(sink, "out.gz", GzipSink::DEFAULT_LEVEL, threads);
    gzip.Write(text);
    gzip.Finish();
    EXPECT_EQ(gzip.status().message(), "Cannot write out.gz: No space left on device");
    EXPECT_FALSE(sink.finished);
  }
}

}  // namespace
}  // namespace morvex::rinex
