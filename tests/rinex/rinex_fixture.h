// Decoded inputs for the RINEX writer tests: a conversion context with epochs
// in its temporary epoch file and one ephemeris per system, as the NovAtel
// decoder leaves them. Values are chosen to be exact in the printed digits so
// that expected files can be written from the formats by hand.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "core/records.h"
#include "core/settings.h"
#include "core/station.h"
#include "gnss/time.h"

namespace morvex::rinex::testing {

namespace fs = std::filesystem;

// A fresh folder per test, removed with the fixture.
inline fs::path FreshFolder(const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("morvex-rinex-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::set<std::string> FileNamesOf(const fs::path& dir) {
  std::set<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

inline core::GnssTime Gps(int y, int mo, int d, int h, int mi, double s) {
  return gnss::CalendarToTime({double(y), double(mo), double(d), double(h), double(mi), s});
}

// An epoch header of 2013-08-15 02:01:<second> GPS time.
inline core::Obs_Data EpochAt(int second) {
  core::Obs_Data d = core::EmptyObsData();
  const core::GnssTime t = Gps(2013, 8, 15, 2, 1, second);
  d.epoch.year = 2013;
  d.epoch.month = 8;
  d.epoch.day = 15;
  d.epoch.hour = 2;
  d.epoch.minute = 1;
  d.epoch.second = second;
  d.epoch.week = 1753;
  d.epoch.tow = 4 * 86400 + 7200 + 60 + second;
  d.epoch.time = t;
  return d;
}

struct Signal {
  double p = 0, l = 0;
  float d = 0;
  int snr = 0, lli = 0, code = 0;
};

inline void AddSatellite(core::Obs_Data& d, int sat, Signal f1, Signal f2 = {}) {
  core::Obs_Sat s{};
  s.sat = static_cast<std::uint8_t>(sat);
  const Signal both[2] = {f1, f2};
  for (int f = 0; f < 2; ++f) {
    s.code[f] = static_cast<std::uint8_t>(both[f].code);
    s.p[f] = both[f].p;
    s.l[f] = both[f].l;
    s.d[f] = both[f].d;
    s.snr[f] = static_cast<std::uint8_t>(both[f].snr);
    s.lli[f] = static_cast<std::uint8_t>(both[f].lli);
  }
  d.sat[d.n++] = s;
}

// GPS PRN 5, GLONASS slot 1 and BeiDou PRN 5 on both frequencies, as the
// NovAtel decoder stores them (GPS "1C" and "2D", the others "1C" and "2P");
// GPS L1 with its parity unknown (LLI 2).
inline core::Obs_Data MixedEpoch(int second) {
  core::Obs_Data d = EpochAt(second);
  AddSatellite(d, 5, {20000000.123, -105000000.5, -1234.5f, 45, 2, core::CODE_1C},
               {20000005.5, -81818181.25, -961.75f, 38, 0, core::CODE_2D});
  AddSatellite(d, core::SatelliteNumber(1, core::SYS_GLONASS),
               {19500000.25, -104200000.75, 500.25f, 42, 0, core::CODE_1C},
               {19500003.75, -81044444.5, 389.125f, 35, 0, core::CODE_2P});
  AddSatellite(d, core::SatelliteNumber(5, core::SYS_BEIDOU),
               {37000000.5, -192600000.25, 10.5f, 40, 0, core::CODE_1C},
               {37000002.25, -148900000.5, 8.25f, 39, 0, core::CODE_2P});
  return d;
}

// GPS PRN 5 with a pseudorange only.
inline core::Obs_Data SingleGpsEpoch(int second, double p) {
  core::Obs_Data d = EpochAt(second);
  AddSatellite(d, 5, {p, 0, 0, 0, 0, core::CODE_1C}, {0, 0, 0, 0, 0, core::CODE_2D});
  return d;
}

inline core::eph_t GpsEphemeris() {
  core::eph_t e;
  e.sat = 5;
  e.iode = 45;
  e.iodc = 45;
  e.ura_index = 0;
  e.week = 1753;
  e.l2_codes = 1;
  e.toc = e.toe = Gps(2013, 8, 15, 2, 0, 0);
  e.t_trans = Gps(2013, 8, 15, 1, 59, 42);
  e.af0 = -1.2345678901e-5;
  e.af1 = 5e-16;  // below 1e-15: written as 0
  e.crs = 12.5;
  e.delta_n = 4.5e-9;
  e.m0 = 1.25;
  e.cuc = 6.5e-7;
  e.e = 0.0125;
  e.cus = 7.5e-6;
  e.sqrt_a = 5153.625;
  e.a = e.sqrt_a * e.sqrt_a;
  e.toe_sow = 352800;
  e.toc_sow = 0;
  e.cic = -2e-15;  // kept
  e.omega0 = -2.5;
  e.cis = 1.5e-8;
  e.i0 = 0.96875;
  e.crc = 250.5;
  e.omega = 0.75;
  e.omega_dot = -8e-9;
  e.idot = 3e-10;
  e.tgd[0] = -1.1e-8;
  e.fit = 4.0;  // any non-zero fit flag is the extended fit: 6 hours for this IODC
  return e;
}

inline core::geph_t GlonassEphemeris() {
  core::geph_t g;
  g.sat = 33;  // slot 1
  g.freq_channel = 1;
  g.toe = Gps(2013, 8, 15, 0, 15, 16);  // 00:15:00 UTC
  g.tof = Gps(2013, 8, 15, 0, 14, 46);  // 00:14:30 UTC
  g.pos[0] = 12345678.9;
  g.pos[1] = -9876543.21;
  g.pos[2] = 20000000.0;
  g.vel[0] = 1234.5;
  g.vel[1] = -2345.25;
  g.vel[2] = 3000.0;
  g.acc[0] = 1e-6;
  g.acc[2] = -2.5e-6;
  g.tau_n = 1.25e-5;
  g.gamma_n = 1.8e-12;
  return g;
}

// Times in GPS time, as the context keeps them: toc 02:00:00 and sent at
// 01:59:30 on the BeiDou clock, 14 s behind.
inline core::eph_t BeidouEphemeris() {
  core::eph_t e;
  e.sat = 5;  // the BeiDou PRN
  e.iode = 1;
  e.iodc = 2;
  e.ura_index = 1;
  e.week = 1753;
  e.toc = e.toe = Gps(2013, 8, 15, 2, 0, 14);
  e.t_trans = Gps(2013, 8, 15, 1, 59, 44);
  e.af0 = 2.5e-4;
  e.af1 = -1e-11;
  e.crs = -100.25;
  e.delta_n = 3.5e-9;
  e.m0 = -0.5;
  e.cuc = -1.5e-6;
  e.e = 0.002;
  e.cus = 2.5e-6;
  e.sqrt_a = 6493.5;
  e.a = e.sqrt_a * e.sqrt_a;
  e.toe_sow = 352814;
  e.cic = 1e-8;
  e.omega0 = 1.5;
  e.cis = -1e-8;
  e.i0 = 0.95;
  e.crc = -50.125;
  e.omega = -1.75;
  e.omega_dot = -6.5e-9;
  e.idot = -2e-10;
  e.tgd[0] = 2e-9;
  e.tgd[1] = -3e-9;
  return e;
}

// A decoded NovAtel input "base0815.NOV" in `dir` with its temporary epoch
// file; the run date is fixed so that headers are reproducible.
class DecodedInput {
 public:
  explicit DecodedInput(const std::string& name) : m_dir(FreshFolder(name)) {
    core::SetDefaultSettings(m_settings);
    m_run.m_settings = &m_settings;
    m_station.m_inputPath = m_dir / "base0815.NOV";
    m_station.m_format = core::FORMAT_NOVATEL;
    m_station.m_markerName = "BASE";
    m_station.m_runDate = "20130815 020112 UTC";
    m_station.m_approxPos[0] = -2148744.3961;
    m_station.m_approxPos[1] = 4426641.2179;
    m_station.m_approxPos[2] = 4044655.8489;
    EXPECT_TRUE(m_station.m_epochFile.Open(m_dir / "base0815.tmpObs").ok());
  }
  ~DecodedInput() {
    m_station.m_epochFile.CloseAndRemove();
    std::error_code ignored;
    fs::remove_all(m_dir, ignored);
  }

  // As a decoder adds it: the settings' time window and decimation note it.
  void Add(const core::Obs_Data& record) {
    ASSERT_TRUE(core::AppendEpoch(m_station, m_run, record));
  }
  void AddAllEphemerides() {
    m_station.m_gpsEphList.push_back(GpsEphemeris());
    m_station.m_gpsEphNum = 1;
    m_station.m_gloEphList.push_back(GlonassEphemeris());
    m_station.m_gloEphNum = 1;
    m_station.m_bdsEphList.push_back(BeidouEphemeris());
    m_station.m_bdsEphNum = 1;
  }

  core::CStaPos& station() { return m_station; }
  core::FileRun& run() { return m_run; }
  core::ConversionSettings& settings() { return m_settings; }
  const fs::path& dir() const { return m_dir; }
  fs::path rinex() const { return m_dir / "Rinex"; }

 private:
  fs::path m_dir;
  core::ConversionSettings m_settings;
  core::CStaPos m_station;
  core::FileRun m_run;
};

}  // namespace morvex::rinex::testing
