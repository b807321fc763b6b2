// How decoded BeiDou and GLONASS ephemerides enter the conversion context:
// the latest one per satellite in its slot, every accepted one in the list.
// (GPS ephemerides go through AcceptGpsEphemeris of gps_subframe.h.)
#pragma once

#include "core/records.h"

namespace morvex::core {
class CStation;
}

namespace morvex::decoders {

// Every list keeps an ephemeris once: one equal in every field to a record
// the list holds (data that appear twice in a recording) is not stored again.

// Appends eph to m_gpsEphList unless the list holds the same record; true when
// appended. (The repeat test of the PRN's slot is AcceptGpsEphemeris's.)
bool AppendGpsEphemeris(core::CStation& station, const core::eph_t& eph);

// Stores eph (sat = a BeiDou PRN) unless the PRN's slot already holds one with
// the same toc_sow. An empty slot takes any first ephemeris. True when stored.
bool AcceptBeidouEphemeris(core::CStation& station, const core::eph_t& eph);

// Stores geph (sat = a GLONASS satellite number) unless the slot holds one
// whose toe is within 1 s and whose health is the same. An empty slot takes
// any first ephemeris. True when stored.
bool AcceptGlonassEphemeris(core::CStation& station, const core::geph_t& geph);

}  // namespace morvex::decoders
