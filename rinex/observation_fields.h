// The observation fields of an epoch's satellite lines, written many at a
// time: each field is "%14.3f" of its value (14 blanks for 0, for values at or
// beyond +-1e9 and for values that are not finite) followed by two characters
// of its own (the loss-of-lock digit and a blank, or two blanks).
//
// Fields are 16 characters apart, so a satellite line of RINEX 3 is its
// identifier and one run of fields. On processors with AVX-512 the run is
// formatted eight values at once; elsewhere one value at a time. Both give
// the same characters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/records.h"

namespace morvex::rinex {

constexpr int OBSERVATION_FIELD_CHARS = 16;
// What PutObservationFields may store past the end of its run: the wide form
// writes whole groups of eight fields.
constexpr std::size_t OBSERVATION_FIELDS_SPILL = 7 * OBSERVATION_FIELD_CHARS;

// "%14.3f" of `value`, or 14 blanks as above; returns out + 14.
char* PutObservationFieldValue(char* out, double value);

// The loss-of-lock indicator after a phase: one digit of its three defined
// bits (higher bits would push every later column), or a blank.
inline char LossOfLockCharacter(int lli) {
  const int digit = lli > 0 ? (lli & 7) : 0;
  return digit > 0 ? static_cast<char>('0' + digit) : ' ';
}

// Whether this processor can take the wide form.
bool WideObservationFieldsAvailable();

// What the fields of one satellite line take their values from: up to 16
// values, each with its two characters after (the first in the low byte).
struct FieldSources {
  static constexpr int COUNT = 16;
  alignas(64) double value[COUNT];
  alignas(32) std::uint16_t after[COUNT];
};

// The sources of a satellite entry: the pseudorange, RINEX phase, Doppler and
// signal strength of slots 0..2 at these indices plus the slot, blanks (value
// 0) at the indices between. Phases carry their loss-of-lock digit and a
// blank, everything else two blanks.
constexpr std::uint8_t SOURCE_PSEUDORANGE = 0;
constexpr std::uint8_t SOURCE_BLANK = 3;
constexpr std::uint8_t SOURCE_PHASE = 4;
constexpr std::uint8_t SOURCE_DOPPLER = 8;
constexpr std::uint8_t SOURCE_STRENGTH = 12;
FieldSources SourcesOf(const core::ObsEntry& entry);

// Writes `count` fields at `out`, field j from source pick[j] (< 16); `pick`
// is readable up to `count` rounded up to a multiple of 8. With `wide` (only
// when available), up to OBSERVATION_FIELDS_SPILL more characters after the
// run may be overwritten. Returns out + 16 * count.
char* PutObservationFields(char* out, const FieldSources& sources, const std::uint8_t* pick,
                           int count, bool wide);
// The same with the sources of `entry`.
char* PutEntryFields(char* out, const core::ObsEntry& entry, const std::uint8_t* pick, int count,
                     bool wide);

}  // namespace morvex::rinex
