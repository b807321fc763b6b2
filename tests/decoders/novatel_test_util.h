// Helpers shared by the NovAtel decoder tests: run the decoder core over bytes
// in memory or the file driver over a temporary file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/os_files.h"
#include "core/records.h"
#include "core/station.h"
#include "decoders/novatel.h"
#include "decoders/novatel_decoder.h"

namespace morvex::testing {

struct DecodedStream {
  std::vector<core::Obs_Data> epochs;
  decoders::NovatelStats stats;
};

// Decodes `bytes` as one final span into `station`.
inline DecodedStream DecodeBytes(core::CStation& station, core::FileRun& run,
                                 std::span<const std::uint8_t> bytes) {
  DecodedStream out;
  decoders::NovatelDecoder decoder(station, run, [&out](const core::Obs_Data& r) {
    out.epochs.push_back(r);
    return true;
  });
  decoder.Decode(bytes, true);
  out.stats = decoder.Stats();
  return out;
}
inline DecodedStream DecodeBytes(core::CStation& station, std::span<const std::uint8_t> bytes) {
  core::FileRun run;
  return DecodeBytes(station, run, bytes);
}

// A unique scratch directory under the system's temporary folder, removed
// with the object.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name) {
    static int counter = 0;
    m_path =
        std::filesystem::temp_directory_path() /
        ("morvex_" + name + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    std::filesystem::create_directories(m_path);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// Runs DecodeNovatelStream on a file as the conversion does (raw file open for
// reading, temporary epoch file open) and reads the epochs back.
struct FileDecodeResult {
  std::vector<core::Obs_Data> epochs;
  int epochsDecoded = 0;
  bool ioOk = true;
};
inline FileDecodeResult DecodeFile(core::CStation& station, core::FileRun& run,
                                   const std::filesystem::path& input,
                                   const std::filesystem::path& scratch) {
  FileDecodeResult out;
  station.m_inputPath = input;
  station.m_rawFile.reset(core::OpenFile(input, "rb"));
  if (!station.m_rawFile || !station.m_epochFile.Open(scratch / "epochs.tmpObs").ok()) {
    out.ioOk = false;
    return out;
  }
  decoders::DecodeNovatelStream(station, run);
  out.epochsDecoded = station.m_epochsDecoded;
  out.ioOk = run.m_ioStatus.ok();
  station.m_epochFile.Rewind();
  core::Obs_Data record;
  while (station.m_epochFile.ReadNext(&record)) out.epochs.push_back(record);
  station.m_epochFile.CloseAndRemove();
  station.m_rawFile.reset();
  return out;
}
inline FileDecodeResult DecodeFile(core::CStation& station, const std::filesystem::path& input,
                                   const std::filesystem::path& scratch) {
  core::FileRun run;
  return DecodeFile(station, run, input, scratch);
}

}  // namespace morvex::testing
