// The navigation data handed to positioning: broadcast ephemerides, precise
// orbits and clocks, and the per-satellite tables the measurement models read.
// Built by the approximate position pass for one file and released with it;
// read only by positioning.
#pragma once

#include <vector>

#include "core/records.h"

namespace morvex::gnss {

// Satellite clocks of one epoch from a precise clock product.
struct PreciseClockRecord {
  core::GnssTime time;  // GPS time
  // Source file of the record: clocks of two files are never interpolated
  // across, as each file (day) has its own clock datum.
  int index = 0;
  double clk[core::MaxSatellites] = {};  // s per satellite number - 1; 0 = no value
  float std[core::MaxSatellites] = {};   // s
};

// Phase-centre offsets of one satellite's antenna from its centre of mass in
// the satellite body frame (x, y, z in metres), per frequency; the first is used.
struct SatelliteAntennaRecord {
  double offset[3][3] = {};
};

struct NavSet {
  // GPS, Galileo, QZSS and BeiDou; `sat` is the satellite number 1..MaxSatellites and
  // `a` = sqrt_a squared in every element.
  std::vector<core::eph_t> eph;
  std::vector<core::geph_t> geph;
  // Precise orbits in ascending time order, times strictly increasing. The
  // record's `index` is its source file (see PreciseClockRecord); per
  // satellite x, y, z (m, ECEF) and clock (s), 0 = no value.
  std::vector<core::peph_t> peph;
  // Precise clocks in ascending time order, times strictly increasing.
  std::vector<PreciseClockRecord> pclk;
  // Antenna offsets per satellite number - 1.
  SatelliteAntennaRecord satellite_antenna[core::MaxSatellites] = {};
  double ion_gps[8] = {};  // alpha[4] then beta[4]; carried, not read
  double ion_gal[4] = {};
  double ion_qzs[8] = {};
  double utc_gps[4] = {};
  int leap_seconds = 0;
  // Carrier wavelength per satellite number - 1 and frequency slot, metres;
  // 0 where the frequency is unknown.
  double lam[core::MaxSatellites][3] = {};
  // Code biases per satellite number - 1, metres: P1-P2, P1-C1, P2-C2.
  double code_bias[core::MaxSatellites][3] = {};
};

}  // namespace morvex::gnss
