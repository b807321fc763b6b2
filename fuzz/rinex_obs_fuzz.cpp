// libFuzzer entry point for the RINEX reader: any bytes read as one RINEX file
// (observation or navigation, as its header says) into a fresh context.
// Not part of the default build. Build and run, for example:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     fuzz/rinex_reader_fuzz.cpp $(find core decoders rinex gnss -name '*.cpp') \
//     -o rinex_reader_fuzz
//   ./rinex_reader_fuzz -max_len=20000 corpus/   (corpus: pieces of tests/data)
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/station.h"
#include "rinex/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, file);
  morvex::core::CStaPos station;
  // Twice into one context, as an observation file and its companion are.
  for (int pass = 0; pass < 2; ++pass) {
    std::rewind(file);
    morvex::rinex::ReadRinexFile(station, file);
  }
  std::fclose(file);
  return 0;
}
