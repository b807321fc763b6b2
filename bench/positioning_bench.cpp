// The positioning pass runs on up to 500 epochs of every file that has no
// position of its own; it must stay a small part of a conversion. Both
// benchmarks work on the real ESBC recording (2020-06-25, 46 satellites per
// epoch) read by the RINEX reader with its mixed navigation file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "conversion/approx_position.h"
#include "core/station.h"
#include "gnss/spp.h"
#include "rinex/reader/reader.h"

namespace {

namespace fs = std::filesystem;
using namespace morvex;

const fs::path ESBC_OBS = fs::path(MORVEX_TEST_DATA) / "ESBC00DNK_R_20201770000_02H_30S_MO.rnx";

bool ReadEsbc(core::CStaPos& station, core::ConversionSettings& settings) {
  core::FileRun run;
  run.m_settings = &settings;
  rinex::ReadRinexInput(ESBC_OBS, station, run);
  return run.m_ioStatus.ok() && station.m_obsList.size() >= 200;
}

// One epoch positioned with every observation of every system that has
// ephemerides (GPS, Galileo, GLONASS: about 30 satellites used), or with the
// GPS and BeiDou observations the conversion selects (about 11 usable).
void BM_PointPositionEsbcEpoch(benchmark::State& state) {
  core::CStaPos station;
  core::ConversionSettings settings;
  if (!ReadEsbc(station, settings)) {
    state.SkipWithError("cannot read the ESBC files");
    return;
  }
  gnss::NavSet nav;
  conversion::BuildNavSet(station, &nav);
  const core::Obs_Data& epoch = station.m_obsList[120];
  core::satobs_t all[core::MAX_EPOCH_SATELLITES], used[core::MAX_EPOCH_SATELLITES];
  core::ToSatObs(epoch, all);
  const int systems = state.range(0) != 0 ? -1 : core::SYS_GPS | core::SYS_BEIDOU;
  int n = 0;
  for (int i = 0; i < epoch.n && i < core::MAX_EPOCH_SATELLITES; ++i) {
    if ((core::SatelliteSystem(all[i].sat) & systems) != 0) used[n++] = all[i];
  }
  const gnss::CSPP spp;
  const gnss::PositioningOptions options;
  core::sol_t sol{};
  gnss::Dop dop;
  int satellites = 0;
  for (auto _ : state) {
    sol = core::sol_t{};
    benchmark::DoNotOptimize(spp.PointPosition(nav, nullptr, n, used, options, &sol, &dop));
    satellites = sol.n_sat;
  }
  state.counters["observations"] = n;
  state.counters["satellites_used"] = satellites;
}
BENCHMARK(BM_PointPositionEsbcEpoch)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The whole pass over 500 epochs: the 240 ESBC epochs, then the first 260 again.
void BM_ComputeApproxPosition500(benchmark::State& state) {
  core::CStaPos station;
  core::ConversionSettings settings;
  if (!ReadEsbc(station, settings)) {
    state.SkipWithError("cannot read the ESBC files");
    return;
  }
  const fs::path path =
      fs::temp_directory_path() / ("morvex-bench-approx-" + std::to_string(::getpid()) + ".tmpObs");
  if (!station.m_epochFile.Open(path).ok()) {
    state.SkipWithError("cannot create the temporary file");
    return;
  }
  station.m_epochsDecoded = 0;
  core::FileRun run;
  const int count = static_cast<int>(station.m_obsList.size());
  for (int e = 0; e < conversion::APPROX_POSITION_MAX_EPOCHS; ++e) {
    core::AppendEpoch(station, run, station.m_obsList[static_cast<std::size_t>(e % count)]);
  }
  for (auto _ : state) {
    station.m_approxPos[0] = station.m_approxPos[1] = station.m_approxPos[2] = 0.0;
    station.m_solList.clear();
    station.m_solCount = 0;
    benchmark::DoNotOptimize(conversion::ComputeApproxPosition(station, run));
  }
  state.counters["solutions"] = station.m_solCount;
  station.m_epochFile.CloseAndRemove();
}
BENCHMARK(BM_ComputeApproxPosition500)->Unit(benchmark::kMillisecond);

}  // namespace
