#include "tests/support/esbc_trimble_stream.h"

#include <cmath>
#include <filesystem>

#include "core/station.h"
#include "gnss/time.h"
#include "rinex/reader/reader.h"
#include "tests/support/trimble_stream_builder.h"

namespace morvex::testing {

namespace {

namespace fs = std::filesystem;

// Records whose toc lies this far around the observations are sent.
constexpr double EPHEMERIS_MARGIN_S = 2 * 3600.0;
constexpr int BEIDOU_MAX_PRN = 35;
// A secondary pseudorange is sent as its offset from the primary one in a
// signed 16-bit field of 1/256 m.
constexpr double MAX_SECONDARY_OFFSET_M = 127.0;
// System bytes of multi-system records.
constexpr int TRIMBLE_GPS = 0;
constexpr int TRIMBLE_GLONASS = 2;
constexpr int TRIMBLE_BEIDOU = 7;
// Secondary code ids: 1 "2P" (the file's 2W), 0 "2C".
constexpr int SECONDARY_2P = 1;
constexpr int SECONDARY_2C = 0;

bool Near(core::GnssTime t, core::GnssTime from, core::GnssTime to) {
  return gnss::TimeDiff(t, from) >= -EPHEMERIS_MARGIN_S &&
         gnss::TimeDiff(t, to) <= EPHEMERIS_MARGIN_S;
}

// One signal of a satellite's entry as a measurement block. The stored phase
// has the opposite sign of the file's; Dopplers are sent unsigned, so a
// negative one is left out.
TrimbleMeasurement Measurement(const core::Obs_Sat& s, int slot, bool primary, int code_id) {
  TrimbleMeasurement m;
  m.primary = primary;
  m.signal = primary ? 0 : 1;
  m.code_id = code_id;
  m.snr_dbhz = s.snr[slot];
  m.psr_m = s.p[slot];
  m.phase_cycles = -s.l[slot];
  m.has_doppler = s.d[slot] > 0.0f;
  m.doppler_hz = s.d[slot];
  return m;
}

}  // namespace

EsbcTrimbleRecording EsbcTrimbleStream() {
  EsbcTrimbleRecording out;
  const fs::path data(MORVEX_TEST_DATA);
  core::CStaPos esbc;
  core::FileRun run;
  rinex::ReadRinexInput(data / "ESBC00DNK_R_20201770000_02H_30S_MO.rnx", esbc, run);
  if (esbc.m_obsList.size() == 0) return out;
  const core::GnssTime first = esbc.m_obsList.front().epoch.time;
  const core::GnssTime last = esbc.m_obsList.back().epoch.time;

  TrimbleStreamBuilder b;
  for (const core::eph_t& eph : esbc.m_gpsEphList) {
    if (core::SatelliteSystem(eph.sat) != core::SYS_GPS || !Near(eph.toc, first, last)) continue;
    b.AddGpsEphemeris(eph.sat, eph);
    ++out.gps_ephemerides;
  }
  for (const core::geph_t& geph : esbc.m_gloEphList) {
    if (!Near(geph.toe, first, last)) continue;
    b.AddGlonassEphemeris(geph);
    ++out.glonass_ephemerides;
  }
  for (const BeidouNavRecord& r :
       ReadBeidouNavRecords(data / "ESBC00DNK_R_20201770000_01D_MN.rnx")) {
    if (r.prn > BEIDOU_MAX_PRN || !Near(r.eph.toc, first, last) || r.eph.toe_sow != r.eph.toc_sow) {
      continue;
    }
    b.AddBeidouEphemeris(r.prn, r.eph);
    out.beidou.push_back(r);
  }

  int reply = 0;
  for (const core::Obs_Data& epoch : esbc.m_obsList) {
    std::vector<TrimbleSatellite> sats;
    for (int i = 0; i < epoch.n; ++i) {
      const core::Obs_Sat s = epoch.sat[i];
      const int system = core::SatelliteSystem(s.sat);
      TrimbleSatellite t;
      t.prn = core::SatellitePrn(s.sat);
      if (system == core::SYS_GPS) {
        t.system = TRIMBLE_GPS;
      } else if (system == core::SYS_GLONASS) {
        t.system = TRIMBLE_GLONASS;
      } else if (system == core::SYS_BEIDOU) {
        t.system = TRIMBLE_BEIDOU;
      } else {
        continue;
      }
      // B1I is the reader's band-2 slot; the record sends it as the primary.
      const int primary = system == core::SYS_BEIDOU ? 1 : 0;
      if (s.p[primary] == 0.0) continue;
      t.measurements.push_back(Measurement(s, primary, true, 0));
      const bool second = system != core::SYS_BEIDOU && s.p[1] != 0.0 &&
                          std::fabs(s.p[1] - s.p[0]) < MAX_SECONDARY_OFFSET_M;
      if (second) {
        t.measurements.push_back(
            Measurement(s, 1, false, system == core::SYS_GPS ? SECONDARY_2P : SECONDARY_2C));
      }
      sats.push_back(t);
    }
    int week = 0;
    const double tow = gnss::TimeToGpsWeek(epoch.epoch.time, &week);
    b.AddMultiSystemRecord(week, tow, sats, static_cast<std::uint8_t>(reply++ & 0xFF));
    out.epochs.push_back(epoch);
  }
  out.bytes = b.Bytes();
  out.packets = b.PacketOffsets();
  return out;
}

}  // namespace morvex::testing
