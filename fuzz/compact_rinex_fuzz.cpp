// libFuzzer target of the compressed-text readers: any bytes opened as a
// RINEX file's text (plain, gzip, Compact RINEX, gzip around Compact RINEX)
// and read to the end, then read by the RINEX readers into a fresh context.
// Seeds are compact files of both versions, one gzipped. Run with
// `scripts/fuzz compact_rinex [MINUTES]`.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/station.h"
#include "fuzz/rinex_fuzz.h"
#include "rinex/reader/reader.h"
#include "rinex/reader/text_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, file);
  std::rewind(file);
  {
    const auto text = morvex::rinex::OpenRinexText(file);
    std::vector<char> buffer(65536);
    std::size_t total = 0;
    for (;;) {
      const std::size_t got = text->Read(buffer.data(), buffer.size());
      if (got > buffer.size()) std::abort();
      if (got == 0) break;
      total += got;
    }
    // An error always comes with its reason.
    if (!text->status().ok() && text->status().message().empty()) std::abort();
    // Nothing more once the text has ended.
    if (text->Read(buffer.data(), buffer.size()) != 0) std::abort();
  }
  std::rewind(file);
  morvex::core::CStaPos station;
  morvex::core::FileRun run;
  morvex::rinex::ReadRinexFile(station, run, file);
  std::fclose(file);
  morvex::fuzz::CheckReadEpochs(station);
  return 0;
}
