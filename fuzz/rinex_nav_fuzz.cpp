// libFuzzer target of the RINEX navigation records: the first byte chooses the
// kind of file (RINEX 2 GPS, RINEX 2 GLONASS, RINEX 3 mixed), the rest is read
// as its body. Whatever is stored must be counted and finite, with satellites
// of the systems kept. Run with `scripts/fuzz rinex_nav [MINUTES]`.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/station.h"
#include "rinex/reader/nav_reader.h"
#include "rinex/reader/reader_common.h"

namespace {

void CheckFinite(double v) {
  if (!std::isfinite(v)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return 0;
  std::fwrite(data + 1, 1, size - 1, file);
  std::rewind(file);
  int version = 2;
  int system = morvex::core::SYS_GPS;
  switch (data[0] % 3) {
    case 1:
      system = morvex::core::SYS_GLONASS;
      break;
    case 2:
      version = 3;
      system = morvex::core::SYS_NONE;
      break;
    default:
      break;
  }
  morvex::core::CStaPos station;
  morvex::core::FileRun run;
  {
    morvex::rinex::LineReader reader(file);
    morvex::rinex::ReadNavRecords(station, run, reader, version, system);
  }
  std::fclose(file);
  if (station.m_gpsEphNum != static_cast<int>(station.m_gpsEphList.size()) ||
      station.m_gloEphNum != static_cast<int>(station.m_gloEphList.size())) {
    std::abort();
  }
  for (const morvex::core::eph_t& e : station.m_gpsEphList) {
    const int s = morvex::core::SatelliteSystem(e.sat);
    if (s != morvex::core::SYS_GPS && s != morvex::core::SYS_GALILEO &&
        s != morvex::core::SYS_QZSS) {
      std::abort();
    }
    for (double v : {e.af0,   e.af1, e.af2,     e.sqrt_a,    e.a,      e.e,      e.i0,  e.omega0,
                     e.omega, e.m0,  e.delta_n, e.omega_dot, e.idot,   e.crc,    e.crs, e.cuc,
                     e.cus,   e.cic, e.cis,     e.toe_sow,   e.tgd[0], e.tgd[1], e.fit}) {
      CheckFinite(v);
    }
  }
  for (const morvex::core::geph_t& g : station.m_gloEphList) {
    if (morvex::core::SatelliteSystem(g.sat) != morvex::core::SYS_GLONASS) std::abort();
    if (g.freq_channel < -7 || g.freq_channel > 13) std::abort();
    for (int i = 0; i < 3; ++i) {
      CheckFinite(g.pos[i]);
      CheckFinite(g.vel[i]);
      CheckFinite(g.acc[i]);
    }
    CheckFinite(g.tau_n);
    CheckFinite(g.gamma_n);
  }
  return 0;
}
