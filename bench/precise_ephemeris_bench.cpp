// Precise positions of one epoch's satellites: 20 real GPS orbits (ESBC
// broadcast ephemerides sampled every 900 s) with antenna offsets, so that each
// position needs the Sun's direction and the Earth's rotation. Their
// transmission times are 1 ms apart, as ranges of 20000 to 26000 km spread
// them; with the caller's rotation cache (argument 1) the rotation is reused
// within 10 ms, without it (argument 0) it is computed for every satellite.
#include <benchmark/benchmark.h>

#include <vector>

#include "gnss/ephemeris.h"
#include "tests/gnss/esbc_broadcast.h"

namespace {

using namespace morvex;

void BM_PrecisePositionEpoch(benchmark::State& state) {
  const gnss::CEphemeris ephemeris;
  gnss::NavSet nav;
  const gnss::GnssTime start = gnss::GpsWeekToTime(testdata::ESBC_GPS_WEEK, 345600.0 - 3 * 3600.0);
  nav.peph.resize(25);
  std::vector<int> satellites;
  for (const auto& record : testdata::ESBC_GPS_RECORDS) {
    const core::eph_t eph = testdata::EsbcEphemeris(record);
    satellites.push_back(eph.sat);
    nav.satellite_antenna[eph.sat - 1].offset[0][0] = 0.279;
    nav.satellite_antenna[eph.sat - 1].offset[0][2] = 1.023;
    for (int j = 0; j < 25; ++j) {
      core::peph_t& r = nav.peph[static_cast<std::size_t>(j)];
      r.time = gnss::TimeAdd(start, 900.0 * j);
      double pos[3], bias = 0.0, var = 0.0;
      ephemeris.KeplerPosition(r.time, eph, pos, &bias, &var);
      for (int i = 0; i < 3; ++i) r.pos[eph.sat - 1][i] = pos[i];
      r.pos[eph.sat - 1][3] = bias;
    }
  }
  const gnss::GnssTime epoch = gnss::TimeAdd(start, 12 * 900.0 + 123.0);
  const bool cached = state.range(0) != 0;
  for (auto _ : state) {
    gnss::EarthRotationCache cache;
    for (std::size_t k = 0; k < satellites.size(); ++k) {
      const gnss::GnssTime t = gnss::TimeAdd(epoch, -0.067 - 0.001 * static_cast<double>(k));
      double rs[6], dts[2], var = 0.0;
      benchmark::DoNotOptimize(ephemeris.PrecisePosition(t, satellites[k], nav, rs, dts, &var,
                                                         cached ? &cache : nullptr));
    }
  }
  state.counters["satellites"] = static_cast<double>(satellites.size());
}
BENCHMARK(BM_PrecisePositionEpoch)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
