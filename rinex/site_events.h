// Event records of the stop-and-go site occupations found in the raw data
// (decoders/point_records.h), written before the epochs they precede.
//
// RINEX 2 event lines carry the flag in column 29 and leave the epoch fields
// blank. RINEX 3 readers only take a line starting with ">" as an epoch or
// event record, and some read its epoch fields whatever the flag, so RINEX 3
// files get ">" with the event's time (a new site: the occupation's start; a
// move: its end, or the first epoch for the move the file opens with), the
// flag in column 32 and the count of following records in columns 33-35. The
// records that follow are the same in both versions.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "core/settings.h"

namespace morvex::core {
class CStation;
}

namespace morvex::rinex {

class TextWriter;

// Where the event writer stands within one observation file; every file
// starts from a fresh one.
struct SiteEventState {
  bool movingWritten = false;
  std::uint16_t pointIndex = 0;
  bool siteWritten = false;
  bool betweenSites = true;
};

// Writes the event records that belong before `epoch`. Called before each
// epoch while m_eventCount > 0, with the state of the file being written;
// the version is m_rinexVersion.
void WriteSiteEvents(core::CStation& station, SiteEventState& state, const core::Obs_Epoch& epoch,
                     TextWriter& out);

// Passes over the occupations that ended before the settings' time window
// starts, so that the file begins with the occupation (or the move) under way
// at its first epoch. Nothing happens without a window start.
void SkipSiteEventsBefore(core::CStation& station, SiteEventState& state,
                          const core::ConversionSettings& settings);

}  // namespace morvex::rinex
