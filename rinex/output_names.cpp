/*
 * Builds the paths of one input's RINEX files. NameOutputFiles uses long names only for RINEX 3
 * with `longFileNames`. A long name joins the station field from LongNameStation, the start time,
 * the period from LongNamePeriod, the interval from LongNameFrequency and a system letter.
 * Otherwise the short form is used: the base from OutputBase, the two-digit year and a type
 * letter. ".gz" is added to every name when output is gzipped.
 */
#include "rinex/output_names.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/path_text.h"
#include "gnss/time.h"
#include "rinex/obs_types.h"
#include "rinex/output.h"

namespace morvex::rinex {

namespace {

constexpr double QUARTER_HOUR_S = 900.0;
constexpr double QUARTERS_PER_HOUR = 4;
constexpr long long MINUTES_PER_QUARTER = 15;
constexpr double HOURS_PER_DAY = 24;
constexpr double HOUR_S = 3600.0;
constexpr double DAY_S = 86400.0;
constexpr int MAX_COUNT = 99;  // two digits
// A span a hair beyond a period (a fraction of a second) still fits it.
constexpr double PERIOD_SLACK_S = 1e-3;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Callers keep `value` within 0..99, so the result is two digits and the unit letter, well inside
// `text`.
std::string TwoDigits(long long value, char unit) {
  char text[8];
  std::snprintf(text, sizeof text, "%02lld%c", value, unit);
  return text;
}

std::string TwoDigitYear(int year) {
  // Adding 100 before the second modulo keeps negative years in range: -1 gives -1 + 100 = 99,
  // which prints "99".
  const int yy = ((year % 100) + 100) % 100;
  return {static_cast<char>('0' + yy / 10), static_cast<char>('0' + yy % 10)};
}

// The system letter of a single-system file, else "M" (mixed).
char DataTypeSystem(int systems) {
  // A letter is chosen only when `systems` equals one entry of SYSTEM_ORDER exactly. Any other
  // mix, 0 included, falls through to 'M'.
  for (std::size_t k = 0; k < core::SYSTEM_ORDER.size(); ++k) {
    if (systems == core::SYSTEM_ORDER[k]) return core::SYSTEM_LETTERS[k];
  }
  return 'M';
}

double Seconds(const core::Obs_Epoch& epoch) {
  const core::GnssTime t = epoch.time;
  return static_cast<double>(t.time) + t.sec;
}

}  // namespace

bool ValidCountryCode(std::string_view code) {
  return code.size() == 3 && IsLetter(code[0]) && IsLetter(code[1]) && IsLetter(code[2]);
}

std::string LongNameStation(std::string_view marker, std::string_view country) {
  std::string id;
  // The fixed form is four letters or digits, two digits, then three letters, nine characters in
  // all.
  const bool whole =
      marker.size() == 9 && (IsLetter(marker[0]) || IsDigit(marker[0])) &&
      (IsLetter(marker[1]) || IsDigit(marker[1])) && (IsLetter(marker[2]) || IsDigit(marker[2])) &&
      (IsLetter(marker[3]) || IsDigit(marker[3])) && IsDigit(marker[4]) && IsDigit(marker[5]) &&
      IsLetter(marker[6]) && IsLetter(marker[7]) && IsLetter(marker[8]);
  if (whole) {
    for (char c : marker) id += Upper(c);
  } else {
    // Otherwise the first four letters or digits are kept and other characters are skipped. For
    // example, "ab-c1" becomes "ABC1", then "ABC100XXX".
    for (char c : marker) {
      if (id.size() == 4) break;
      if (IsLetter(c) || IsDigit(c)) id += Upper(c);
    }
    id.resize(4, 'X');
    id += "00XXX";
  }
  // A valid `country` overwrites characters 6..8 (CCC). Without one, a whole marker keeps its own
  // three letters and any other marker keeps "XXX".
  if (ValidCountryCode(country)) {
    for (std::size_t i = 0; i < 3; ++i) id[6 + i] = Upper(country[i]);
  }
  return id;
}

std::string LongNamePeriod(double span_s) {
  if (!std::isfinite(span_s)) return "00U";
  // Rounded up: quarter hours below an hour, whole hours below a day, whole
  // days beyond, as archives name a 2-hour file "02H".
  const double span = span_s - PERIOD_SLACK_S;
  // The slack lets a span just past a boundary round down: 7200.0005 s becomes 7199.9995 s, which
  // is 8 quarters, not below 4, so ceil gives 2 hours, "02H". max() turns a span of zero or less
  // into "15M".
  const double quarters = std::max(1.0, std::ceil(span / QUARTER_HOUR_S));
  if (quarters < QUARTERS_PER_HOUR) {
    return TwoDigits(static_cast<long long>(quarters) * MINUTES_PER_QUARTER, 'M');
  }
  const double hours = std::ceil(span / HOUR_S);
  if (hours < HOURS_PER_DAY) return TwoDigits(static_cast<long long>(hours), 'H');
  const double days = std::ceil(span / DAY_S);
  if (days > MAX_COUNT) return "00U";
  return TwoDigits(static_cast<long long>(days), 'D');
}

std::string LongNameFrequency(double interval_s) {
  if (!std::isfinite(interval_s) || interval_s <= 0.0) return "00U";
  // Sub-second intervals are named by their rate: 0.1 s is 10 Hz, "10Z". 0.001 s is 1000 Hz, which
  // is past 99, but 1000 is a multiple of 100, so it becomes "10C".
  if (interval_s < 1.0) {
    const long long hz = std::llround(1.0 / interval_s);
    if (hz <= MAX_COUNT) return TwoDigits(hz, 'Z');
    if (hz % 100 == 0 && hz / 100 <= MAX_COUNT) return TwoDigits(hz / 100, 'C');
    return "00U";
  }
  if (interval_s < 60.0) return TwoDigits(std::llround(interval_s), 'S');
  if (interval_s < HOUR_S) return TwoDigits(std::llround(interval_s / 60.0), 'M');
  if (interval_s < DAY_S) return TwoDigits(std::llround(interval_s / HOUR_S), 'H');
  const long long days = std::llround(interval_s / DAY_S);
  return days <= MAX_COUNT ? TwoDigits(days, 'D') : "00U";
}

OutputNames NameOutputFiles(const core::ConversionSettings& settings, const NamingFacts& facts) {
  const bool rinex3 = IsRinex3(facts.version);
  const std::string gz = settings.gzipOutput ? ".gz" : "";
  OutputNames names;
  if (rinex3 && settings.longFileNames) {
    const core::GnssTime start = facts.first.time;
    const gnss::Calendar cal = gnss::TimeToCalendar(start);
    char when[16];
    // Each field is cut by modulo to its width, so `when` holds the four-digit year, three-digit
    // day of year and two two-digit fields.
    std::snprintf(when, sizeof when, "%04d%03d%02d%02d", static_cast<int>(cal[0]) % 10000,
                  gnss::DayOfYear(start) % 1000, static_cast<int>(cal[3]) % 100,
                  static_cast<int>(cal[4]) % 100);
    // Adding one interval counts the last epoch's own slot. For example, 00:00:00 to 23:59:30 at
    // 30 s gives 86400 s, which becomes "01D".
    const double span = Seconds(facts.last) - Seconds(facts.first) + facts.interval;
    // Without a marker name the input file's name stands for the station,
    // as it does in the short names.
    const std::string marker =
        facts.marker.empty() ? core::PathToUtf8(facts.input.stem()) : facts.marker;
    const std::string prefix = LongNameStation(marker, settings.countryCode) + "_R_" + when + "_" +
                               LongNamePeriod(span) + "_";
    const char system = DataTypeSystem(settings.outputSystems);
    names.observation =
        facts.folder /
        core::PathFromUtf8(prefix + LongNameFrequency(facts.interval) + "_" + system +
                           (settings.compactRinex ? "O.crx" : "O.rnx") + gz);
    // The navigation name shares the prefix but has no interval field.
    names.navigation = facts.folder / core::PathFromUtf8(prefix + system + "N.rnx" + gz);
    return names;
  }
  // OutputBase ends in ".", so "site123.bin" in 2024 gives "site123.24" followed by the type
  // letter.
  const std::string base =
      core::PathToUtf8(OutputBase(facts.folder, facts.input)) + TwoDigitYear(facts.first.year);
  names.observation = core::PathFromUtf8(base + (settings.compactRinex ? "D" : "O") + gz);
  names.navigation = core::PathFromUtf8(base + "N" + gz);
  names.glonass = core::PathFromUtf8(base + "G" + gz);
  names.beidou = core::PathFromUtf8(base + "C" + gz);
  return names;
}

}  // namespace morvex::rinex
