#include "decoders/ephemeris_store.h"

#include <cmath>

#include "core/station.h"
#include "gnss/time.h"

namespace morvex::decoders {

namespace {
constexpr double GLONASS_SAME_TOE_S = 1.0;
}  // namespace

bool AcceptBeidouEphemeris(core::CStation& station, const core::eph_t& eph) {
  if (core::SatelliteNumber(eph.sat, core::SYS_BEIDOU) == 0) return false;
  core::eph_t& slot = station.m_bdsEph[eph.sat - 1];
  if (slot.sat != 0 && slot.toc_sow == eph.toc_sow) return false;
  station.m_bdsEphList.push_back(eph);
  ++station.m_bdsEphNum;
  slot = eph;
  return true;
}

bool AcceptGlonassEphemeris(core::CStation& station, const core::geph_t& geph) {
  if (core::SatelliteSystem(geph.sat) != core::SYS_GLONASS) return false;
  core::geph_t& slot = station.m_gloEph[core::SatellitePrn(geph.sat) - 1];
  if (slot.sat != 0 && std::fabs(gnss::TimeDiff(geph.toe, slot.toe)) < GLONASS_SAME_TOE_S &&
      slot.health == geph.health) {
    return false;
  }
  station.m_gloEphList.push_back(geph);
  ++station.m_gloEphNum;
  slot = geph;
  return true;
}

}  // namespace morvex::decoders
