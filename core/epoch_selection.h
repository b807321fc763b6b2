// Which decoded epochs go into the observation file: every one, unless the
// settings ask for a time window or for decimation. The choice is made while
// writing, so the approximate position still sees the first epochs of the
// file; the first, second and last chosen epochs are noted while decoding
// (AppendEpoch), so that the header can be written without a pass of its own.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "core/settings.h"

namespace morvex::core {

// Decimation intervals are whole milliseconds from 1 ms to one day.
constexpr double MIN_DECIMATION_INTERVAL_S = 0.001;
constexpr double MAX_DECIMATION_INTERVAL_S = 86400.0;

// True when the settings keep only some epochs.
bool SelectionActive(const ConversionSettings& settings);

// The time lies in the window: at or after windowStart, before windowEnd.
bool InTimeWindow(const ConversionSettings& settings, GnssTime time);

// The epoch at `time` is written: it lies in the window and, with decimation,
// its GPS time (counted from the GPS epoch 1980-01-06, rounded to the
// millisecond) is a whole multiple of the interval.
bool EpochSelected(const ConversionSettings& settings, GnssTime time);

// A valid decimation interval: 0, or whole milliseconds within the limits.
bool ValidDecimationInterval(double seconds);

// The epochs chosen so far, in the order they were decoded.
struct SelectedEpochs {
  std::int64_t count = 0;
  Obs_Epoch first{};
  Obs_Epoch second{};
  Obs_Epoch last{};

  void Note(const Obs_Epoch& epoch) {
    if (count == 0) first = epoch;
    if (count == 1) second = epoch;
    last = epoch;
    ++count;
  }
};

}  // namespace morvex::core
