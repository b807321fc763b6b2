// Observations of one epoch simulated from broadcast ephemerides for a
// receiver at a known place: pseudoranges with receiver and satellite clock,
// group delay and Saastamoinen troposphere, and Doppler of a receiver at rest.
// Used where a test needs a whole epoch whose answer is known.
#pragma once

#include <cmath>
#include <vector>

#include "core/records.h"
#include "gnss/coordinates.h"
#include "gnss/ephemeris.h"
#include "gnss/models.h"
#include "gnss/navset.h"
#include "gnss/time.h"

namespace morvex::testdata {

struct Simulation {
  double receiver[3] = {};
  double clock_m = 0.0;         // receiver clock of GPS, Galileo, QZSS, SBAS, metres
  double second_clock_m = 0.0;  // extra offset of GLONASS and BeiDou, metres
  double clock_drift_mps = 0.0;
  double min_elevation_rad = 0.2617993877991494;
};

inline double Wavelength(int slot) { return slot == 0 ? 0.19029367279836487 : 0.24421021342456825; }

// One observation per satellite of nav.eph (first record of each) that is above
// the elevation limit at receiver time t. Returns the count written (at most max).
inline int SimulateEpoch(const gnss::NavSet& nav, core::GnssTime t, const Simulation& s,
                         core::satobs_t* out, int max) {
  const gnss::CEphemeris ephemeris;
  const gnss::Geodetic place = gnss::EcefToGeodetic(s.receiver);
  std::vector<int> seen;
  int n = 0;
  for (const core::eph_t& eph : nav.eph) {
    if (n >= max) break;
    bool repeated = false;
    for (int sat : seen) repeated = repeated || sat == eph.sat;
    if (repeated) continue;
    seen.push_back(eph.sat);
    const int system = core::SatelliteSystem(eph.sat);
    const bool second = system == core::SYS_BEIDOU || system == core::SYS_GLONASS;
    const double clock = s.clock_m + (second ? s.second_clock_m : 0.0);
    // The receiver clock runs ahead of GPS time by clock / c.
    const core::GnssTime received = gnss::TimeAdd(t, -clock / gnss::SPEED_OF_LIGHT);
    double rs[6] = {}, dts[2] = {}, var = 0.0, unit[3] = {};
    int health = 0;
    double range = 0.07 * gnss::SPEED_OF_LIGHT;
    for (int k = 0; k < 6; ++k) {
      const core::GnssTime emitted = gnss::TimeAdd(received, -range / gnss::SPEED_OF_LIGHT);
      if (!ephemeris.BroadcastSatellitePosition(emitted, t, eph.sat, -1, nav, rs, dts, &var,
                                                &health)) {
        break;
      }
      range = gnss::GeometricRange(rs, s.receiver, unit);
    }
    if (range <= 0.0) continue;
    double azel[2];
    if (gnss::AzimuthElevation(place, unit, azel) < s.min_elevation_rad) continue;
    const double troposphere = gnss::SaastamoinenDelay(place, azel, gnss::RELATIVE_HUMIDITY);
    core::satobs_t& o = out[n++];
    o = core::satobs_t{};
    o.time = t;
    o.sat = static_cast<std::uint8_t>(eph.sat);
    o.code[0] = core::CODE_1C;
    o.p[0] = range + clock - gnss::SPEED_OF_LIGHT * dts[0] + troposphere +
             gnss::SPEED_OF_LIGHT * eph.tgd[0];
    o.p[1] = o.p[0] + 3.0;
    const double rate = unit[0] * rs[3] + unit[1] * rs[4] + unit[2] * rs[5] +
                        gnss::EARTH_ROTATION / gnss::SPEED_OF_LIGHT *
                            (rs[4] * s.receiver[0] - rs[3] * s.receiver[1]) +
                        s.clock_drift_mps - gnss::SPEED_OF_LIGHT * dts[1];
    o.d[0] = static_cast<float>(-rate / Wavelength(0));
    o.snr[0] = 45;
  }
  return n;
}

// Navigation set of eph records with the usual wavelengths of every satellite.
inline gnss::NavSet NavSetOf(const std::vector<core::eph_t>& eph) {
  gnss::NavSet nav;
  nav.eph = eph;
  for (int sat = 0; sat < core::MaxSatellites; ++sat) {
    nav.lam[sat][0] = Wavelength(0);
    nav.lam[sat][1] = Wavelength(1);
    nav.lam[sat][2] = 0.25482804879085386;
  }
  return nav;
}

}  // namespace morvex::testdata
