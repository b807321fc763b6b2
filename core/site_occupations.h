// Stop-and-go site occupations embedded in the raw data: point records with
// sync 0x01 0x0B 0xF4 mark when the antenna was set up on a named point and
// when it left. They become RINEX event records in the observation file.
#pragma once

#include <cstdint>
#include <string>

#include "core/records.h"

namespace morvex::core {

class CStation;

// Where the event writer stands within one observation file.
struct SiteEventState {
  bool movingWritten = false;
  std::uint16_t pointIndex = 0;
  bool siteWritten = false;
  bool betweenSites = true;
};

// Scans the open input (m_rawFile) from its start for point records, appends
// each occupation to m_pointList and counts it in m_eventCount.
void ScanSiteOccupations(CStation& station);

// Appends to `out` the event lines that belong before `epoch` (lines end with
// "\n"; the writer turns them into CR LF). Called before each epoch while
// m_eventCount > 0; the state lives in the context (m_siteEvents).
void WriteSiteEvents(CStation& station, const Obs_Data& epoch, std::string& out);

}  // namespace morvex::core
