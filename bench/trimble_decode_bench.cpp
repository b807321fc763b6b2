// Decoding speed of the Trimble decoder core on a stream held in memory (no
// temporary file): multi-system records (type 6) of 30 satellites on two
// signals, and GPS records (type 0) of 12 satellites on L1/L2, split into
// pages, with an ephemeris packet now and then.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/station.h"
#include "decoders/trimble_decoder.h"
#include "gnss/time.h"
#include "tests/support/trimble_stream_builder.h"

namespace {

using morvex::testing::TrimbleGpsSatellite;
using morvex::testing::TrimbleMeasurement;
using morvex::testing::TrimbleSatellite;
using morvex::testing::TrimbleStreamBuilder;

constexpr int WEEK = 2300;
constexpr int EPOCHS = 2000;

morvex::core::eph_t Ephemeris(int iode, double tow) {
  morvex::core::eph_t e;
  e.iode = iode;
  e.toe = morvex::gnss::GpsWeekToTime(WEEK, tow);
  e.toc = e.toe;
  e.t_trans = e.toe;
  e.sqrt_a = 5153.6;
  return e;
}

std::vector<std::uint8_t> BuildStream(bool multi_system) {
  TrimbleStreamBuilder b;
  b.AddGpsEphemeris(1, Ephemeris(1, 100));
  std::vector<TrimbleSatellite> multi;
  std::vector<TrimbleGpsSatellite> gps;
  for (int k = 0; k < EPOCHS; ++k) {
    const auto reply = static_cast<std::uint8_t>(k);
    if (multi_system) {
      multi.clear();
      for (int i = 0; i < 30; ++i) {
        TrimbleMeasurement p;
        p.psr_m = 2.0e7 + 1.0e5 * i + 800.0 * k;
        p.phase_cycles = -p.psr_m / 0.19029367279836487;
        p.has_doppler = true;
        p.doppler_hz = 1000.0 + i;
        TrimbleMeasurement s = p;
        s.primary = false;
        s.signal = 1;
        s.code_id = 1;
        s.psr_m += 3.5;
        multi.push_back({1 + i % 32, i < 20 ? 0 : 7, {p, s}});
      }
      b.AddMultiSystemRecord(WEEK, 100.0 + k, multi, reply);
    } else {
      gps.clear();
      for (int i = 0; i < 12; ++i) {
        TrimbleGpsSatellite s;
        s.prn = 1 + i;
        s.l1_psr_m = 2.0e7 + 1.0e5 * i + 800.0 * k;
        s.l1_phase_cycles = -s.l1_psr_m / 0.19029367279836487;
        s.l2_phase_cycles = -s.l1_psr_m / 0.24421021342456825;
        s.l2_range_m = 3.25f;
        gps.push_back(s);
      }
      b.AddGpsRecord(100.0 + k, gps, reply);
    }
    if (k % 100 == 0) b.AddGpsEphemeris(1 + (k / 100) % 32, Ephemeris(k / 100, 100.0 + k));
  }
  return b.Bytes();
}

// state.range(0): 1 verifies the packets' checksums (every file whose
// checksums agree), 0 takes them as they stand (a file of another rule).
void Decode(benchmark::State& state, bool multi_system) {
  const std::vector<std::uint8_t> stream = BuildStream(multi_system);
  const auto checksums = state.range(0) != 0 ? morvex::decoders::TrimbleChecksums::kVerify
                                             : morvex::decoders::TrimbleChecksums::kIgnore;
  long satellites = 0, epochs = 0;
  for (auto _ : state) {
    morvex::core::CStation station;
    morvex::core::FileRun run;
    morvex::decoders::TrimbleDecoder decoder(
        station, run,
        [&](const morvex::core::Obs_Data& r) {
          satellites += r.n;
          ++epochs;
          return true;
        },
        checksums);
    benchmark::DoNotOptimize(decoder.Decode(stream, true));
  }
  benchmark::DoNotOptimize(satellites);
  // Epochs per pass over the stream: shows that every record decodes.
  state.counters["epochs"] = static_cast<double>(epochs) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(stream.size()));
}

void BM_TrimbleDecodeMultiSystem(benchmark::State& state) { Decode(state, true); }
void BM_TrimbleDecodeGps(benchmark::State& state) { Decode(state, false); }

BENCHMARK(BM_TrimbleDecodeMultiSystem)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrimbleDecodeGps)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
