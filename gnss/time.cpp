/*
 * Converts between calendar dates, GnssTime values (whole seconds in `time`, fraction in `sec`),
 * GPS, Galileo and BeiDou week/second pairs, UTC and ISO text. Every path goes through
 * CalendarToTime and TimeToCalendar, which count days from 1970-01-01 on the proleptic Gregorian
 * calendar. So `time` is seconds since 1970-01-01 in whatever scale the calendar was given in.
 * Week conversions add weeks to a system's epoch date, and BeiDou time goes through GPS time with
 * a fixed 14 s and week offset. UTC conversions walk the leap second table from the newest row.
 * Only CurrentTime and the functions built on it read outside state, the system clock.
 */
#include "gnss/time.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace morvex::gnss {

namespace {

// Week zero of each system, as calendar dates in that system's own time; WeekToTime and
// TimeToGpsWeek count whole weeks from these.
constexpr Calendar GPS_EPOCH = {1980, 1, 6, 0, 0, 0};
constexpr Calendar GALILEO_EPOCH = {1999, 8, 22, 0, 0, 0};

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil); month may be any value after normalisation to 1..12.
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // Counting the year from March puts the leap day last. Traced for 1970-01-01: y=1969, era=4,
  // yoe=369, doy=306, doe=135080, 4*146097+135080-719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int* year, int* month, int* day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp + (mp < 10 ? 3 : -9);
  *year = static_cast<int>(y + (m <= 2));
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // Rounds toward minus infinity where C++ division truncates: FloorDiv(-1, 86400) is -1, not 0.
  // Times before 1970 therefore fall on the previous day.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

GnssTime Shift(GnssTime t, double seconds) { return TimeAdd(t, seconds); }

GnssTime WeekToTime(const Calendar& epoch, int week, double sow) {
  // Keeps the conversion to int64 below in range; an absurd seconds-of-week value counts as 0.
  if (sow < -1e9 || sow > 1e9) sow = 0.0;
  GnssTime t = CalendarToTime(epoch);
  const std::int64_t whole = static_cast<std::int64_t>(sow);
  t.time += static_cast<std::int64_t>(week) * SECONDS_PER_WEEK + whole;
  t.sec = sow - static_cast<double>(whole);
  return t;
}

}  // namespace

GnssTime CalendarToTime(const Calendar& cal) {
  double s = cal[5];
  std::int64_t carry = 0;
  // One leap-second or negative minute is folded into `carry`. For example, 60.5 becomes 0.5 plus
  // 60 whole seconds.
  if (s >= 60.0) {
    s -= 60.0;
    carry = 60;
  } else if (s < 0.0) {
    s += 60.0;
    carry = -60;
  }
  std::int64_t year = static_cast<std::int64_t>(cal[0]);
  std::int64_t month = static_cast<std::int64_t>(cal[1]);
  const std::int64_t day = static_cast<std::int64_t>(cal[2]);
  const std::int64_t hour = static_cast<std::int64_t>(cal[3]);
  const std::int64_t minute = static_cast<std::int64_t>(cal[4]);
  const std::int64_t whole = static_cast<std::int64_t>(s);
  // Months outside 1..12 move the year: month 13 is January of the next year.
  year += FloorDiv(month - 1, 12);
  // Month 13 gives year+1 and month 1; month 0 gives year-1 and month 12.
  month = (month - 1) - FloorDiv(month - 1, 12) * 12 + 1;
  // The day is added as an offset, so 30 February silently becomes a day in March;
  // ParseIsoDateTime detects that by converting back.
  const std::int64_t days = DaysFromCivil(year, month, 1) + (day - 1);
  GnssTime t;
  t.time = days * SECONDS_PER_DAY + hour * 3600 + minute * 60 + whole + carry;
  t.sec = s - static_cast<double>(whole);
  return t;
}

Calendar TimeToCalendar(GnssTime t) {
  // A zero `time` reads as 1900-01-01, not 1970-01-01.
  if (t.time == 0) return {1900, 1, 1, 0, 0, 0};
  // Floor division keeps `rest` within 0..86399 for times before 1970.
  const std::int64_t days = FloorDiv(t.time, SECONDS_PER_DAY);
  const std::int64_t rest = t.time - days * SECONDS_PER_DAY;
  int year = 0, month = 0, day = 0;
  CivilFromDays(days, &year, &month, &day);
  return {static_cast<double>(year),
          static_cast<double>(month),
          static_cast<double>(day),
          static_cast<double>(rest / 3600),
          static_cast<double>((rest % 3600) / 60),
          static_cast<double>(rest % 60) + t.sec};
}

GnssTime GpsWeekToTime(int week, double sow) { return WeekToTime(GPS_EPOCH, week, sow); }

GnssTime GalileoWeekToTime(int week, double sow) { return WeekToTime(GALILEO_EPOCH, week, sow); }

GnssTime BdtWeekToTime(int bdt_week, double bdt_sow) {
  // BDT week 0 is GPS week 1356, and the BDT clock reads 14 s less. For example, BDT week 0,
  // second 0 is GPS week 1356, second 14.
  return TimeAdd(GpsWeekToTime(bdt_week + GPS_WEEK_OF_BDT_WEEK_0, bdt_sow), BDT_BEHIND_GPST_S);
}

GnssTime GpsToBdt(GnssTime gps) { return TimeAdd(gps, -BDT_BEHIND_GPST_S); }

double TimeToBdtWeek(GnssTime gps, int* bdt_week) {
  int week = 0;
  const double sow = TimeToGpsWeek(GpsToBdt(gps), &week);
  if (bdt_week != nullptr) *bdt_week = week - GPS_WEEK_OF_BDT_WEEK_0;
  return sow;
}

double TimeToGpsWeek(GnssTime t, int* week) {
  const GnssTime epoch = CalendarToTime(GPS_EPOCH);
  const std::int64_t d = t.time - epoch.time;
  const std::int64_t w = d / SECONDS_PER_WEEK;
  if (week != nullptr) *week = static_cast<int>(w);
  return static_cast<double>(d - w * SECONDS_PER_WEEK) + t.sec;
}

GnssTime TimeAdd(GnssTime t, double seconds) {
  const double s = t.sec + seconds;
  const double w = std::floor(s);
  // NaN, infinity or sums beyond 9e15 s return t unchanged, so the int64 conversion stays defined.
  if (!std::isfinite(w) || std::fabs(w) > 9e15) return t;  // nothing sensible to add
  t.time += static_cast<std::int64_t>(w);
  // After floor, `sec` stays in [0, 1): 0.7 + 0.5 gives one more whole second and 0.2.
  t.sec = s - w;
  return t;
}

double TimeDiff(GnssTime t1, GnssTime t2) {
  return static_cast<double>(t1.time - t2.time) + (t1.sec - t2.sec);
}

GnssTime AlignToWeek(GnssTime t, GnssTime reference) {
  const double d = TimeDiff(t, reference);
  // Moves t by one week toward the reference when they are more than half a week apart. It takes
  // only one step, so a time two weeks off stays a week off.
  if (d < -302400.0) return Shift(t, SECONDS_PER_WEEK);
  if (d > 302400.0) return Shift(t, -SECONDS_PER_WEEK);
  return t;
}

GnssTime AlignToDay(GnssTime t, GnssTime reference) {
  const double d = TimeDiff(t, reference);
  if (d < -43200.0) return Shift(t, SECONDS_PER_DAY);
  if (d > 43200.0) return Shift(t, -SECONDS_PER_DAY);
  return t;
}

GnssTime UtcToGps(GnssTime utc) {
  for (const auto& row : LeapSecondTable) {
    // The table is newest first, so the first row dated at or before `utc` applies. Its offset is
    // negative, so -(-18) adds 18 s. Times before 1981-07-01 come back unchanged.
    if (TimeDiff(utc, CalendarToTime(row.date)) >= 0.0) return Shift(utc, -row.utc_minus_gps);
  }
  return utc;
}

GnssTime GpsToUtc(GnssTime gps) {
  for (const auto& row : LeapSecondTable) {
    // Each row's offset is tried, and the resulting UTC is compared with that row's date, because
    // the dates are UTC instants.
    const GnssTime u = Shift(gps, row.utc_minus_gps);
    if (TimeDiff(u, CalendarToTime(row.date)) >= 0.0) return u;
  }
  return gps;
}

int LeapSecondsAt(GnssTime gps) {
  // The table dates are compared with the epoch as it stands, as the RINEX
  // navigation headers have always done; a few seconds around a leap second
  // make no difference to the files written.
  for (std::size_t k = 0; k < LeapSecondTable.size(); ++k) {
    if (TimeDiff(gps, CalendarToTime(LeapSecondTable[k].date)) >= 0.0) {
      return -LeapSecondTable[k].utc_minus_gps;
    }
  }
  return 0;
}

GnssTime CurrentTime() {
  using namespace std::chrono;
  // The system clock counts from 1970-01-01, the same base as CalendarToTime.
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  GnssTime t;
  // FloorDiv keeps `sec` non-negative even for a clock set before 1970.
  t.time = FloorDiv(ms, 1000);
  t.sec = static_cast<double>(ms - t.time * 1000) * 0.001;
  return t;
}

void UtcText(GnssTime utc, char* buffer, std::size_t size) {
  // The fraction is dropped so that %02.0f cannot round 59.6 up to "60".
  utc.sec = 0.0;
  const Calendar c = TimeToCalendar(utc);
  std::snprintf(buffer, size, "%04.0f%02.0f%02.0f %02.0f%02.0f%02.0f UTC", c[0], c[1], c[2], c[3],
                c[4], c[5]);
}

void CurrentUtcText(char* buffer, std::size_t size) { UtcText(CurrentTime(), buffer, size); }

int ResolveGpsWeek(int week_mod_1024, int current_week) {
  // Week 2300 with week_mod_1024 100 gives (2300-100+512)/1024 = 2, so the result is 100+2048 =
  // 2148, the candidate within 512 weeks of the current one.
  if (current_week < MIN_CURRENT_GPS_WEEK) current_week = MIN_CURRENT_GPS_WEEK;
  return week_mod_1024 + (current_week - week_mod_1024 + 512) / 1024 * 1024;
}

int ResolveGpsWeek(int week_mod_1024) {
  int now = 0;
  // The week is taken on the GPS scale, so the system clock's UTC is converted first.
  TimeToGpsWeek(UtcToGps(CurrentTime()), &now);
  return ResolveGpsWeek(week_mod_1024, now);
}

double SecondsOfDay(GnssTime t, GnssTime* day_start) {
  Calendar c = TimeToCalendar(t);
  const double h = c[3], m = c[4], s = c[5];
  c[3] = c[4] = c[5] = 0.0;
  // The start of the day comes from the calendar with the time of day zeroed, so its `sec` is 0.
  if (day_start != nullptr) *day_start = CalendarToTime(c);
  return m * 60.0 + h * 3600.0 + s;
}

namespace {

// `count` digits at `text[*pos]` as a number; false when any is no digit.
bool TakeDigits(std::string_view text, std::size_t* pos, int count, int* value) {
  // On failure neither `pos` nor `value` is changed.
  if (*pos + static_cast<std::size_t>(count) > text.size()) return false;
  int v = 0;
  for (int i = 0; i < count; ++i) {
    const char c = text[*pos + static_cast<std::size_t>(i)];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *pos += static_cast<std::size_t>(count);
  *value = v;
  return true;
}

bool TakeChar(std::string_view text, std::size_t* pos, char c) {
  if (*pos >= text.size() || text[*pos] != c) return false;
  ++*pos;
  return true;
}

constexpr int FIRST_YEAR = 1980;
constexpr int LAST_YEAR = 2099;
constexpr int MAX_FRACTION_DIGITS = 9;

}  // namespace

int DayOfYear(GnssTime t) {
  const Calendar c = TimeToCalendar(t);
  const GnssTime new_year = CalendarToTime({c[0], 1, 1, 0, 0, 0});
  // The count is of whole days since 1 January of the same year, so 1 February gives 32.
  return static_cast<int>(FloorDiv(t.time - new_year.time, SECONDS_PER_DAY)) + 1;
}

std::optional<GnssTime> ParseIsoDateTime(std::string_view text) {
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  double fraction = 0.0;
  if (!TakeDigits(text, &pos, 4, &year) || !TakeChar(text, &pos, '-') ||
      !TakeDigits(text, &pos, 2, &month) || !TakeChar(text, &pos, '-') ||
      !TakeDigits(text, &pos, 2, &day)) {
    return std::nullopt;
  }
  // The time of day is optional: a date alone gives midnight.
  if (pos < text.size()) {
    if (!TakeChar(text, &pos, 'T') && !TakeChar(text, &pos, ' ')) return std::nullopt;
    if (!TakeDigits(text, &pos, 2, &hour) || !TakeChar(text, &pos, ':') ||
        !TakeDigits(text, &pos, 2, &minute)) {
      return std::nullopt;
    }
    if (TakeChar(text, &pos, ':')) {
      if (!TakeDigits(text, &pos, 2, &second)) return std::nullopt;
      if (TakeChar(text, &pos, '.')) {
        double scale = 0.1;
        int digits = 0;
        // At most nine digits are taken. A tenth is left unread and fails the end check below.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' &&
               digits < MAX_FRACTION_DIGITS) {
          fraction += scale * (text[pos] - '0');
          scale /= 10.0;
          ++pos;
          ++digits;
        }
        if (digits == 0) return std::nullopt;
      }
    }
  }
  if (pos != text.size()) return std::nullopt;
  // Negative values cannot occur, because TakeDigits reads digits only. The month's last day is
  // checked by the round trip below.
  if (year < FIRST_YEAR || year > LAST_YEAR || month < 1 || month > 12 || day < 1 || hour > 23 ||
      minute > 59 || second > 59) {
    return std::nullopt;
  }
  GnssTime t = CalendarToTime(
      {double(year), double(month), double(day), double(hour), double(minute), double(second)});
  // A day beyond the month's end would roll into the next month.
  const Calendar back = TimeToCalendar(t);
  // For example, 2013-02-30 converts to 2 March, whose month differs, so the text is refused.
  if (back[1] != month || back[2] != day) return std::nullopt;
  t.sec = fraction;
  return t;
}

std::string IsoDateTimeText(GnssTime t) {
  const double fraction = t.sec;
  t.sec = 0.0;
  const Calendar c = TimeToCalendar(t);
  char text[48];
  std::snprintf(text, sizeof text, "%04.0f-%02.0f-%02.0f %02.0f:%02.0f:%02.0f", c[0], c[1], c[2],
                c[3], c[4], c[5]);
  std::string result = text;
  if (fraction > 0.0 && fraction < 1.0) {
    char digits[16];
    // A fraction that rounds to nine zeros or to "1.000000000" trims down to "." alone and is not
    // appended.
    std::snprintf(digits, sizeof digits, "%.9f", fraction);  // "0.500000000"
    std::string tail = digits + 1;                           // ".500000000"
    while (!tail.empty() && tail.back() == '0') tail.pop_back();
    if (tail.size() > 1) result += tail;
  }
  return result;
}

}  // namespace morvex::gnss
