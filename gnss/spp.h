// Single point positioning: receiver position, clock offsets and Doppler
// velocity of one epoch from pseudoranges and broadcast ephemerides, by
// iterated weighted least squares with a troposphere model and no ionosphere
// model. CSPP holds no data; a call touches only its arguments.
#pragma once

#include <cstdint>
#include <string>

#include "core/records.h"
#include "gnss/navset.h"
#include "gnss/time.h"

namespace morvex::gnss {

struct PositioningOptions {
  int mode = 0;  // 0 single point; any other value forces broadcast orbits
  // Systems taking part (applied by the caller when it selects observations).
  int nav_systems = core::SYS_GPS | core::SYS_BEIDOU;
  double elevation_mask_rad = 0.2617993877991494;  // 15 degrees
  int ephemeris_source = 0;                        // 0 broadcast, 1 precise
  int ionosphere_option = 0;                       // set to 1 by PointPosition
  int troposphere_option = 0;                      // set to 1 by PointPosition: Saastamoinen
  // Measurement error factors; the first three enter the variance.
  double error_factors[5] = {100.0, 0.003, 0.003, 0.0, 1.0};
  // Per satellite number - 1: 1 excludes, 2 includes even when unhealthy,
  // 0 lets the broadcast health decide.
  std::uint8_t excluded_sats[core::MaxSatellites] = {};
};

constexpr int SOLUTION_STATUS_SINGLE = 5;
constexpr int MAX_POSITION_PARAMETERS = 5;  // x, y, z, clock of group 1, clock of group 2
constexpr int MAX_ITERATIONS = 20;

// GDOP, PDOP, HDOP, VDOP.
struct Dop {
  double gdop = 0, pdop = 0, hdop = 0, vdop = 0;
};

// Upper 0.1 % points of the chi-square distribution, 1..100 degrees of freedom.
extern const double CHI_SQUARE_THRESHOLD[100];

class CSPP {
 public:
  virtual ~CSPP() = default;

  // Positions the n observations of one epoch (at most 64 are used). `sol`
  // gives the starting position and receives the solution; 1 when a validated,
  // finite solution was produced. message (may be null) is emptied, or gets
  // "no observation data" when n <= 0.
  int PointPosition(const NavSet& nav, std::string* message, int n, const core::satobs_t* obs,
                    const PositioningOptions& options, core::sol_t* sol, Dop* dop) const;

  // Working arrays of one epoch, sized for 64 observations.
  struct Work {
    double rs[6 * core::MAX_EPOCH_SATELLITES];
    double dts[2 * core::MAX_EPOCH_SATELLITES];
    double var_eph[core::MAX_EPOCH_SATELLITES];
    int health[core::MAX_EPOCH_SATELLITES];
    double azel[2 * core::MAX_EPOCH_SATELLITES];
    int used[core::MAX_EPOCH_SATELLITES];
    double residuals[core::MAX_EPOCH_SATELLITES];
    // Corrected pseudoranges and their variances: the same in every iteration.
    double pseudorange[core::MAX_EPOCH_SATELLITES];
    double pseudorange_var[core::MAX_EPOCH_SATELLITES];
  };

  int EstimatePosition(const core::satobs_t* obs, int n, Work& work,
                       const PositioningOptions& options, core::sol_t* sol, Dop* dop) const;
  // Residuals v (nv), design rows H (nx per residual, column-major nx x nv) and
  // variances of the usable observations; returns nv and sets *nx to 4 or 5.
  // The corrected pseudoranges are taken from `work`, filled once per epoch.
  int CodeResiduals(int iteration, const core::satobs_t* obs, int n, Work& work, const double* x,
                    const PositioningOptions& options, double* v, double* h, double* var,
                    int* nx) const;
  double MeasurementVariance(double elevation, int system, const PositioningOptions& options) const;
  // dx = (H H')^-1 H v, Q = (H H')^-1; 0, or -1 when H H' is singular.
  int LeastSquares(const double* h, const double* v, int nx, int nv, double* dx, double* q) const;
  // Chi-square test of the weighted residuals, then the DOP of the used
  // satellites. 1 valid, 0 rejected.
  int ValidateSolution(const double* v, int nx, int nv, const Work& work, int n,
                       const PositioningOptions& options, Dop* dop) const;
  // DOP of n azimuth/elevation pairs above the mask (at most MaxSatellites are looked at).
  void DilutionOfPrecision(int n, const double* azel, double elevation_mask, Dop* dop) const;
  void EstimateVelocity(const core::satobs_t* obs, int n, const Work& work, const NavSet& nav,
                        core::sol_t* sol) const;
  int DopplerResiduals(const core::satobs_t* obs, int n, const Work& work, const NavSet& nav,
                       const double* receiver, const double* x, double* v, double* h) const;
};

}  // namespace morvex::gnss
