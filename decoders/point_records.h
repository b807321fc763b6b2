// Stop-and-go site occupations embedded in the raw data: point records with
// sync 0x01 0x0B 0xF4 mark when the antenna was set up on a named point and
// when it left. They become RINEX event records in the observation file
// (rinex/site_events.h).
#pragma once

namespace morvex::core {
class CStation;
}

namespace morvex::decoders {

// Scans the open input (m_rawFile) from its start for point records, appends
// each occupation to m_pointList and counts it in m_eventCount.
void ScanSiteOccupations(core::CStation& station);

}  // namespace morvex::decoders
