// Decoding speed of the Hemisphere decoder core on a stream held in memory (no
// temporary file): message 96 epochs of twelve GPS channels, with a message
// 95 ephemeris now and then.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/station.h"
#include "decoders/hemisphere_decoder.h"
#include "gnss/time.h"
#include "tests/support/hemisphere_stream_builder.h"

namespace {

using morvex::testing::HemisphereChannel;
using morvex::testing::HemisphereStreamBuilder;

constexpr int WEEK = 2300;
constexpr int EPOCHS = 5000;

std::vector<std::uint8_t> BuildStream() {
  HemisphereStreamBuilder b;
  std::vector<HemisphereChannel> channels(12);
  for (int k = 0; k < EPOCHS; ++k) {
    for (int i = 0; i < 12; ++i) {
      channels[i].prn = 1 + i;
      channels[i].snr_count = 150;
      channels[i].psr_m = 2.0e7 + 1.0e5 * i + 800.0 * k;
      channels[i].phase_m = channels[i].psr_m + 0.25;
      channels[i].doppler_count = -3000 + 100 * i;
    }
    b.AddObservations(WEEK, 100.0 + k, channels);
    if (k % 100 == 0) {
      morvex::core::eph_t e;
      e.iode = k / 100 % 256;
      e.iodc = e.iode;
      e.t_trans = morvex::gnss::GpsWeekToTime(WEEK, 100.0 + k);
      e.toc = e.t_trans;
      e.toe_sow = 100.0 + k;
      e.sqrt_a = 5153.6;
      b.AddEphemeris(1 + (k / 100) % 32, e);
    }
  }
  return b.Bytes();
}

void BM_HemisphereDecode(benchmark::State& state) {
  const std::vector<std::uint8_t> stream = BuildStream();
  long satellites = 0, epochs = 0;
  for (auto _ : state) {
    morvex::core::CStation station;
    morvex::core::FileRun run;
    morvex::decoders::HemisphereDecoder decoder(station, run, [&](const morvex::core::Obs_Data& r) {
      satellites += r.n;
      ++epochs;
      return true;
    });
    benchmark::DoNotOptimize(decoder.Decode(stream, true));
  }
  benchmark::DoNotOptimize(satellites);
  // Epochs per pass over the stream: shows that every record decodes.
  state.counters["epochs"] = static_cast<double>(epochs) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(stream.size()));
}

BENCHMARK(BM_HemisphereDecode)->Unit(benchmark::kMillisecond);

}  // namespace
