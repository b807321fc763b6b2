// libFuzzer target of the RINEX reader: any bytes read as one RINEX file
// (observation or navigation, as its header says) into a fresh context, twice
// as an observation file and its companion are. Seeds are observation files.
// Run with `scripts/fuzz rinex_obs [MINUTES]`.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/station.h"
#include "fuzz/rinex_fuzz.h"
#include "rinex/reader/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, file);
  morvex::core::CStaPos station;
  morvex::core::FileRun run;
  // Twice into one context, as an observation file and its companion are.
  for (int pass = 0; pass < 2; ++pass) {
    std::rewind(file);
    morvex::rinex::ReadRinexFile(station, run, file);
  }
  std::fclose(file);
  morvex::fuzz::CheckReadEpochs(station);
  return 0;
}
