// Stop-and-go site occupations embedded in the raw data.
#pragma once

namespace morvex::core {

class CStation;

// Scans the open input (m_rawFile) for point records and fills m_pointList.
void ScanSiteOccupations(CStation& station);

}  // namespace morvex::core
