// Decoding speed of the NovAtel decoder core on a stream held in memory (no
// temporary file): RANGECMP and RANGE epochs of 30 GPS satellites on L1 C/A
// and L2 P(Y), with an ephemeris log now and then. The lock times stand still,
// so every compressed phase starts a lock; the "Tracked" case lets them grow
// as a receiver does, so phases continue their locks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/station.h"
#include "decoders/novatel_decoder.h"
#include "tests/support/novatel_stream_builder.h"

namespace {

using morvex::testing::NovatelObservation;
using morvex::testing::NovatelStreamBuilder;

constexpr int SATELLITES = 30;
constexpr int EPOCHS = 2000;

std::vector<std::uint8_t> BuildStream(bool compressed, bool tracked = false) {
  NovatelStreamBuilder b;
  std::vector<NovatelObservation> obs;
  for (int k = 0; k < EPOCHS; ++k) {
    obs.clear();
    for (int prn = 1; prn <= SATELLITES; ++prn) {
      for (int signal : {0, 9}) {
        NovatelObservation o;
        o.prn = prn <= 32 ? prn : 1;
        o.signal = signal;
        o.psr_m = 2.0e7 + 1.0e5 * prn + 800.0 * k + (signal == 9 ? 3.2 : 0.0);
        const double lambda = signal == 0 ? 0.19029367279836487 : 0.24421021342456825;
        o.adr_cycles = -o.psr_m / lambda + 17.5;
        o.doppler_hz = static_cast<float>(-800.0 + 37.0 * prn);
        o.cn0_dbhz = static_cast<float>(38 + prn % 12);
        if (tracked) o.lock_time_s = static_cast<float>(100 + k);
        obs.push_back(o);
      }
    }
    b.At(2300, 100.0 + k);
    if (compressed) {
      b.AddRangeCmp(obs);
    } else {
      b.AddRange(obs);
    }
    if (k % 100 == 0) {
      morvex::core::eph_t eph;
      eph.iode = k / 100;
      eph.week = 2300;
      eph.a = 2.656e7;
      b.AddGpsEphem(1 + (k / 100) % 32, eph);
    }
  }
  return b.Bytes();
}

void Decode(benchmark::State& state, bool compressed, bool tracked = false) {
  const std::vector<std::uint8_t> stream = BuildStream(compressed, tracked);
  long epochs = 0;
  for (auto _ : state) {
    morvex::core::CStation station;
    morvex::core::FileRun run;
    morvex::decoders::NovatelDecoder decoder(station, run,
                                             [&epochs](const morvex::core::Obs_Data& r) {
                                               epochs += r.n;
                                               return true;
                                             });
    benchmark::DoNotOptimize(decoder.Decode(stream, true));
  }
  benchmark::DoNotOptimize(epochs);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(stream.size()));
}

void BM_NovatelDecodeRangeCmp(benchmark::State& state) { Decode(state, true); }
void BM_NovatelDecodeRange(benchmark::State& state) { Decode(state, false); }
void BM_NovatelDecodeRangeCmpTracked(benchmark::State& state) { Decode(state, true, true); }

BENCHMARK(BM_NovatelDecodeRangeCmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NovatelDecodeRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NovatelDecodeRangeCmpTracked)->Unit(benchmark::kMillisecond);

}  // namespace
