#include "conversion/approx_position.h"

#include <new>
#include <string>

#include "core/station.h"
#include "gnss/models.h"
#include "gnss/spp.h"

namespace morvex::conversion {

using namespace core;

namespace {

constexpr float NO_QUALITY = 999999.0f;
// The navigation set carries the leap seconds of the GPS ephemerides it was
// built for; positioning does not read them.
constexpr int NAV_SET_LEAP_SECONDS = 16;

// GLONASS FDMA carriers (GLONASS ICD 3.3.1.4): base plus channel times step, Hz.
constexpr double GLONASS_G1_BASE_HZ = 1.602e9;
constexpr double GLONASS_G1_STEP_HZ = 562500.0;
constexpr double GLONASS_G2_BASE_HZ = 1.246e9;
constexpr double GLONASS_G2_STEP_HZ = 437500.0;
// c / 1575.42 MHz, c / 1227.60 MHz, c / 1176.45 MHz.
constexpr double WAVELENGTH_L1 = 0.19029367279836487;
constexpr double WAVELENGTH_L2 = 0.24421021342456825;
constexpr double WAVELENGTH_L5 = 0.25482804879085386;

constexpr int MIN_SATELLITES = 4;

// The observations of `all` whose system is one of `systems`, in order.
int SelectSystems(const satobs_t* all, int n, int systems, satobs_t* selected) {
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    if ((SatelliteSystem(all[i].sat) & systems) != 0) selected[kept++] = all[i];
  }
  return kept;
}

// Positions one epoch with every system of the options. A wrong ephemeris of
// one system (BeiDou records read with the wrong time scale, say) makes the
// joint solution fail its residual test and would cost the epoch the
// position the other system gives on its own; so a failed joint solution is
// tried again with GPS alone and then with BeiDou alone, each from the same
// start. True with a validated solution in *sol.
bool PositionEpoch(const gnss::CSPP& spp, const gnss::NavSet& nav, const satobs_t* all, int n,
                   const gnss::PositioningOptions& options, sol_t* sol, gnss::Dop* dop,
                   std::string* message) {
  int present = 0;
  for (int i = 0; i < n; ++i) present |= SatelliteSystem(all[i].sat);
  const int joint = options.nav_systems & present;
  // Each system alone only where the epoch holds another one as well.
  const int tries[] = {joint, joint != SYS_GPS ? joint & SYS_GPS : 0,
                       joint != SYS_BEIDOU ? joint & SYS_BEIDOU : 0};
  satobs_t selected[MAX_EPOCH_SATELLITES];
  const sol_t start = *sol;
  bool tried = false;
  for (const int systems : tries) {
    if (systems == 0) continue;
    const int kept = SelectSystems(all, n, systems, selected);
    if (kept < MIN_SATELLITES) continue;
    if (tried) *sol = start;
    tried = true;
    if (spp.PointPosition(nav, message, kept, selected, options, sol, dop)) return true;
  }
  return false;
}

}  // namespace

double CarrierWavelengthFromList(const gnss::NavSet& nav, int slot, int sat) {
  if (SatelliteSystem(sat) == SYS_GLONASS) {
    if (slot != 0 && slot != 1) return 0.0;
    for (const geph_t& geph : nav.geph) {
      if (geph.sat != sat) continue;
      const double k = geph.freq_channel;
      return slot == 0 ? gnss::SPEED_OF_LIGHT / (GLONASS_G1_BASE_HZ + k * GLONASS_G1_STEP_HZ)
                       : gnss::SPEED_OF_LIGHT / (GLONASS_G2_BASE_HZ + k * GLONASS_G2_STEP_HZ);
    }
    return 0.0;
  }
  switch (slot) {
    case 0:
      return WAVELENGTH_L1;
    case 1:
      return WAVELENGTH_L2;
    case 2:
      return WAVELENGTH_L5;
    default:
      return 0.0;
  }
}

int BuildNavSet(const CStaPos& station, gnss::NavSet* nav) {
  *nav = gnss::NavSet{};
  try {
    nav->eph.reserve(station.m_gpsEphList.size() + station.m_bdsEphList.size());
    for (const eph_t& source : station.m_gpsEphList) {
      eph_t eph = source;
      eph.a = eph.sqrt_a * eph.sqrt_a;
      nav->eph.push_back(eph);
    }
    for (const eph_t& source : station.m_bdsEphList) {
      eph_t eph = source;
      eph.a = eph.sqrt_a * eph.sqrt_a;
      // The context keeps BeiDou PRNs; positioning needs satellite numbers.
      eph.sat = SatelliteNumber(source.sat, SYS_BEIDOU);
      nav->eph.push_back(eph);
    }
    nav->geph = station.m_gloEphList;
  } catch (const std::bad_alloc&) {
    nav->eph.clear();
    nav->geph.clear();
    return 0;
  }
  for (int i = 0; i < 4; ++i) {
    nav->ion_gps[i] = station.m_ionAlpha[i];
    nav->ion_gps[i + 4] = station.m_ionBeta[i];
  }
  nav->leap_seconds = NAV_SET_LEAP_SECONDS;
  for (int sat = 1; sat <= MaxSatellites; ++sat) {
    for (int slot = 0; slot < 3; ++slot) {
      nav->lam[sat - 1][slot] = CarrierWavelengthFromList(*nav, slot, sat);
    }
  }
  return 1;
}

int ComputeApproxPosition(CStaPos& station, FileRun& run) {
  gnss::NavSet nav;
  if (!BuildNavSet(station, &nav)) return 0;

  gnss::PositioningOptions options;
  options.nav_systems |= SYS_GPS | SYS_BEIDOU;

  // A temporary file that cannot be read again gives no position here; the
  // observation writer rewinds it too and reports the failure for the file.
  if (!station.m_epochFile.Rewind()) return 0;
  const int count = station.m_epochsDecoded < APPROX_POSITION_MAX_EPOCHS
                        ? station.m_epochsDecoded
                        : APPROX_POSITION_MAX_EPOCHS;

  const gnss::CSPP spp;
  float best_quality = NO_QUALITY;
  double best_position[3] = {0.0, 0.0, 0.0};
  // One record for the whole pass: each epoch starts from the previous solution.
  sol_t sol{};
  gnss::Dop dop;
  std::string message;
  Obs_Data epoch = EmptyObsData();
  satobs_t all[MAX_EPOCH_SATELLITES];

  for (int e = 0; e < count; ++e) {
    if (CancelRequested(run)) return 1;
    if (!station.m_epochFile.ReadNext(&epoch)) break;
    ToSatObs(epoch, all);
    const int n =
        epoch.n < 0 ? 0 : (epoch.n > MAX_EPOCH_SATELLITES ? MAX_EPOCH_SATELLITES : epoch.n);
    if (!PositionEpoch(spp, nav, all, n, options, &sol, &dop, &message)) continue;

    for (int k = 0; k < 3; ++k) station.m_approxPos[k] = sol.pos_vel[k];
    station.m_solList.push_back(sol);
    ++station.m_solCount;
    const float quality = sol.cov[0] + sol.cov[1] + sol.cov[2];
    if (quality < best_quality) {
      best_quality = quality;
      for (int k = 0; k < 3; ++k) best_position[k] = sol.pos_vel[k];
    }
  }
  if (best_quality < NO_QUALITY) {
    for (int k = 0; k < 3; ++k) station.m_approxPos[k] = best_position[k];
  }
  return 1;
}

}  // namespace morvex::conversion
