// Speed of the observation field "%14.3f", the number printed most: time per
// value over a mix like that of real epochs (pseudoranges of 2e7 m, phases of
// 1e8 cycles, Doppler of a few kHz with signs, signal strengths), each value
// different so that no branch or cache learns one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "rinex/number_format.h"

namespace {

std::vector<double> ObservationValues() {
  std::vector<double> values;
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  auto uniform = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<double>(state >> 11) * 0x1.0p-53;
  };
  for (int i = 0; i < 4096; ++i) {
    values.push_back(2.0e7 + 6.0e6 * uniform());               // pseudorange, m
    values.push_back(1.0e8 + 3.0e7 * uniform());               // phase, cycles
    values.push_back(-5000.0 + 10000.0 * uniform());           // Doppler, Hz
    values.push_back(static_cast<double>(30 + (i * 7) % 25));  // signal strength
  }
  return values;
}

void BM_ObservationValue(benchmark::State& state) {
  const std::vector<double> values = ObservationValues();
  std::vector<char> text(values.size() * 14);
  for (auto _ : state) {
    char* out = text.data();
    for (double value : values) out = morvex::rinex::PutObservationValue(out, value);
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  // Seconds per value (shown as ns).
  state.counters["per_value"] = benchmark::Counter(
      static_cast<double>(values.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ObservationValue);

}  // namespace
