// Per-satellite measurement models of single point positioning: geometric
// range with the Earth-rotation term, azimuth and elevation, the pseudorange
// corrected for the broadcast group delay, and the Saastamoinen troposphere.
// Stateless functions of their arguments.
#pragma once

#include "core/records.h"
#include "gnss/coordinates.h"
#include "gnss/navset.h"
#include "gnss/time.h"

namespace morvex::gnss {

struct PositioningOptions;

constexpr double SPEED_OF_LIGHT = 299792458.0;      // m/s
constexpr double EARTH_ROTATION = 7.2921151467e-5;  // rad/s, WGS84
constexpr double EARTH_RADIUS_LIMIT = 6378137.0;    // m: satellites inside are rejected
constexpr double RELATIVE_HUMIDITY = 0.7;
constexpr double PSEUDORANGE_VARIANCE = 0.09;  // m^2, (0.3 m)^2

// Range from the satellite to the receiver plus the Sagnac term, metres, and
// the line-of-sight unit vector in `unit`; -1 (zero vector) for a satellite
// position inside the Earth-radius limit, which marks a satellite without orbit.
double GeometricRange(const double* satellite, const double* receiver, double* unit);

// Elevation of a line of sight at a receiver; azel (azimuth in [0, 2pi),
// elevation) is written when given. At the Earth's centre (height at or below
// -6378137 m) every satellite is overhead.
double AzimuthElevation(const Geodetic& receiver, const double* unit, double* azel);

// Slot-0 pseudorange less the satellite's group delay, metres, with its
// variance; 0 when it cannot be formed.
double CorrectedPseudorange(const NavSet& nav, const core::satobs_t& obs,
                            const PositioningOptions& options, double* variance);

// c * tgd[0] of the satellite's first usable ephemeris in the list, metres.
double GroupDelay(const NavSet& nav, int sat);

// Tropospheric slant delay (m) for option 1; variance (m^2) always written.
double TroposphereCorrection(const Geodetic& receiver, const double* azel, int option,
                             double* variance);

// Saastamoinen delay in a standard atmosphere, metres.
double SaastamoinenDelay(const Geodetic& receiver, const double* azel, double humidity);

}  // namespace morvex::gnss
