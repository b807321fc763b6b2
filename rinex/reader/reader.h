// RINEX observation files with their navigation companions as input.
//
// The reader fills the conversion context: epochs into m_obsList (counted in
// m_epochsDecoded), ephemerides into the context's tables and lists, and a few
// header values. The files it opens are held by the context (m_rawFile,
// m_navFile, m_gnavFile) and closed when the context is released. Runs on the
// conversion's thread; polls the cancel request once per epoch and record.
#pragma once

#include <cstdio>
#include <filesystem>

#include "core/status.h"
#include "rinex/reader/reader_common.h"

namespace morvex::core {
class CStation;
struct FileRun;
}  // namespace morvex::core

namespace morvex::rinex {

// What ReadRinexInput found beside what it put into the context.
struct RinexInputOutcome {
  // Type letter of the input's own header ('O', 'N', 'G', ...); blank when
  // the input is not a RINEX file or could not be read.
  char inputType = ' ';
  // Set when a companion exists but is not a regular file (a FIFO, a device,
  // a folder): nothing is read then.
  core::Status refused;
};

// Reads the observation file and its companions into the context. A missing
// navigation companion means nothing is read; a missing GLONASS companion only
// loses the GLONASS ephemerides. An input or navigation companion that cannot
// be opened is kept in m_ioStatus (the companion only when the input is RINEX:
// for anything else a missing companion is not the reason nothing is read).
RinexInputOutcome ReadRinexInput(const std::filesystem::path& path, core::CStation& station,
                                 core::FileRun& run);

struct CompanionPaths {
  std::filesystem::path nav;   // the input itself when no companion is named
  std::filesystem::path gnav;  // the input itself when no companion is named
};

// Navigation companions of an observation file, by name:
//  - short names: "site2130.13o" -> ".13n" and ".13g" (case kept), ".obs" ->
//    ".nav" and ".gnav", ".OBS" -> ".NAV" and ".GNAV";
//  - long names "SSSSMRCCC_R_YYYYDDDHHMM_PPU_FFU_xO.rnx": the file of the same
//    station and start ending in "_MN.rnx", else "_GN.rnx", looked up in the
//    input's folder and preferring the same period; beside a GPS-only file a
//    "_RN.rnx" file is the GLONASS companion.
// False when the file name has no "." (nothing is read then).
bool FindCompanionPaths(const std::filesystem::path& input, CompanionPaths* companions);

// Reads one open file as what its header says it is, plain or compressed
// (gzip, Compact RINEX). The file is read from its current position to its
// end. Returns the header's type letter, blank when the file is not RINEX.
// A file that cannot be read to its end (damaged, cut, .Z) sets the run's
// I/O status with the reason, naming the file `name`.
char ReadRinexFile(core::CStation& station, core::FileRun& run, std::FILE* file,
                   const std::filesystem::path& name = {});

// Reads the header up to "END OF HEADER" and returns the type letter of its
// "RINEX VERSION / TYPE" line, or a blank when the file is not RINEX (no such
// line among the first 16 labelled lines, or no end of header).
char ReadRinexHeader(core::CStation& station, core::FileRun& run, LineReader& reader,
                     RinexFileState& state);

}  // namespace morvex::rinex
