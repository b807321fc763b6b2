// Earth orientation and the Sun and Moon: the rotation from the inertial frame
// (mean equator and equinox of J2000.0) to the Earth-fixed frame with IAU 1976
// precession and IAU 1980 nutation, Greenwich apparent sidereal time, and
// low-precision Sun and Moon positions. Used by the precise-orbit code for the
// satellite antenna offset, whose body frame needs the Sun's direction.
//
// All functions are pure except for the optional EarthRotationCache, which
// belongs to its caller: each conversion or positioning call keeps its own,
// so conversions running side by side in one process never share one.
#pragma once

#include <array>

#include "gnss/time.h"

namespace morvex::gnss {

// One arcsecond in radians.
constexpr double ARCSEC_TO_RAD = 4.84813681109536e-6;
// The kept rotation serves requests closer than this to its time.
constexpr double EARTH_ROTATION_REUSE_S = 0.01;

// The last rotation computed by InertialToEcef, reused for requests less than
// EARTH_ROTATION_REUSE_S away (the satellites of one epoch are a few tens of
// milliseconds apart). Owned by one caller; not for sharing between threads.
struct EarthRotationCache {
  bool valid = false;
  GnssTime utc;
  double rotation[9] = {};
  double gast_rad = 0.0;
};

// Rotation from the inertial frame to ECEF at a UTC time (3x3, column-major:
// element (row i, column j) at i + 3j) and the Greenwich apparent sidereal
// time (rad, in [0, 2 pi)). UT1 is taken as UTC and the pole coordinates as 0.
// With a cache, a request within EARTH_ROTATION_REUSE_S of the cached time
// returns the cached values unchanged.
void InertialToEcef(GnssTime utc, double* rotation, double* gast_rad,
                    EarthRotationCache* cache = nullptr);

// Delaunay arguments l, l', F, D, Omega (rad, in [0, 2 pi)) at t Julian
// centuries of terrestrial time since J2000.0.
std::array<double, 5> FundamentalArguments(double t);

// IAU 1980 nutation in longitude and in obliquity (rad) at t Julian centuries
// since J2000.0, from the fundamental arguments of that time.
void Nutation1980(double t, const std::array<double, 5>& arguments, double* dpsi_rad,
                  double* deps_rad);

// One row of the IAU 1980 nutation series: multipliers of l, l', F, D and
// Omega, period in days, and the coefficients in units of 0.0001": longitude
// A + B t (sine), obliquity C + D t (cosine).
struct NutationTerm {
  int l, lp, f, d, om;
  double period_days;
  double a, b, c, d_coef;
};
constexpr int NUTATION_TERM_COUNT = 106;
extern const NutationTerm NUTATION_1980[NUTATION_TERM_COUNT];

// Sun and Moon positions (m) in the inertial frame at a UT time; either output
// may be null. Accuracy: about 0.01 degree for the Sun, a few tenths of a degree
// for the Moon.
void SunMoonInertial(GnssTime ut, double* sun, double* moon);

// Sun position in ECEF (m) at a UTC time, and the Greenwich apparent sidereal
// time (rad) when gast_rad is given.
void SunPositionEcef(GnssTime utc, double* sun, double* gast_rad = nullptr,
                     EarthRotationCache* cache = nullptr);

}  // namespace morvex::gnss
