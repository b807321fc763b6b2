// Writes a NovAtel RANGECMP recording of a whole day at 1 Hz for the
// conversion benchmark (bench/convert-day.sh): 12 GPS, 8 GLONASS and 10
// BeiDou satellites, each on two frequencies, with their ephemerides.
//
//   make_day_stream OUTPUT.NOV [HOURS]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "core/records.h"
#include "gnss/time.h"
#include "tests/support/novatel_stream_builder.h"

namespace {

using morvex::testing::NovatelObservation;
using morvex::testing::NovatelStreamBuilder;
namespace core = morvex::core;
namespace gnss = morvex::gnss;

constexpr int WEEK = 1753;
constexpr double START_TOW = 4 * 86400.0;  // 2013-08-15 00:00:00 GPS
constexpr int GPS_SATELLITES = 12;
constexpr int GLONASS_SATELLITES = 8;
constexpr int BEIDOU_SATELLITES = 10;
constexpr double GPS_L1_M = 0.19029367279836487;
constexpr double GPS_L2_M = 0.24421021342456825;
constexpr double BDS_B1_M = 0.19203948631027648;
constexpr double BDS_B2_M = 0.2483493695843067;
constexpr double C_M_S = 299792458.0;
// RANGECMP's lock time field counts 1/32 s in 21 bits.
constexpr double MAX_LOCK_TIME_S = 2097151.0 / 32.0;

double Range(int index, double t) {
  // Slowly varying ranges of 20 000 to 26 000 km.
  return 2.3e7 + 3.0e6 * std::sin(t / 7000.0 + index * 0.7);
}

double RangeRate(int index, double t) {
  return 3.0e6 / 7000.0 * std::cos(t / 7000.0 + index * 0.7);
}

void AddEphemerides(NovatelStreamBuilder& b, double tow) {
  const core::GnssTime now = gnss::GpsWeekToTime(WEEK, tow);
  for (int prn = 1; prn <= GPS_SATELLITES; ++prn) {
    core::eph_t eph;
    eph.iode = static_cast<int>(tow / 7200.0) % 256;
    eph.iodc = eph.iode;
    eph.week = WEEK;
    eph.toe_sow = tow + 3600.0;
    eph.toc = gnss::GpsWeekToTime(WEEK, eph.toe_sow);
    eph.t_trans = now;
    eph.sqrt_a = 5153.7;
    eph.a = eph.sqrt_a * eph.sqrt_a;
    eph.e = 0.01;
    eph.i0 = 0.96;
    eph.omega0 = 0.5 * prn;
    eph.m0 = 0.4 * prn;
    eph.af0 = 1e-5 * prn;
    b.AddGpsEphem(prn, eph);
  }
  for (int slot = 1; slot <= GLONASS_SATELLITES; ++slot) {
    core::geph_t g;
    g.sat = 32 + slot;
    g.freq_channel = slot - 4;
    g.toe = gnss::TimeAdd(now, 900.0);
    g.tof = now;
    g.pos[0] = 1.2e7 + 1e5 * slot;
    g.pos[1] = -1.0e7;
    g.pos[2] = 2.0e7;
    g.vel[0] = 1000.0;
    g.vel[1] = -2000.0;
    g.vel[2] = 300.0;
    b.AddGloEphemeris(g);
  }
  for (int prn = 1; prn <= BEIDOU_SATELLITES; ++prn) {
    core::eph_t eph;
    eph.iode = static_cast<int>(tow / 3600.0) % 24;
    eph.iodc = eph.iode;
    eph.week = WEEK;  // the BeiDou week + 1356
    eph.toe_sow = tow + 3600.0;
    eph.toc_sow = eph.toe_sow;
    eph.toc = gnss::GpsWeekToTime(WEEK, eph.toe_sow);
    eph.t_trans = now;
    eph.sqrt_a = 6493.5;
    eph.a = eph.sqrt_a * eph.sqrt_a;
    eph.e = 0.002;
    eph.i0 = 0.95;
    b.AddBdsEphemeris(prn, eph);
  }
}

std::vector<NovatelObservation> EpochObservations(double t) {
  std::vector<NovatelObservation> obs;
  int index = 0;
  auto add = [&](int system, int prn, int signal, double wavelength_m, int channel) {
    NovatelObservation o;
    o.system = system;
    o.prn = prn;
    o.signal = signal;
    o.psr_m = Range(index, t);
    o.adr_cycles = -o.psr_m / wavelength_m;
    o.doppler_hz = static_cast<float>(-RangeRate(index, t) / wavelength_m);
    o.cn0_dbhz = static_cast<float>(38 + index % 12);
    // Every signal is tracked from the start of the day without a slip, as
    // a receiver keeps its lock: the lock time grows until the field holds
    // no more.
    o.lock_time_s = static_cast<float>(std::min(t + 100.0, MAX_LOCK_TIME_S));
    o.glonass_channel = channel;
    obs.push_back(o);
  };
  for (int prn = 1; prn <= GPS_SATELLITES; ++prn, ++index) {
    add(core::SYS_GPS, prn, 0, GPS_L1_M, 0);
    add(core::SYS_GPS, prn, 9, GPS_L2_M, 0);
  }
  for (int slot = 1; slot <= GLONASS_SATELLITES; ++slot, ++index) {
    const int k = slot - 4;
    add(core::SYS_GLONASS, slot, 0, C_M_S / (1.602e9 + k * 562500.0), k);
    add(core::SYS_GLONASS, slot, 5, C_M_S / (1.246e9 + k * 437500.0), k);
  }
  for (int prn = 1; prn <= BEIDOU_SATELLITES; ++prn, ++index) {
    add(core::SYS_BEIDOU, prn, 0, BDS_B1_M, 0);
    add(core::SYS_BEIDOU, prn, 1, BDS_B2_M, 0);
  }
  return obs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.NOV [HOURS]\n", argv[0]);
    return 2;
  }
  const int hours = argc > 2 ? std::atoi(argv[2]) : 24;
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  // One hour at a time, so memory stays small however long the day is.
  for (int hour = 0; hour < hours; ++hour) {
    NovatelStreamBuilder b;
    const double hour_tow = START_TOW + hour * 3600.0;
    b.At(WEEK, hour_tow);
    if (hour % 2 == 0) AddEphemerides(b, hour_tow);
    for (int s = 0; s < 3600; ++s) {
      const double tow = hour_tow + s;
      b.At(WEEK, tow).AddRangeCmp(EpochObservations(tow - START_TOW));
    }
    out.write(reinterpret_cast<const char*>(b.Bytes().data()),
              static_cast<std::streamsize>(b.Bytes().size()));
  }
  return out.good() ? 0 : 1;
}
