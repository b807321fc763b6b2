/*
 * Computes a single-point receiver position, clock and velocity from one epoch of code and Doppler
 * observations. PointPosition fills a shared Work record in order: corrected pseudoranges, then
 * satellite positions, velocities and clocks from CEphemeris. EstimatePosition then iterates
 * weighted least squares over CodeResiduals, which marks in Work which satellites were used and
 * their azimuth and elevation. Only a solution that ValidateSolution accepts gets its velocity
 * estimated from Doppler, and that step reuses those same Work flags and angles.
 */
#include "gnss/spp.h"

#include <cmath>

#include "gnss/coordinates.h"
#include "gnss/ephemeris.h"
#include "gnss/matrix.h"
#include "gnss/models.h"

namespace morvex::gnss {

namespace {

// Caps the observations taken per epoch; every per-observation array here is sized by it.
constexpr int MAX_OBS = core::MAX_EPOCH_SATELLITES;
// Convergence limits on the norm of one least-squares update step, in metres and metres per
// second.
constexpr double POSITION_CONVERGENCE_M = 1e-4;
constexpr double VELOCITY_CONVERGENCE_MPS = 1e-6;
constexpr int MAX_DOP_SATELLITES = core::MaxSatellites;
// Earth rotation over c: the Sagnac term of a range rate.
constexpr double SAGNAC_RATE = 2.4323877909897254e-13;

// The receiver clock of GLONASS and BeiDou differs from that of the others.
bool InSecondClockGroup(int system) {
  return system == core::SYS_GLONASS || system == core::SYS_BEIDOU;
}

double Norm(const double* a, int n) { return std::sqrt(Dot(a, a, n)); }

}  // namespace

// Indexed by degrees of freedom minus one; ValidateSolution clamps the degrees of freedom to 100,
// so index 99 is the last one read.
const double CHI_SQUARE_THRESHOLD[100] = {
    10.8, 13.8, 16.3, 18.5, 20.5, 22.5, 24.3, 26.1, 27.9, 29.6, 31.3, 32.9, 34.5, 36.1, 37.7,
    39.3, 40.8, 42.3, 43.8, 45.3, 46.8, 48.3, 49.7, 51.2, 52.6, 54.1, 55.5, 56.9, 58.3, 59.7,
    61.1, 62.5, 63.9, 65.2, 66.6, 68,   69.3, 70.7, 72.1, 73.4, 74.7, 76,   77.3, 78.6, 80,
    81.3, 82.6, 84,   85.4, 86.7, 88,   89.3, 90.6, 91.9, 93.3, 94.7, 96,   97.4, 98.7, 100,
    101,  102,  103,  104,  105,  107,  108,  109,  110,  112,  113,  114,  115,  116,  118,
    119,  120,  122,  123,  125,  126,  127,  128,  129,  131,  132,  133,  134,  135,  137,
    138,  139,  140,  142,  143,  144,  145,  147,  148,  149};

// Returns 1 for an accepted solution and 0 otherwise; sol->status stays 0 unless the solution is
// accepted. The iteration starts from the position already in sol, and n is clipped to MAX_OBS.
int CSPP::PointPosition(const NavSet& nav, std::string* message, int n, const core::satobs_t* obs,
                        const PositioningOptions& options, core::sol_t* sol, Dop* dop) const {
  // The copy keeps the option overrides below from reaching the caller.
  PositioningOptions opt = options;
  sol->status = 0;
  if (n <= 0) {
    if (message != nullptr) *message = "no observation data";
    return 0;
  }
  if (n > MAX_OBS) n = MAX_OBS;
  sol->time = obs[0].time;
  if (message != nullptr) message->clear();

  Work work;
  // Cleared so that observations CodeResiduals never reaches read as unused with zero angles.
  for (int i = 0; i < 2 * MAX_OBS; ++i) work.azel[i] = 0.0;
  for (int i = 0; i < MAX_OBS; ++i) {
    work.used[i] = 0;
    work.residuals[i] = 0.0;
  }
  // Any mode other than 0 forces broadcast ephemerides.
  if (opt.mode != 0) opt.ephemeris_source = EPHEMERIS_BROADCAST;
  opt.ionosphere_option = 1;
  opt.troposphere_option = 1;

  for (int i = 0; i < n; ++i) {
    // A pseudorange of 0 marks an unusable observation, which CodeResiduals passes over.
    work.pseudorange[i] = CorrectedPseudorange(nav, obs[i], opt, &work.pseudorange_var[i]);
  }
  CEphemeris ephemeris;
  // Work fills six values per satellite in rs (position, then velocity) and two in dts (clock
  // bias, then drift).
  ephemeris.SatellitePositions(sol->time, obs, n, nav, opt.ephemeris_source, work.rs, work.dts,
                               work.var_eph, work.health);
  const int result = EstimatePosition(obs, n, work, opt, sol, dop);
  // Velocity needs the used flags and angles of the last position iteration, so it only runs after
  // an accepted position.
  if (result == 1) EstimateVelocity(obs, n, work, nav, sol);
  return result;
}

int CSPP::EstimatePosition(const core::satobs_t* obs, int n, Work& work,
                           const PositioningOptions& options, core::sol_t* sol, Dop* dop) const {
  // Unknowns: position in metres, receiver clock in metres, and the extra clock offset of the
  // second group in metres; both clocks start at 0.
  double x[MAX_POSITION_PARAMETERS] = {sol->pos_vel[0], sol->pos_vel[1], sol->pos_vel[2], 0.0, 0.0};
  // A start that is not finite (a corrupt record handed in) starts at the centre.
  if (!std::isfinite(x[0]) || !std::isfinite(x[1]) || !std::isfinite(x[2])) {
    x[0] = x[1] = x[2] = 0.0;
  }
  double v[MAX_OBS], h[MAX_POSITION_PARAMETERS * MAX_OBS], var[MAX_OBS];
  double dx[MAX_POSITION_PARAMETERS], q[MAX_POSITION_PARAMETERS * MAX_POSITION_PARAMETERS];

  for (int iteration = 0; iteration < MAX_ITERATIONS; ++iteration) {
    int nx = 4;
    // nx is reset to 4 on every pass; CodeResiduals raises it to 5 only when both clock groups are
    // seen.
    const int nv = CodeResiduals(iteration, obs, n, work, x, options, v, h, var, &nx);
    if (nv < nx) return 0;
    // Dividing each residual and row by its sigma weights the solution and leaves v normalised,
    // which the sum-of-squares test in ValidateSolution assumes.
    for (int j = 0; j < nv; ++j) {
      const double sigma = std::sqrt(var[j]);
      v[j] /= sigma;
      for (int k = 0; k < nx; ++k) h[k + j * nx] /= sigma;
    }
    if (LeastSquares(h, v, nx, nv, dx, q) != 0) return 0;
    for (int k = 0; k < nx; ++k) x[k] += dx[k];
    // Non-numbers never converge; stop at once instead of iterating on them.
    for (int k = 0; k < MAX_POSITION_PARAMETERS; ++k) {
      if (!std::isfinite(x[k])) return 0;
    }
    // q is the covariance from this last pass, and v holds the residuals at the position before
    // the final step.
    if (Norm(dx, nx) < POSITION_CONVERGENCE_M) {
      for (int k = 0; k < nx * nx; ++k) {
        if (!std::isfinite(q[k])) return 0;
      }
      // The clock bias in metres is turned into seconds; for example x[3] = 3000 m places the
      // solution time about 1.0e-5 s before the observation time.
      sol->time = TimeAdd(obs[0].time, -x[3] / SPEED_OF_LIGHT);
      for (int k = 0; k < 3; ++k) {
        sol->pos_vel[k] = x[k];
        sol->pos_vel[k + 3] = 0.0;
      }
      // Stored as xx, yy, zz, xy, yz, xz from the row-major q with stride nx.
      sol->cov[0] = static_cast<float>(q[0]);
      sol->cov[1] = static_cast<float>(q[1 + nx]);
      sol->cov[2] = static_cast<float>(q[2 + 2 * nx]);
      sol->cov[3] = static_cast<float>(q[1]);
      sol->cov[4] = static_cast<float>(q[2 + nx]);
      sol->cov[5] = static_cast<float>(q[2]);
      sol->clock[0] = x[3] / SPEED_OF_LIGHT;
      // x[4] changes only in passes that saw both clock groups.
      sol->clock[1] = x[4] / SPEED_OF_LIGHT;
      sol->sol_type = 0;
      sol->n_sat = static_cast<std::uint8_t>(nv);
      sol->spare[0] = sol->spare[1] = 0.0f;
      // The fields above are written even when validation rejects the solution; only status shows
      // the rejection.
      const int valid = ValidateSolution(v, nx, nv, work, n, options, dop);
      if (valid == 1) sol->status = SOLUTION_STATUS_SINGLE;
      return valid;
    }
  }
  return 0;
}

// Rebuilds residuals, design rows and variances from scratch on every call, so a satellite dropped
// in one pass can come back in the next.
int CSPP::CodeResiduals(int iteration, const core::satobs_t* obs, int n, Work& work,
                        const double* x, const PositioningOptions& options, double* v, double* h,
                        double* var, int* nx) const {
  const Geodetic position = EcefToGeodetic(x);
  int nv = 0;
  int group_count[2] = {0, 0};
  for (int i = 0; i < n && i < MAX_OBS; ++i) {
    work.residuals[i] = 0.0;
    work.used[i] = 0;
    work.azel[2 * i] = work.azel[2 * i + 1] = 0.0;

    const int sat = obs[i].sat;
    const int system = core::SatelliteSystem(sat);
    if (system == core::SYS_NONE) continue;
    // Two entries of one satellite in a row: neither can be trusted.
    if (i + 1 < n && i < MAX_OBS - 1 && obs[i + 1].sat == sat) {
      ++i;  // below MAX_OBS: the test above keeps i under MAX_OBS - 1
      work.residuals[i] = 0.0;
      work.used[i] = 0;
      work.azel[2 * i] = work.azel[2 * i + 1] = 0.0;
      continue;
    }

    const double var_pseudorange = work.pseudorange_var[i];
    const double pseudorange = work.pseudorange[i];
    if (pseudorange == 0.0) continue;

    const double* rs = work.rs + 6 * i;
    double unit[3];
    const double range = GeometricRange(rs, x, unit);
    if (range <= 0.0) continue;

    double* azel = work.azel + 2 * i;
    // The call fills azel before the mask test, but a masked satellite stays marked unused.
    if (AzimuthElevation(position, unit, azel) < options.elevation_mask_rad) continue;

    // A negative health always excludes. An exclusion value of 1 always drops the satellite, 2
    // admits it even when its health is nonzero, and any other value admits only health 0.
    if (work.health[i] < 0) continue;
    const std::uint8_t excluded = options.excluded_sats[sat - 1];
    if (excluded == 1) continue;
    if (excluded != 2 && work.health[i] != 0) continue;

    double var_troposphere = 0.0;
    // The first pass always uses troposphere option 1, whatever the options say.
    const double troposphere = TroposphereCorrection(
        position, azel, iteration > 0 ? options.troposphere_option : 1, &var_troposphere);

    const bool second_group = InSecondClockGroup(system);
    // Measured minus modelled range: geometry plus receiver clock, minus the satellite clock in
    // metres, plus troposphere delay.
    double residual = pseudorange - (range + x[3] - SPEED_OF_LIGHT * work.dts[2 * i] + troposphere);
    if (second_group) residual -= x[4];
    if (!std::isfinite(residual)) continue;

    v[nv] = residual;
    double* row = h + MAX_POSITION_PARAMETERS * nv;
    row[0] = -unit[0];
    row[1] = -unit[1];
    row[2] = -unit[2];
    row[3] = 1.0;
    row[4] = second_group ? 1.0 : 0.0;
    ++group_count[second_group ? 1 : 0];

    var[nv] = MeasurementVariance(azel[1], system, options) + work.var_eph[i] + var_pseudorange +
              var_troposphere;
    work.used[i] = 1;
    work.residuals[i] = residual;
    ++nv;
  }
  // With only one group present the fifth column would be all zeros and leave the normal matrix
  // singular. The rows are therefore packed to stride 4, and this works in place because each
  // source index lies at or past its destination.
  if (group_count[0] > 0 && group_count[1] > 0) {
    *nx = 5;
  } else {
    *nx = 4;
    for (int j = 0; j < nv; ++j) {
      for (int k = 0; k < 4; ++k) h[k + 4 * j] = h[k + MAX_POSITION_PARAMETERS * j];
    }
  }
  return nv;
}

double CSPP::MeasurementVariance(double elevation, int system,
                                 const PositioningOptions& options) const {
  // Variance is (factor·a)²·(b² + c²/sin el); for example factor 1, a = 1, b = c = 0.3 and 30°
  // elevation give 0.09 + 0.18 = 0.27 m².
  const double factor = system == core::SYS_GLONASS ? 1.5 : (system == core::SYS_SBAS ? 3.0 : 1.0);
  const double a = options.error_factors[0];
  const double b = options.error_factors[1];
  const double c = options.error_factors[2];
  return factor * factor * a * a * (b * b + c * c / std::sin(elevation));
}

// h holds one nx-long row per observation. The result is dx = (H Hᵀ)⁻¹ H v with q = (H Hᵀ)⁻¹, and
// it returns -1 for an nx out of range or a singular matrix.
int CSPP::LeastSquares(const double* h, const double* v, int nx, int nv, double* dx,
                       double* q) const {
  double hv[MAX_POSITION_PARAMETERS];
  if (nx > MAX_POSITION_PARAMETERS || nx <= 0) return -1;
  MultiplyMatrices("NN", nx, 1, nv, 1.0, h, v, 0.0, hv);
  MultiplyMatrices("NT", nx, nx, nv, 1.0, h, h, 0.0, q);
  if (InvertMatrix(nx, q) != 0) return -1;
  MultiplyMatrices("NN", nx, 1, nx, 1.0, q, hv, 0.0, dx);
  return 0;
}

int CSPP::ValidateSolution(const double* v, int nx, int nv, const Work& work, int n,
                           const PositioningOptions& options, Dop* dop) const {
  // The test only runs with redundancy; for example nv = 7 and nx = 4 give 3 degrees of freedom
  // and a threshold of 16.3.
  if (nv > nx) {
    const double sum_of_squares = Dot(v, v, nv);
    const int freedom = nv - nx;
    const double threshold = CHI_SQUARE_THRESHOLD[(freedom > 100 ? 100 : freedom) - 1];
    if (sum_of_squares > threshold) return 0;
  }
  double azel[2 * MAX_OBS];
  int ns = 0;
  for (int i = 0; i < n && i < MAX_OBS; ++i) {
    if (!work.used[i]) continue;
    azel[2 * ns] = work.azel[2 * i];
    azel[2 * ns + 1] = work.azel[2 * i + 1];
    ++ns;
  }
  DilutionOfPrecision(ns, azel, options.elevation_mask_rad, dop);
  return 1;
}

// Every Dop value stays 0 unless at least four satellites above both the mask and the horizon give
// an invertible matrix. Each row is the local east, north and up line of sight plus a clock
// column.
void CSPP::DilutionOfPrecision(int n, const double* azel, double elevation_mask, Dop* dop) const {
  *dop = Dop{};
  double h[4 * MAX_DOP_SATELLITES];
  int rows = 0;
  for (int i = 0; i < n && i < MAX_DOP_SATELLITES; ++i) {
    const double azimuth = azel[2 * i];
    const double elevation = azel[2 * i + 1];
    if (elevation < elevation_mask || elevation <= 0.0) continue;
    const double cos_el = std::cos(elevation);
    h[4 * rows] = cos_el * std::sin(azimuth);
    h[4 * rows + 1] = cos_el * std::cos(azimuth);
    h[4 * rows + 2] = std::sin(elevation);
    h[4 * rows + 3] = 1.0;
    ++rows;
  }
  if (rows < 4) return;
  double q[16];
  MultiplyMatrices("NT", 4, 4, rows, 1.0, h, h, 0.0, q);
  if (InvertMatrix(4, q) != 0) return;
  // Negative diagonal terms from rounding give 0 instead of a NaN.
  auto root = [](double value) { return value >= 0.0 ? std::sqrt(value) : 0.0; };
  dop->gdop = root(q[0] + q[5] + q[10] + q[15]);
  dop->pdop = root(q[0] + q[5] + q[10]);
  dop->hdop = root(q[0] + q[5]);
  dop->vdop = root(q[10]);
}

// Velocity starts at zero with the receiver position held fixed. On any failure pos_vel[3..5] keep
// the zeros written by EstimatePosition.
void CSPP::EstimateVelocity(const core::satobs_t* obs, int n, const Work& work, const NavSet& nav,
                            core::sol_t* sol) const {
  double x[4] = {0.0, 0.0, 0.0, 0.0};  // velocity (m/s) and clock drift (m/s)
  double v[MAX_OBS], h[4 * MAX_OBS], dx[4], q[16];
  const double receiver[3] = {sol->pos_vel[0], sol->pos_vel[1], sol->pos_vel[2]};
  for (int iteration = 0; iteration < MAX_ITERATIONS; ++iteration) {
    const int nv = DopplerResiduals(obs, n, work, nav, receiver, x, v, h);
    if (nv < 4) return;
    if (LeastSquares(h, v, 4, nv, dx, q) != 0) return;
    for (int k = 0; k < 4; ++k) x[k] += dx[k];
    if (!std::isfinite(x[0]) || !std::isfinite(x[1]) || !std::isfinite(x[2])) return;
    if (Norm(dx, 4) < VELOCITY_CONVERGENCE_MPS) {
      for (int k = 0; k < 3; ++k) sol->pos_vel[3 + k] = x[k];
      return;
    }
  }
}

// Uses only satellites the position fix used, and only those with a Doppler value, a known
// first-frequency wavelength and a nonzero satellite velocity. The line of sight is rebuilt from
// the stored angles and rotated from local east-north-up to ECEF by the transposed rotation.
int CSPP::DopplerResiduals(const core::satobs_t* obs, int n, const Work& work, const NavSet& nav,
                           const double* receiver, const double* x, double* v, double* h) const {
  const Geodetic position = EcefToGeodetic(receiver);
  double rotation[9];
  EnuRotation(position, rotation);
  int nv = 0;
  for (int i = 0; i < n && i < MAX_OBS; ++i) {
    const int sat = obs[i].sat;
    if (sat < 1 || sat > core::MaxSatellites) continue;
    const double lambda = nav.lam[sat - 1][0];
    const double* rs = work.rs + 6 * i;
    if (!work.used[i] || obs[i].d[0] == 0.0f || !std::isfinite(obs[i].d[0]) || lambda == 0.0 ||
        Norm(rs + 3, 3) <= 0.0) {
      continue;
    }
    const double azimuth = work.azel[2 * i];
    const double elevation = work.azel[2 * i + 1];
    const double cos_el = std::cos(elevation);
    const double enu[3] = {cos_el * std::sin(azimuth), cos_el * std::cos(azimuth),
                           std::sin(elevation)};
    double unit[3];
    MultiplyMatrices("TN", 3, 1, 3, 1.0, rotation, enu, 0.0, unit);

    double relative[3];
    for (int k = 0; k < 3; ++k) relative[k] = rs[3 + k] - x[k];
    const double rate = Dot(relative, unit, 3) + SAGNAC_RATE * (rs[4] * receiver[0] + rs[1] * x[0] -
                                                                rs[3] * receiver[1] - rs[0] * x[1]);
    // The Doppler times wavelength, negated, is the measured range rate. The model is geometric
    // rate plus receiver drift minus the satellite clock drift in metres per second.
    v[nv] = -lambda * obs[i].d[0] - (rate + x[3] - SPEED_OF_LIGHT * work.dts[2 * i + 1]);
    h[4 * nv] = -unit[0];
    h[4 * nv + 1] = -unit[1];
    h[4 * nv + 2] = -unit[2];
    h[4 * nv + 3] = 1.0;
    ++nv;
  }
  return nv;
}

}  // namespace morvex::gnss
