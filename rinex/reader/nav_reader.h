// The navigation half of the RINEX reader: header values of navigation files
// and their ephemeris records, stored into the conversion context as the
// receiver decoders store theirs (GPS, Galileo and QZSS into m_gpsEphList,
// GLONASS into m_gloEphList; BeiDou and SBAS records are read over).
#pragma once

#include <string_view>

#include "core/records.h"
#include "rinex/reader/reader_common.h"

namespace morvex::core {
class CStation;
struct FileRun;
}  // namespace morvex::core

namespace morvex::rinex {

// Numbers of a GPS-style and of a GLONASS (or SBAS) record.
constexpr int NAV_VALUE_COUNT = 31;
constexpr int GLONASS_VALUE_COUNT = 15;

// One header line of a GPS or mixed navigation file ("N").
void ReadNavHeaderLine(core::CStation& station, std::string_view line);
// One header line of a RINEX 2 GLONASS navigation file ("G").
void ReadGlonassNavHeaderLine(core::CStation& station, std::string_view line);

// Reads the records of the body to the end of the file. `version` is the
// file's integer version; `system` the system code of its records (RINEX 3:
// replaced by each record's own letter).
void ReadNavRecords(core::CStation& station, core::FileRun& run, LineReader& reader, int version,
                    int system);

// Builds and stores one GPS, Galileo or QZSS record from its 31 numbers;
// other satellites and records with unusable values are dropped. True when
// stored.
bool StoreNavEphemeris(const double* values, core::CStation& station, int sat, core::GnssTime toc);

// Builds and stores one GLONASS record from its 15 numbers; `toc` is the
// record's epoch in UTC. True when stored.
bool StoreGlonassEphemeris(core::CStation& station, int sat, core::GnssTime toc,
                           const double* values, int version);

}  // namespace morvex::rinex
