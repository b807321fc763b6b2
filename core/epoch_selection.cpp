#include "core/epoch_selection.h"

#include <cmath>

namespace morvex::core {

namespace {

// 1980-01-06 00:00:00, the start of GPS week 0, in seconds since 1970.
constexpr std::int64_t GPS_EPOCH_S = 315964800;
constexpr double MS_PER_S = 1000.0;
// Far beyond any GNSS time; keeps the milliseconds below within 64 bits.
constexpr std::int64_t MAX_TIME_S = std::int64_t{1} << 40;

// a - b in seconds.
double Difference(GnssTime a, GnssTime b) {
  return static_cast<double>(a.time - b.time) + (a.sec - b.sec);
}

std::int64_t IntervalMs(double seconds) { return std::llround(seconds * MS_PER_S); }

}  // namespace

bool ValidDecimationInterval(double seconds) {
  if (seconds == 0.0) return true;
  if (!std::isfinite(seconds) || seconds < MIN_DECIMATION_INTERVAL_S ||
      seconds > MAX_DECIMATION_INTERVAL_S) {
    return false;
  }
  // Whole milliseconds, allowing for the binary form of a typed decimal.
  return std::fabs(seconds * MS_PER_S - static_cast<double>(IntervalMs(seconds))) < 1e-6;
}

bool SelectionActive(const ConversionSettings& settings) {
  return settings.decimationInterval != 0.0 || settings.windowStart.has_value() ||
         settings.windowEnd.has_value();
}

bool InTimeWindow(const ConversionSettings& settings, GnssTime time) {
  if (settings.windowStart && Difference(time, *settings.windowStart) < 0.0) return false;
  if (settings.windowEnd && Difference(time, *settings.windowEnd) >= 0.0) return false;
  return true;
}

bool EpochSelected(const ConversionSettings& settings, GnssTime time) {
  if (!InTimeWindow(settings, time)) return false;
  if (settings.decimationInterval == 0.0) return true;
  if (!ValidDecimationInterval(settings.decimationInterval) || !std::isfinite(time.sec) ||
      std::fabs(time.sec) > 1e9 || time.time < -MAX_TIME_S || time.time > MAX_TIME_S) {
    return false;
  }
  const std::int64_t interval_ms = IntervalMs(settings.decimationInterval);
  // Whole seconds and the fraction apart, so that no precision is lost; a
  // receiver's epoch a few microseconds off the second still counts.
  const std::int64_t ms = (time.time - GPS_EPOCH_S) * 1000 + std::llround(time.sec * MS_PER_S);
  const std::int64_t rest = ms % interval_ms;
  return rest == 0;
}

}  // namespace morvex::core
