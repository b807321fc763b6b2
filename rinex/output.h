// RINEX output of one decoded input: the observation file and the navigation
// files, in the folder "Rinex" beside the input (or the context's m_outputDir).
#pragma once

#include <filesystem>
#include <string>

namespace morvex::core {
class CStation;
struct FileRun;
struct Obs_Data;
}  // namespace morvex::core

namespace morvex::rinex {

// Writes the observation and navigation files of the context, in the order
// GLONASS, BeiDou (RINEX 2 only), navigation, observation. Reads the epochs
// from the temporary epoch file with the run's settings; fills m_rinexVersion,
// m_interval and, when it is empty, m_runDate (a caller that fills it gets
// that date in the headers). The files are written under temporary names and
// renamed only when all of them are complete, the observation file last;
// their paths are then appended to the run's m_outputs. The first failure is
// kept in the run's m_ioStatus; after a failure or a cancel request no file of
// this call is left, and no earlier file of the same name is touched.
void WriteRinexFiles(core::CStation& station, core::FileRun& run);

// Writes the observation file at `path` alone (complete or not at all):
// header, then every epoch of the temporary epoch file with the site events
// that precede it.
void WriteObservationFile(core::CStation& station, core::FileRun& run,
                          const std::filesystem::path& path, const core::Obs_Data& first,
                          const core::Obs_Data& last);

// The output names without their suffix: folder / (file name up to and with
// its last "."), or the file name and "." when it has none.
std::filesystem::path OutputBase(const std::filesystem::path& folder,
                                 const std::filesystem::path& input);

}  // namespace morvex::rinex
