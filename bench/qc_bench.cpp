// The quality check's share of a conversion with --qc: an hour of 1 Hz epochs
// of 30 satellites (12 GPS, 8 GLONASS, 10 BeiDou on two bands) handed to the
// check as the conversion hands them. "Tracked" phases keep their lock, as a
// receiver's do; "LockStarts" flags every phase as a new lock (what a stream
// whose lock times stand still gives), so every epoch is a slip.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "conversion/qc.h"
#include "gnss/time.h"

namespace {

namespace core = morvex::core;
namespace gnss = morvex::gnss;
using morvex::conversion::QualityCheck;

constexpr int EPOCHS = 3600;
constexpr double C_M_S = 299792458.0;

struct Epochs {
  std::vector<core::Obs_Epoch> epochs;
  std::vector<core::ObsEntry> entries;
  std::size_t perEpoch = 0;
};

Epochs MakeEpochs(bool lock_starts) {
  struct Satellite {
    int sat;
    double f1;
    double f2;
    const char* code1;
    const char* code2;
  };
  std::vector<Satellite> satellites;
  for (int prn = 1; prn <= 12; ++prn) {
    satellites.push_back(
        {core::SatelliteNumber(prn, core::SYS_GPS), 1575.42e6, 1227.60e6, "1C", "2W"});
  }
  for (int slot = 1; slot <= 8; ++slot) {
    const int k = slot - 4;
    satellites.push_back({core::SatelliteNumber(slot, core::SYS_GLONASS), 1602e6 + k * 562500.0,
                          1246e6 + k * 437500.0, "1C", "2C"});
  }
  for (int prn = 1; prn <= 10; ++prn) {
    satellites.push_back(
        {core::SatelliteNumber(prn, core::SYS_BEIDOU), 1561.098e6, 1207.14e6, "2I", "7I"});
  }
  Epochs data;
  data.perEpoch = satellites.size();
  const core::GnssTime start = gnss::GpsWeekToTime(1753, 4 * 86400.0);
  for (int k = 0; k < EPOCHS; ++k) {
    core::Obs_Epoch epoch{};
    epoch.time = gnss::TimeAdd(start, k);
    data.epochs.push_back(epoch);
    for (std::size_t i = 0; i < satellites.size(); ++i) {
      const Satellite& s = satellites[i];
      const double range = 2.3e7 + 3.0e6 * std::sin(k / 7000.0 + static_cast<double>(i) * 0.7);
      const double iono = 4.0 + std::sin(k / 3000.0 + static_cast<double>(i));
      const double multipath = 0.3 * std::sin(k / 120.0 + static_cast<double>(i));
      core::ObsEntry e{};
      e.sat = static_cast<std::uint8_t>(s.sat);
      const double iono2 = iono * (s.f1 / s.f2) * (s.f1 / s.f2);
      e.p[0] = range + iono + multipath;
      e.p[1] = range + iono2;
      // Decoded phases carry the sign opposite to RINEX.
      e.l[0] = -(range - iono) * s.f1 / C_M_S;
      e.l[1] = -(range - iono2) * s.f2 / C_M_S;
      e.code[0] = static_cast<std::uint8_t>(core::FindObsCode(s.code1));
      e.code[1] = static_cast<std::uint8_t>(core::FindObsCode(s.code2));
      e.snr[0] = static_cast<std::uint8_t>(38 + i % 12);
      e.snr[1] = static_cast<std::uint8_t>(32 + i % 12);
      if (lock_starts) e.lli[0] = e.lli[1] = 1;
      data.entries.push_back(e);
    }
  }
  return data;
}

void RunCheck(benchmark::State& state, bool lock_starts) {
  const Epochs data = MakeEpochs(lock_starts);
  morvex::conversion::QcInputs inputs;
  inputs.fileName = "bench";
  // The GLONASS channels, as a receiver's range logs give them.
  for (int slot = 1; slot <= 8; ++slot)
    inputs.glonassChannel[static_cast<std::size_t>(slot - 1)] = slot - 4;
  for (auto _ : state) {
    QualityCheck check(inputs);
    const std::span<const core::ObsEntry> entries(data.entries);
    for (std::size_t k = 0; k < data.epochs.size(); ++k) {
      check.Observe(data.epochs[k], entries.subspan(k * data.perEpoch, data.perEpoch));
    }
    benchmark::DoNotOptimize(check.Finish());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(data.entries.size()));
}

void BM_QualityCheckTracked(benchmark::State& state) { RunCheck(state, false); }
void BM_QualityCheckLockStarts(benchmark::State& state) { RunCheck(state, true); }

}  // namespace

BENCHMARK(BM_QualityCheckTracked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QualityCheckLockStarts)->Unit(benchmark::kMillisecond);
