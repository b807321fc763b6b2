// Satellite positions, velocities and clocks from broadcast ephemerides:
// Keplerian elements for GPS, Galileo, QZSS and BeiDou, state vectors for
// GLONASS. CEphemeris holds no data; its operations only read their arguments
// and write the caller's arrays, so one instance may serve any number of calls.
#pragma once

#include "core/records.h"
#include "gnss/earth_models.h"
#include "gnss/navset.h"
#include "gnss/time.h"

namespace morvex::gnss {

// Ephemeris source option of the positioning options.
constexpr int EPHEMERIS_BROADCAST = 0;
constexpr int EPHEMERIS_PRECISE = 1;  // NavSet::peph and pclk; conversions never load them

constexpr double EPHEMERIS_AGE_LIMIT_S = 14400.0;         // |toe - epoch|, all Kepler systems
constexpr double GLONASS_EPHEMERIS_AGE_LIMIT_S = 1800.0;  // |tb - epoch|
constexpr int KEPLER_MAX_ITERATIONS = 30;
constexpr double GLONASS_ORBIT_VARIANCE = 25.0;  // m^2
constexpr double CLOCK_ONLY_VARIANCE = 900.0;    // m^2

// Precise orbits: records per interpolation, how far beyond the first and last
// record a time may lie, and the growth of the error outside the records.
constexpr int PRECISE_INTERPOLATION_RECORDS = 11;
constexpr double PRECISE_TIME_WINDOW_S = 900.0;
constexpr double PRECISE_POSITION_ERROR_RATE = 5e-7;  // m/s^2, added as rate dt^2 / 2
constexpr double PRECISE_CLOCK_ERROR_RATE = 0.001;    // m/s

class CEphemeris {
 public:
  virtual ~CEphemeris() = default;

  // For each of the first n (at most 64) observations: position and velocity
  // (6 doubles at rs + 6i), clock bias and drift (dts + 2i), orbit/clock
  // variance (var[i]) and health (health[i]). Satellites without usable data
  // keep zeros.
  void SatellitePositions(GnssTime epoch, const core::satobs_t* obs, int n, const NavSet& nav,
                          int source, double* rs, double* dts, double* var, int* health) const;

  // Position/velocity (6), clock bias/drift (2), variance and health of one
  // satellite at transmission time t. 1 on success, 0 (health -1) on failure.
  // The cache, owned by the caller, serves the precise source's Sun direction.
  int SatellitePosition(GnssTime t, GnssTime epoch, int sat, int source, const NavSet& nav,
                        double* rs, double* dts, double* var, int* health,
                        EarthRotationCache* cache = nullptr) const;
  int BroadcastSatellitePosition(GnssTime t, GnssTime epoch, int sat, int iode, const NavSet& nav,
                                 double* rs, double* dts, double* var, int* health) const;
  // Clock bias (s) without relativistic term: 1, or 0 without ephemeris.
  int SatelliteClock(GnssTime t, GnssTime epoch, int sat, const NavSet& nav, double* dts) const;

  // Ephemeris of the satellite nearest the epoch (iode -1) or the first of that
  // IODE, within the age limit; records holding non-finite values are passed over.
  const core::eph_t* SelectEphemeris(GnssTime epoch, int sat, int iode, const NavSet& nav) const;
  const core::geph_t* SelectGlonassEphemeris(GnssTime epoch, int sat, int iode,
                                             const NavSet& nav) const;

  // Position (3), clock bias and variance at t. False when Kepler's equation
  // does not converge or the result is not finite; the satellite is then unusable.
  bool KeplerPosition(GnssTime t, const core::eph_t& eph, double* rs, double* dts,
                      double* var) const;
  double KeplerClock(GnssTime t, const core::eph_t& eph) const;
  // Position in PZ-90 (3), clock bias and variance at t. False for a time too
  // far from tb to integrate or a result that is not finite.
  bool GlonassPosition(GnssTime t, const core::geph_t& geph, double* rs, double* dts,
                       double* var) const;
  double GlonassClock(GnssTime t, const core::geph_t& geph) const;
  // Derivative of the state (position, velocity) under the PZ-90 force model.
  void GlonassDerivatives(const double* state, const double* acc, double* derivative) const;
  // One fourth-order Runge-Kutta step of h seconds.
  void GlonassStep(double h, double* state, const double* acc) const;

  // Variance (m^2) of a URA index.
  double UraVariance(int ura_index) const;

  // Precise orbits and clocks (GPS time t). Position of the antenna phase
  // centre and velocity (6), clock bias with the relativistic term and drift
  // (2; bias and drift 0 when the products hold no clock), variance: 1, or 0
  // when the satellite cannot be interpolated at t.
  int PrecisePosition(GnssTime t, int sat, const NavSet& nav, double* rs, double* dts, double* var,
                      EarthRotationCache* cache = nullptr) const;
  // Centre-of-mass position (3) and clock (0 = none) interpolated from the
  // orbit records, with the variances of both (m^2).
  int PreciseOrbit(GnssTime t, int sat, const NavSet& nav, double* rs, double* dts,
                   double* position_var, double* clock_var) const;
  // Clock from the clock records when they cover t (else dts and clock_var are
  // left as they are): 1, or 0 when those records have no usable clock at t.
  int PreciseClock(GnssTime t, int sat, const NavSet& nav, double* dts, double* clock_var) const;
  // Antenna offset (m, ECEF) of a satellite at rs (ECEF) at GPS time t, with the
  // body frame of the nominal attitude: z to the Earth, y across the Sun.
  void SatelliteAntennaOffset(GnssTime t, const double* rs, const SatelliteAntennaRecord& antenna,
                              double* offset, EarthRotationCache* cache = nullptr) const;
  // Value at abscissa 0 of the polynomial through the 11 points (x, y); y is
  // overwritten. Abscissae must be distinct.
  double NevilleInterpolate(const double* x, double* y) const;

 private:
  // The record chosen for a satellite: one of the two pointers, or none.
  struct Chosen {
    const core::eph_t* eph = nullptr;
    const core::geph_t* geph = nullptr;
  };
  Chosen Choose(GnssTime epoch, int sat, int iode, const NavSet& nav) const;
  bool ClockOf(GnssTime t, const Chosen& chosen, double* dts) const;
  int StateOf(GnssTime t, const Chosen& chosen, double* rs, double* dts, double* var,
              int* health) const;
};

}  // namespace morvex::gnss
