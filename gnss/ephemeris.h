// Satellite positions, velocities and clocks from broadcast ephemerides:
// Keplerian elements for GPS, Galileo, QZSS and BeiDou, state vectors for
// GLONASS. CEphemeris holds no data; its operations only read their arguments
// and write the caller's arrays, so one instance may serve any number of calls.
#pragma once

#include "core/records.h"
#include "gnss/navset.h"
#include "gnss/time.h"

namespace morvex::gnss {

// Ephemeris source option of the positioning options.
constexpr int EPHEMERIS_BROADCAST = 0;
constexpr int EPHEMERIS_PRECISE = 1;  // no precise orbits are available: always fails

constexpr double EPHEMERIS_AGE_LIMIT_S = 14400.0;         // |toe - epoch|, all Kepler systems
constexpr double GLONASS_EPHEMERIS_AGE_LIMIT_S = 1800.0;  // |tb - epoch|
constexpr int KEPLER_MAX_ITERATIONS = 30;
constexpr double GLONASS_ORBIT_VARIANCE = 25.0;  // m^2
constexpr double CLOCK_ONLY_VARIANCE = 900.0;    // m^2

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
  int SatellitePosition(GnssTime t, GnssTime epoch, int sat, int source, const NavSet& nav,
                        double* rs, double* dts, double* var, int* health) const;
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
