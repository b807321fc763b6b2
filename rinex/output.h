// RINEX output of one decoded input.
#pragma once

namespace morvex::core {
class CStation;
}

namespace morvex::rinex {

// Writes the observation and navigation files of the context. Failures are
// kept in m_ioStatus; completed files are listed in m_outputs.
void WriteRinexFiles(core::CStation& station);

}  // namespace morvex::rinex
