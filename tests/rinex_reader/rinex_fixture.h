// Builders of small RINEX texts with exact columns, and scratch folders for
// the files the reader opens.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace morvex::rinex::testing {

namespace fs = std::filesystem;

// A header line: content padded to 60 columns, then the label.
inline std::string HeaderLine(std::string_view content, std::string_view label) {
  std::string line(content);
  line.resize(60, ' ');
  return line + std::string(label) + "\n";
}

inline std::string EndOfHeader() { return HeaderLine("", "END OF HEADER"); }

// One observation field: F14.3, LLI, signal strength; 0 is a blank field.
inline std::string ObsField(double value, char lli = ' ', char strength = ' ') {
  if (value == 0) return std::string(16, ' ');
  char text[32];
  std::snprintf(text, sizeof text, "%14.3f%c%c", value, lli, strength);
  return text;
}

// RINEX 2 epoch line with its satellite list (twelve to a line).
inline std::string V2EpochLine(int yy, int month, int day, int hour, int minute, double second,
                               int flag, const std::vector<std::string>& sats) {
  char text[64];
  std::snprintf(text, sizeof text, "%3d%3d%3d%3d%3d%11.7f  %1d%3d", yy, month, day, hour, minute,
                second, flag, static_cast<int>(sats.size()));
  std::string out = text;
  for (std::size_t i = 0; i < sats.size(); ++i) {
    if (i > 0 && i % 12 == 0) out += "\n" + std::string(32, ' ');
    out += sats[i];
  }
  return out + "\n";
}

// RINEX 3 epoch line.
inline std::string V3EpochLine(int year, int month, int day, int hour, int minute, double second,
                               int flag, int count) {
  char text[64];
  std::snprintf(text, sizeof text, "> %4d %02d %02d %02d %02d%11.7f  %1d%3d\n", year, month, day,
                hour, minute, second, flag, count);
  return text;
}

// A navigation record's first line and continuation lines from its numbers
// (three on the first line, four on each further one), in RINEX 2 layout
// (`id` "%2d" PRN, two-digit year) or RINEX 3 layout (`id` "G01").
inline std::string NavRecord(bool rinex3, std::string_view id, int year, int month, int day,
                             int hour, int minute, int second, const std::vector<double>& values) {
  char text[64];
  std::string out;
  if (rinex3) {
    std::snprintf(text, sizeof text, "%.3s %04d %02d %02d %02d %02d %02d", std::string(id).c_str(),
                  year, month, day, hour, minute, second);
  } else {
    std::snprintf(text, sizeof text, "%2s %02d %2d %2d %2d %2d%5.1f", std::string(id).c_str(),
                  year % 100, month, day, hour, minute, static_cast<double>(second));
  }
  out = text;
  const std::string indent(rinex3 ? 4 : 3, ' ');
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i == 3 || (i > 3 && (i - 3) % 4 == 0)) out += "\n" + indent;
    std::snprintf(text, sizeof text, "%19.12E", values[i]);
    std::string field = text;
    if (!rinex3 && field[15] == 'E') field[15] = 'D';  // RINEX 2 writers use Fortran exponents
    out += field;
  }
  return out + "\n";
}

// A scratch folder of its own for each test, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_path = fs::temp_directory_path() /
             (std::string("morvex_rinex_reader_") + info->test_suite_name() + "_" + info->name());
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& path() const { return m_path; }

  fs::path Write(const std::string& name, std::string_view content) const {
    const fs::path file = m_path / name;
    std::ofstream out(file, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return file;
  }

  fs::path CopyData(const std::string& name, const std::string& as = "") const {
    const fs::path target = m_path / (as.empty() ? name : as);
    fs::copy_file(fs::path(MORVEX_TEST_DATA) / name, target, fs::copy_options::overwrite_existing);
    return target;
  }

 private:
  fs::path m_path;
};

}  // namespace morvex::rinex::testing
