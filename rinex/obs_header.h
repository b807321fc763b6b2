// The header of a RINEX observation file, version 2 or 3, and the header
// lines the navigation files share with it.
#pragma once

#include <string>
#include <string_view>

#include "core/records.h"
#include "core/settings.h"
#include "rinex/text_writer.h"

namespace morvex::core {
class CStation;
}

namespace morvex::rinex {

// Name of an input format for the "Format: " comment; empty for an unknown one.
std::string_view FormatName(int format);

// System text of "RINEX VERSION / TYPE" for a set of output systems: RINEX 2
// "G (GPS)" or "M (MIXED)", RINEX 3 one system's letter and name or "M: Mixed".
std::string_view HeaderSystemText(int systems, double version);

// A settings text as it may stand in a header field: at most 63 bytes, and
// control characters (a line end would break the file) as blanks.
std::string HeaderText(std::string_view text);

// The program name of the "PGM / RUN BY / DATE" lines.
std::string_view ProgramName();

// "%-60.60s%-20s\n"
void WriteLabelLine(TextWriter& out, std::string_view text, std::string_view label);
// "PGM / RUN BY / DATE" with the fixed program and run-by texts.
void WriteProgramLine(TextWriter& out, std::string_view run_date);

// "# / TYPES OF OBSERV" of the merged RINEX 2 list (list 0), nine to a line.
void WriteTypesOfObserv(TextWriter& out, const core::ConversionSettings& settings);
// "SYS / # / OBS TYPES" per output system with types, thirteen to a line.
void WriteSysObsTypes(TextWriter& out, const core::ConversionSettings& settings);

// The height of "ANTENNA: DELTA H/E/N": the settings' delta H with the
// header texts on, except for a container whose delta H was left 0 (its own
// "AntHigh:" height is written then); the input's height otherwise.
double HeaderAntennaHeight(const core::CStation& station, const core::ConversionSettings& settings);

// The whole header. `first` and `last` are the first and last epoch records.
// May fill the settings' marker name and receiver number (headerTextsOn 1).
void WriteObservationHeader(TextWriter& out, core::CStation& station,
                            core::ConversionSettings& settings, const core::Obs_Data& first,
                            const core::Obs_Data& last);

}  // namespace morvex::rinex
