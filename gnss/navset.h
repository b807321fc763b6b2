// The navigation data handed to positioning: broadcast ephemerides and the
// per-satellite tables the measurement models read. Built by the approximate
// position pass for one file and released with it; read only by positioning.
#pragma once

#include <vector>

#include "core/records.h"

namespace morvex::gnss {

struct NavSet {
  // GPS, Galileo, QZSS and BeiDou; `sat` is the satellite number 1..144 and
  // `a` = sqrt_a squared in every element.
  std::vector<core::eph_t> eph;
  std::vector<core::geph_t> geph;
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
