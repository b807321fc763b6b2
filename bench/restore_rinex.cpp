// Writes the plain RINEX text of a file, whatever it is stored as (plain,
// gzip, Compact RINEX, gzip around Compact RINEX), to standard output, as
// `crx2rnx - < FILE` does for a compact file; bench/restore-day.sh times the
// two. Exit status 1 with the reason when the file cannot be read to its end.
#include <cstdio>
#include <vector>

#include "core/os_files.h"
#include "core/station.h"
#include "rinex/reader/text_source.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: restore_rinex FILE > FILE.rnx\n");
    return 2;
  }
  const morvex::core::UniqueFile file(morvex::core::OpenFile(argv[1], "rb"));
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  const auto text = morvex::rinex::OpenRinexText(file.get());
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const std::size_t got = text->Read(buffer.data(), buffer.size());
    if (got == 0) break;
    if (std::fwrite(buffer.data(), 1, got, stdout) != got) {
      std::perror("standard output");
      return 1;
    }
  }
  if (!text->status().ok()) {
    std::fprintf(stderr, "%s: %s\n", argv[1], text->status().message().c_str());
    return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
