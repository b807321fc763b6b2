// Which observation types an observation file carries, per system: chosen
// from what the input format delivers, the user's kinds (C L D S), bands and
// systems, and the RINEX version. The lists are kept in the file's settings
// (ObsTypeLists, ObsTypeCounts), where the header and body writers read them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/settings.h"

namespace morvex::rinex {

// The versions Morvex writes, as the user chooses them, in order.
inline constexpr std::array<std::string_view, 10> WRITTEN_RINEX_VERSIONS = {
    "2.00", "2.10", "2.11", "2.12", "3.00", "3.01", "3.02", "3.03", "3.04", "3.05"};

// The version text of the settings as a number; text that is no number is 0.
double RinexVersionNumber(std::string_view text);
// RINEX 3 rules above 2.99, RINEX 2 rules up to it.
inline bool IsRinex3(double version) { return version > 2.99; }

// Observation code numbers an input format is taken to deliver for system
// index i of SYSTEM_ORDER (any other format: the last row of the table).
std::span<const int> FormatCodeList(int format, int system_index);

// Rebuilds all six lists for a format. `seen`, when given, holds per system
// of SYSTEM_ORDER the code numbers that occur in the file (bit c for code c):
// those the format's list lacks follow its listed codes, in code order, so
// that every decoded signal has its types. A file that holds none of them
// gets the format's lists unchanged.
void BuildObservationTypes(core::ConversionSettings& settings, int format,
                           std::span<const std::uint64_t> seen = {});

// Rebuilds list i from a code list (RINEX 2: adds to the merged list 0).
void AddSystemObservationTypes(core::ConversionSettings& settings, std::span<const int> codes,
                               int system_index);

// Rewrites a three-character type ("C1C") into its RINEX 2 form ("C1", or
// "CA" from 2.12 on) for a system code.
void ToRinex2Type(std::array<char, 4>& type, int system, double version);

// The two-character RINEX 3 code under which a stored code number is written
// for a system. BeiDou signals are stored under GPS-like numbers (B1I as
// "1C"/"1P", B2I as "2P"/"2D") and are written with BeiDou's own codes: B1I
// "1I" in 3.02 and "2I" in every other version, B2I "7I". Empty for numbers
// outside 1..46.
std::string_view Rinex3CodeText(int code, int system, double version);

}  // namespace morvex::rinex
