#include <benchmark/benchmark.h>

#include "rinex/number_format.h"

namespace {

void BM_FixedField(benchmark::State& state) {
  char text[morvex::rinex::FIELD_MAX_CHARS];
  double value = 21345678.123;
  for (auto _ : state) {
    benchmark::DoNotOptimize(morvex::rinex::PutFixed(text, value, 14, 3));
    value += 0.001;
  }
}
BENCHMARK(BM_FixedField);

}  // namespace
