// Time conversions. Free functions without state; none of them depends on
// the host's time zone.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"

namespace morvex::gnss {

using core::GnssTime;

// year, month, day, hour, minute, second (with fraction)
using Calendar = std::array<double, 6>;

struct LeapSecondRow {
  Calendar date;      // first UTC instant at which the offset applies
  int utc_minus_gps;  // seconds
};

// Newest first. Ends with the first leap second after the GPS epoch.
constexpr std::array<LeapSecondRow, 18> LeapSecondTable = {{
    {{2017, 1, 1, 0, 0, 0}, -18},
    {{2015, 7, 1, 0, 0, 0}, -17},
    {{2012, 7, 1, 0, 0, 0}, -16},
    {{2009, 1, 1, 0, 0, 0}, -15},
    {{2006, 1, 1, 0, 0, 0}, -14},
    {{1999, 1, 1, 0, 0, 0}, -13},
    {{1997, 7, 1, 0, 0, 0}, -12},
    {{1996, 1, 1, 0, 0, 0}, -11},
    {{1994, 7, 1, 0, 0, 0}, -10},
    {{1993, 7, 1, 0, 0, 0}, -9},
    {{1992, 7, 1, 0, 0, 0}, -8},
    {{1991, 1, 1, 0, 0, 0}, -7},
    {{1990, 1, 1, 0, 0, 0}, -6},
    {{1988, 1, 1, 0, 0, 0}, -5},
    {{1985, 7, 1, 0, 0, 0}, -4},
    {{1983, 7, 1, 0, 0, 0}, -3},
    {{1982, 7, 1, 0, 0, 0}, -2},
    {{1981, 7, 1, 0, 0, 0}, -1},
}};

constexpr int SECONDS_PER_WEEK = 604800;
constexpr int SECONDS_PER_DAY = 86400;
// The earliest current GPS week assumed when resolving 10-bit weeks.
constexpr int MIN_CURRENT_GPS_WEEK = 1560;

// BeiDou time (BDT) began at 2006-01-01 00:00:00 UTC, when GPS time was
// already 14 s ahead (BDS-SIS-ICD 3.0, 5.2): BDT = GPS time - 14 s, and BDT
// week 0 started in GPS week 1356. Ephemerides in a conversion context keep
// their times in GPS time; these convert at the edges (logs, RINEX records).
constexpr double BDT_BEHIND_GPST_S = 14.0;
constexpr int GPS_WEEK_OF_BDT_WEEK_0 = 1356;

GnssTime CalendarToTime(const Calendar& cal);
Calendar TimeToCalendar(GnssTime t);
GnssTime GpsWeekToTime(int week, double sow);
double TimeToGpsWeek(GnssTime t, int* week = nullptr);
GnssTime GalileoWeekToTime(int week, double sow);
// GPS time of a BDT week and BDT seconds of that week.
GnssTime BdtWeekToTime(int bdt_week, double bdt_sow);
// The same instant read on the BDT clock (its calendar is the BDT calendar).
GnssTime GpsToBdt(GnssTime gps);
// BDT seconds of week and BDT week of a GPS time.
double TimeToBdtWeek(GnssTime gps, int* bdt_week = nullptr);
GnssTime TimeAdd(GnssTime t, double seconds);
double TimeDiff(GnssTime t1, GnssTime t2);
GnssTime AlignToWeek(GnssTime t, GnssTime reference);
GnssTime AlignToDay(GnssTime t, GnssTime reference);
GnssTime UtcToGps(GnssTime utc);
GnssTime GpsToUtc(GnssTime gps);
// GPS minus UTC in whole seconds (positive: 16 in 2013, 18 from 2017) for a
// time given in GPS time; 0 before the first leap second.
int LeapSecondsAt(GnssTime gps);

GnssTime CurrentTime();
// "20130815 020112 UTC" of the system clock, at least 20 characters long.
void CurrentUtcText(char* buffer, std::size_t size);
// The same text for a given UTC time.
void UtcText(GnssTime utc, char* buffer, std::size_t size);

// Full GPS week nearest to the current week (at least MIN_CURRENT_GPS_WEEK)
// for a week given modulo 1024.
int ResolveGpsWeek(int week_mod_1024);
int ResolveGpsWeek(int week_mod_1024, int current_week);

double SecondsOfDay(GnssTime t, GnssTime* day_start);
// Day of the year, 1 for 1 January.
int DayOfYear(GnssTime t);

// An ISO 8601 date and time without a zone, "2013-10-09T16:04:48" (a space
// may stand for the "T"; the seconds, or the whole time of day, may be left
// out; the seconds may carry a fraction). Years 1980 to 2099; nothing else.
std::optional<GnssTime> ParseIsoDateTime(std::string_view text);
// "2013-10-09 16:04:48", with the fraction of the second when there is one.
std::string IsoDateTimeText(GnssTime t);

}  // namespace morvex::gnss
