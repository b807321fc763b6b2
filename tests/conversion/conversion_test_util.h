// Small helpers of the conversion tests: a plain ephemeris, a scratch folder,
// input files made of bytes, and RINEX output read back as lines.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/records.h"
#include "gnss/time.h"

namespace morvex::testing {

// A plain broadcast ephemeris with toe = toc at toc_sow of `week`, sent an
// hour before: what the decoders need to date observations and to write a
// navigation record.
inline core::eph_t PlainEphemeris(int week, int iode, double toc_sow) {
  core::eph_t e;
  e.iode = iode;
  e.iodc = iode;
  e.toe = gnss::GpsWeekToTime(week, toc_sow);
  e.toc = e.toe;
  e.toe_sow = toc_sow;
  e.t_trans = gnss::GpsWeekToTime(week, toc_sow - 3600);
  e.sqrt_a = 5153.6;
  e.e = 0.01;
  e.i0 = 0.96;
  e.af0 = 1.5e-5;
  return e;
}

// A fresh folder under the temporary directory, removed with its contents.
class Folder {
 public:
  explicit Folder(const std::string& name)
      : m_path(std::filesystem::temp_directory_path() /
               ("morvex-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
  }
  ~Folder() { std::filesystem::remove_all(m_path); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Writes `header` (a container's text lines, may be empty) and `bytes`.
inline void WriteBytes(const std::filesystem::path& path, const std::string& header,
                       const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << header;
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A text file without its CR characters; empty when it cannot be read.
inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string lines;
  for (char c : text) {
    if (c != '\r') lines += c;
  }
  return lines;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace morvex::testing
