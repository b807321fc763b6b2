// Speed of the observation field "%14.3f", the number printed most: time per
// value over a mix like that of real epochs (pseudoranges of 2e7 m, phases of
// 1e8 cycles, Doppler of a few kHz with signs, signal strengths), each value
// different so that no branch or cache learns one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "rinex/number_format.h"
#include "rinex/observation_fields.h"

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

// The same values as satellite lines of 16 fields, one run per line, eight
// at a time (argument 1, where the processor can) or one at a time.
void BM_ObservationFields(benchmark::State& state) {
  const bool wide = state.range(0) != 0;
  if (wide && !morvex::rinex::WideObservationFieldsAvailable()) {
    state.SkipWithError("no AVX-512 on this processor");
    return;
  }
  const std::vector<double> values = ObservationValues();
  using morvex::rinex::FieldSources;
  std::vector<FieldSources> lines(values.size() / FieldSources::COUNT);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (int j = 0; j < FieldSources::COUNT; ++j) {
      lines[i].value[j] = values[i * FieldSources::COUNT + static_cast<std::size_t>(j)];
      lines[i].after[j] = 0x2020;
    }
  }
  std::uint8_t pick[FieldSources::COUNT];
  for (int j = 0; j < FieldSources::COUNT; ++j) pick[j] = static_cast<std::uint8_t>(j);
  std::vector<char> text(lines.size() * FieldSources::COUNT * 16 +
                         morvex::rinex::OBSERVATION_FIELDS_SPILL);
  for (auto _ : state) {
    char* out = text.data();
    for (const FieldSources& line : lines) {
      out = morvex::rinex::PutObservationFields(out, line, pick, FieldSources::COUNT, wide);
    }
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  state.counters["per_value"] = benchmark::Counter(
      static_cast<double>(values.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ObservationFields)->Arg(0)->Arg(1);

}  // namespace
