// The observation half of the RINEX reader: header lines of an observation
// file and its epochs, read into the conversion context's m_obsList.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/not_kept.h"
#include "core/records.h"
#include "rinex/reader/reader_common.h"

namespace morvex::core {
class CStation;
struct FileRun;
}  // namespace morvex::core

namespace morvex::rinex {

// What an epoch line says. `count` is the number of lines that follow it (the
// satellites, or the special records of flags 3 to 5); 0 when the line is not
// an epoch line.
struct EpochLine {
  int count = 0;
  int flag = 0;
  core::Obs_Epoch epoch = {};
  // RINEX 2 only: satellite numbers of the first 64 identifiers (0 for an
  // identifier that names no satellite) and their system letters (G for a
  // plain number).
  std::array<std::uint8_t, core::MAX_EPOCH_SATELLITES> sats = {};
  std::array<char, core::MAX_EPOCH_SATELLITES> letters = {};
};

// One labelled header line of an observation file. Observation type lists may
// continue on the following lines, which are read from `reader`.
void ReadObsHeaderLine(core::CStation& station, LineReader& reader, std::string_view line,
                       RinexFileState& state);

// Reads an epoch line (and, for RINEX 2, the continuation lines of its
// satellite list; the count is then at most the identifiers those lines hold,
// and a line that is no continuation is left for the next read).
EpochLine ReadObsEpochLine(LineReader& reader, std::string_view line, const RinexFileState& state);

// Fills one satellite entry from its line (RINEX 2: and its continuation
// lines). For RINEX 2 the entry's `sat` is set by the caller beforehand.
// Returns false, with the entry's values untouched, when the line names no
// satellite; RINEX 2 continuation lines are still read over then. A RINEX 2
// continuation line that is not laid out as observations (damage, or the next
// epoch's line) is left unread; *damaged, when given, is then set and the
// result is false. Values that the entry has no place for (and those of a
// line that names no satellite) are counted in *notKept when it is given.
bool ReadObsSatellite(LineReader& reader, std::string_view line, core::Obs_Sat* entry,
                      const RinexFileState& state, bool* damaged = nullptr,
                      core::NotKeptTally* notKept = nullptr);

// Reads the epochs of the body into m_obsList, replacing what it held. A line
// that does not parse (RINEX 2) ends its epoch, which keeps the satellites read
// before it; reading goes on at the next line that parses as an epoch line.
// Observations the epochs have no place for are counted in m_notKept.
void ReadObsBody(core::CStation& station, core::FileRun& run, LineReader& reader,
                 const RinexFileState& state);

}  // namespace morvex::rinex
