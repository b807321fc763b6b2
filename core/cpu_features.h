// The processor features the fast paths choose by, in one place. Each fast
// path has a plain twin that gives the same bytes; the environment variable
// MORVEX_CPU_FEATURES switches features off so that tests (and a user who
// suspects a fast path) run the twins on a machine that has the features:
//   MORVEX_CPU_FEATURES=none          every plain twin
//   MORVEX_CPU_FEATURES=-clmul        the NovAtel CRC without carry-less multiply
//   MORVEX_CPU_FEATURES=-avx512       observation fields one by one
// It never switches on what the processor lacks. Read once, on first use;
// after that the answers do not change, so any thread may ask.
#pragma once

namespace morvex::core {

struct CpuFeatures {
  // Carry-less multiply (PCLMULQDQ): the NovAtel CRC folds 16 bytes at a
  // time; otherwise zlib's CRC-32 runs it.
  bool clmul = false;
  // AVX-512 F, DQ, BW, VL and VBMI: RINEX observation fields are formatted
  // several at once; otherwise one by one.
  bool avx512Fields = false;
};

// What this processor offers, less what MORVEX_CPU_FEATURES switches off.
const CpuFeatures& UsableCpuFeatures();

// The same for a given value of MORVEX_CPU_FEATURES (null: not set), for tests.
CpuFeatures CpuFeaturesWith(const char* setting);

}  // namespace morvex::core
