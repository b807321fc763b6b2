/*
 * Computes the per-satellite terms of single point positioning. GeometricRange and
 * AzimuthElevation give range, line of sight and elevation from ECEF positions.
 * CorrectedPseudorange removes the satellite's code bias from the first-slot pseudorange, falling
 * back on the broadcast TGD through GroupDelay. TroposphereCorrection gives an elevation-based
 * variance and, for option 1, the Saastamoinen delay. Every function takes what it needs from its
 * arguments and NavSet.
 */
#include "gnss/models.h"

#include <cmath>

#include "gnss/coordinates.h"
#include "gnss/matrix.h"
#include "gnss/spp.h"

namespace morvex::gnss {

namespace {

constexpr double HALF_PI = 1.5707963267948966;
constexpr double TWO_PI = 6.283185307179586;

// Only tgd[0] is tested, the one field GroupDelay reads.
bool EphemerisIsFinite(const core::eph_t& eph) { return std::isfinite(eph.tgd[0]); }

}  // namespace

double GeometricRange(const double* satellite, const double* receiver, double* unit) {
  // A position nearer the Earth's centre than 6378137 m, including an all-zero position, yields
  // -1.
  if (std::sqrt(Dot(satellite, satellite, 3)) < EARTH_RADIUS_LIMIT) {
    unit[0] = unit[1] = unit[2] = 0.0;
    return -1.0;
  }
  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = satellite[i] - receiver[i];
  const double r = std::sqrt(Dot(d, d, 3));
  for (int i = 0; i < 3; ++i) unit[i] = d[i] / r;
  // Sagnac: the Earth turns while the signal travels (IS-GPS-200 20.3.3.4.3.3.2).
  return r + EARTH_ROTATION * (satellite[0] * receiver[1] - satellite[1] * receiver[0]) /
                 SPEED_OF_LIGHT;
}

double AzimuthElevation(const Geodetic& receiver, const double* unit, double* azel) {
  double azimuth = 0.0;
  double elevation = HALF_PI;
  if (receiver.height_m > -EARTH_RADIUS_LIMIT) {
    double rotation[9];
    double enu[3];
    EnuRotation(receiver, rotation);
    MultiplyMatrices("NN", 3, 1, 3, 1.0, rotation, unit, 0.0, enu);
    // At the zenith east and north vanish; azimuth is then set to 0. Otherwise atan2(east, north)
    // measures from north toward east.
    azimuth = enu[0] * enu[0] + enu[1] * enu[1] < 1e-12 ? 0.0 : std::atan2(enu[0], enu[1]);
    if (azimuth < 0.0) azimuth += TWO_PI;
    elevation = std::asin(enu[2]);
  }
  if (azel != nullptr) {
    azel[0] = azimuth;
    azel[1] = elevation;
  }
  return elevation;
}

double GroupDelay(const NavSet& nav, int sat) {
  for (const core::eph_t& eph : nav.eph) {
    // The first finite record in list order is taken, not the one nearest in time.
    if (eph.sat == sat && EphemerisIsFinite(eph)) return SPEED_OF_LIGHT * eph.tgd[0];
  }
  return 0.0;
}

double CorrectedPseudorange(const NavSet& nav, const core::satobs_t& obs,
                            const PositioningOptions& /*options*/, double* variance) {
  *variance = 0.0;
  const int sat = obs.sat;
  // Checked before nav tables are indexed with sat - 1.
  if (sat < 1 || sat > core::MaxSatellites) return 0.0;
  const int system = core::SatelliteSystem(sat);
  // Galileo and SBAS pair L1 with L5/E5a, the others with the second frequency.
  const int second = (system == core::SYS_GALILEO || system == core::SYS_SBAS) ? 2 : 1;
  const double lam0 = nav.lam[sat - 1][0];
  const double lamj = nav.lam[sat - 1][second];
  // An unknown wavelength gives 0, which also keeps gamma's divisions finite.
  if (lam0 == 0.0 || lamj == 0.0) return 0.0;
  // For GPS L1/L2 the wavelength ratio is 154/120, so gamma is about 1.647.
  const double gamma = lamj * lamj / (lam0 * lam0);  // f1^2 / f2^2
  double p1 = obs.p[0];
  if (p1 == 0.0 || !std::isfinite(p1)) return 0.0;
  // Slot 0 of code_bias is the P1-P2 bias in metres.
  double bias = nav.code_bias[sat - 1][0];
  if (bias == 0.0 && (system == core::SYS_GPS || system == core::SYS_GALILEO ||
                      system == core::SYS_QZSS || system == core::SYS_BEIDOU)) {
    // The broadcast TGD is (P1 - P2) / (1 - gamma) in seconds (IS-GPS-200 20.3.3.3.3.2).
    bias = (1.0 - gamma) * GroupDelay(nav, sat);
  }
  // A C1 code is brought to P1 by adding the P1-C1 bias.
  if (obs.code[0] == core::CODE_1C) p1 += nav.code_bias[sat - 1][1];
  *variance = PSEUDORANGE_VARIANCE;
  // With the TGD fallback the (1 - gamma) factors cancel, so c * tgd is subtracted: tgd = 1e-8 s
  // removes about 3.0 m.
  return p1 - bias / (1.0 - gamma);
}

double TroposphereCorrection(const Geodetic& receiver, const double* azel, int option,
                             double* variance) {
  // The error is 0.3 / 1.1, about 0.27 m, at the zenith and 3 m at the horizon; the variance is
  // written even when no delay is returned.
  const double error = 0.3 / (std::sin(azel[1]) + 0.1);
  *variance = error * error;
  if (option != 1 || receiver.height_m < -100.0) return 0.0;
  return SaastamoinenDelay(receiver, azel, RELATIVE_HUMIDITY);
}

// Saastamoinen (1972) zenith delays, hydrostatic and wet, mapped with
// 1 / cos(zenith); the water vapour pressure follows the Magnus formula.
double SaastamoinenDelay(const Geodetic& receiver, const double* azel, double humidity) {
  // Above 10 km, or at or below the horizon, no delay is given.
  if (receiver.height_m > 10000.0 || azel[1] <= 0.0) return 0.0;
  // Negative heights are treated as sea level.
  const double h = receiver.height_m < 0.0 ? 0.0 : receiver.height_m;
  // Standard atmosphere: temperature and pressure at height h.
  const double temperature = 15.0 - 0.0065 * h + 273.16;
  // At h = 0 this gives 1013.25 hPa.
  const double pressure = 1013.25 * std::pow(1.0 - 0.000022557 * h, 5.2568);
  const double zenith = HALF_PI - azel[1];
  const double hydrostatic =
      0.0022768 * pressure /
      (1.0 - 0.00266 * std::cos(2.0 * receiver.lat_rad) - 0.00028 * h / 1000.0) / std::cos(zenith);
  const double vapour =
      6.108 * humidity * std::exp((17.15 * temperature - 4684.0) / (temperature - 38.45));
  const double wet = 0.002277 * (1255.0 / temperature + 0.05) * vapour / std::cos(zenith);
  return hydrostatic + wet;
}

}  // namespace morvex::gnss
