// The temporary epoch file sits on the hot path of every conversion: each
// decoded epoch is appended once and read back by the positioning pass and the
// observation writer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "core/epoch_file.h"

namespace {

using morvex::core::EpochFile;
using morvex::core::Obs_Data;

// The process id in the name keeps benchmark processes that run at the same time from sharing a
// file; both benchmarks open this path.
std::filesystem::path BenchPath() {
  return std::filesystem::temp_directory_path() /
         ("morvex-bench-" + std::to_string(::getpid()) + ".tmpObs");
}

// Thirty satellites, each with one pseudorange and one phase that differ by index: for i = 2,
// satellite 3 gets p = 2.1e7 + 2 and l = -1.1e8 - 2.
Obs_Data SampleEpoch() {
  Obs_Data d = morvex::core::EmptyObsData();
  d.n = 30;
  for (int i = 0; i < d.n; ++i) {
    d.sat[i].sat = static_cast<std::uint8_t>(i + 1);
    d.sat[i].p[0] = 2.1e7 + i;
    d.sat[i].l[0] = -1.1e8 - i;
  }
  return d;
}

void BM_EpochFileAppend(benchmark::State& state) {
  const Obs_Data epoch = SampleEpoch();
  for (auto _ : state) {
    // A new file each iteration, so the opening cost is timed together with the appends.
    EpochFile file;
    if (!file.Open(BenchPath()).ok()) {
      state.SkipWithError("cannot create the temporary file");
      return;
    }
    for (int i = 0; i < state.range(0); ++i) benchmark::DoNotOptimize(file.Append(epoch).ok());
    file.Rewind();  // forces the buffered records out
  }
  // The rate counts in-memory record size: with Arg 3600, each iteration counts 3600 ×
  // sizeof(Obs_Data) bytes.
  state.SetBytesProcessed(state.iterations() * state.range(0) *
                          static_cast<std::int64_t>(sizeof(Obs_Data)));
}
BENCHMARK(BM_EpochFileAppend)->Arg(3600)->Unit(benchmark::kMillisecond);

void BM_EpochFileReadBack(benchmark::State& state) {
  EpochFile file;
  if (!file.Open(BenchPath()).ok()) {
    state.SkipWithError("cannot create the temporary file");
    return;
  }
  const Obs_Data epoch = SampleEpoch();
  // The records are written once, before timing, so only reading is measured.
  for (int i = 0; i < state.range(0); ++i) file.Append(epoch);
  Obs_Data back;
  for (auto _ : state) {
    // Reading restarts at the first record, so every pass reads all of them until ReadNext returns
    // false.
    file.Rewind();
    while (file.ReadNext(&back)) benchmark::DoNotOptimize(back.n);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) *
                          static_cast<std::int64_t>(sizeof(Obs_Data)));
}
BENCHMARK(BM_EpochFileReadBack)->Arg(3600)->Unit(benchmark::kMillisecond);

}  // namespace
