// Event records of the stop-and-go site occupations found in the raw data
// (decoders/point_records.h), written before the epochs they precede.
#pragma once

#include <string>

#include "core/records.h"

namespace morvex::core {
class CStation;
}

namespace morvex::rinex {

// Appends to `out` the event lines that belong before `epoch` (lines end with
// "\n"; the writer turns them into CR LF). Called before each epoch while
// m_eventCount > 0; the state lives in the context (m_siteEvents).
void WriteSiteEvents(core::CStation& station, const core::Obs_Data& epoch, std::string& out);

}  // namespace morvex::rinex
