// The user's choices of file names, decimation and time window, checked by
// one rule for the command line and the desktop program before they enter a
// file's settings. The rule says which choice is wrong; each front end words
// and shows that in its own way (an option error naming the option, a
// message beside the field it puts the cursor in).
#pragma once

#include <optional>
#include <string>

#include "core/records.h"

namespace morvex::conversion {

// In the order the choices are checked: the first one wrong is reported.
enum class OutputChoice {
  kLongNames,           // long names asked for a RINEX 2 version
  kCountryCode,         // not three letters
  kDecimationInterval,  // not 0.001 to 86400 s in whole milliseconds
  kWindowStart,         // not a date and time
  kWindowEnd,           // not a date and time
  kWindowOrder,         // the end is not after the start
};

// The choices as the user gave them; what is not given is left alone.
struct OutputChoices {
  // The version the long names are checked against; none where the front end
  // lets the version decide alone (the desktop's box says long names are
  // those of RINEX 3, and a RINEX 2 file keeps its short name there).
  std::optional<std::string> versionText;
  bool longFileNames = false;
  std::optional<std::string> countryCode;
  // Seconds; not a number when the text was none.
  std::optional<double> decimationInterval;
  // ISO date and time in GPS time ("2013-10-09 16:05:00" or with "T").
  std::optional<std::string> windowStart;
  std::optional<std::string> windowEnd;
};

// The values of choices that passed, ready for the settings.
struct CheckedOutputChoices {
  std::optional<std::string> countryCode;  // upper case
  std::optional<double> decimationInterval;
  std::optional<core::GnssTime> windowStart;
  std::optional<core::GnssTime> windowEnd;
};

// The first choice that is wrong, or none; `checked` then holds the values.
std::optional<OutputChoice> CheckOutputChoices(const OutputChoices& choices,
                                               CheckedOutputChoices* checked);

}  // namespace morvex::conversion
