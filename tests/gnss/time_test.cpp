/*
 * Checks the GNSS time and coordinate helpers against fixed expected values. Instants are split
 * into a whole-second count (`time`) and a fraction (`sec`). Most tests build their instants with
 * At, which goes through CalendarToTime, so a fault in calendar conversion shows up across many
 * tests. Times are compared by ExpectSameTime: the count exactly, the fraction within a tolerance.
 */
#include "gnss/time.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gnss/coordinates.h"

namespace morvex::gnss {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSecondTolerance = 1e-9;  // s
constexpr double kAngleTolerance = 1e-9;   // rad, about 6 mm on the ground
constexpr double kHeightTolerance = 1e-4;  // m

// Its fields are doubles, so a fractional second such as 12.5 goes straight into the fraction of
// the result.
GnssTime At(double y, double mo, double d, double h, double mi, double s) {
  return CalendarToTime({y, mo, d, h, mi, s});
}

// The count must match exactly, so an instant carrying a fraction of 1.0 does not equal the next
// whole second with fraction 0.
void ExpectSameTime(GnssTime actual, GnssTime expected) {
  EXPECT_EQ(actual.time, expected.time);
  EXPECT_NEAR(actual.sec, expected.sec, kSecondTolerance);
}

// CalendarToTime carries out-of-range fields instead of rejecting them. Seconds 60.5 gives
// 1356998460 with 0.5 left over. Seconds -0.25 borrows a whole second, giving ...399 and fraction
// 0.75, so the fraction stays non-negative. Month 13, day 0 and hour 24 roll into the next year,
// the previous month and the next day.
TEST(CalendarToTime, KnownInstantsAndCarries) {
  struct Case {
    const char* name;
    Calendar cal;
    std::int64_t seconds;  // since 1970-01-01, from published Unix times
    double fraction;
  };
  const Case cases[] = {
      {"unix epoch", {1970, 1, 1, 0, 0, 0}, 0, 0},
      {"gps epoch", {1980, 1, 6, 0, 0, 0}, 315964800, 0},
      {"leap day", {2012, 2, 29, 12, 0, 0}, 1330516800, 0},
      {"y2k38 edge", {2038, 1, 19, 3, 14, 8}, 2147483648LL, 0},
      {"seconds 60.5 carry", {2013, 1, 1, 0, 0, 60.5}, 1356998460, 0.5},
      {"negative seconds", {2013, 1, 1, 0, 0, -0.25}, 1356998399, 0.75},
      {"month 13", {2012, 13, 1, 0, 0, 0}, 1356998400, 0},
      {"day 0", {2013, 3, 0, 0, 0, 0}, 1362009600, 0},  // 2013-02-28
      {"hour 24", {2012, 12, 31, 24, 0, 0}, 1356998400, 0},
      {"year 3000", {3000, 1, 1, 0, 0, 0}, 32503680000LL, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GnssTime t = CalendarToTime(c.cal);
    EXPECT_EQ(t.time, c.seconds);
    EXPECT_NEAR(t.sec, c.fraction, kSecondTolerance);
  }
}

TEST(TimeToCalendar, BreaksDownAndKeepsTheFraction) {
  const Calendar c = TimeToCalendar({1376532072, 0.125});  // 2013-08-15 02:01:12
  EXPECT_EQ(c[0], 2013);
  EXPECT_EQ(c[1], 8);
  EXPECT_EQ(c[2], 15);
  EXPECT_EQ(c[3], 2);
  EXPECT_EQ(c[4], 1);
  // The fraction 0.125 is added back onto the 12 whole seconds, giving 12.125.
  EXPECT_DOUBLE_EQ(c[5], 12.125);
  // An unset time prints as 1900-01-01 00:00:00 and drops its fraction.
  const Calendar unset = TimeToCalendar({0, 0.7});
  EXPECT_EQ(unset, (Calendar{1900, 1, 1, 0, 0, 0}));
}

TEST(GpsWeek, RoundTripsAndGuardsSecondsOfWeek) {
  int week = 0;
  // TimeToGpsWeek returns the seconds of week and writes the week number through the pointer.
  EXPECT_DOUBLE_EQ(TimeToGpsWeek(GpsWeekToTime(1750, 345600.25), &week), 345600.25);
  EXPECT_EQ(week, 1750);
  // A seconds-of-week value far outside one week (here ±2e9) is treated as 0 rather than spilling
  // into other weeks.
  ExpectSameTime(GpsWeekToTime(1750, 2e9), GpsWeekToTime(1750, 0));
  ExpectSameTime(GpsWeekToTime(1750, -2e9), GpsWeekToTime(1750, 0));
  ExpectSameTime(GpsWeekToTime(0, 0), At(1980, 1, 6, 0, 0, 0));
  ExpectSameTime(GalileoWeekToTime(0, 0), At(1999, 8, 22, 0, 0, 0));
  // GPS week 1761, 16:14:15 on Wednesday 2013-10-09.
  ExpectSameTime(GpsWeekToTime(1761, 3 * 86400 + 16 * 3600 + 14 * 60 + 15),
                 At(2013, 10, 9, 16, 14, 15));
  // A negative fraction of a second stays with the count.
  const GnssTime t = GpsWeekToTime(1750, -1.5);
  // The -1.5 s is kept exactly as an offset before the week start, so the borrow into the
  // whole-second count loses nothing.
  EXPECT_DOUBLE_EQ(TimeDiff(t, GpsWeekToTime(1750, 0)), -1.5);
}

TEST(BeidouTime, FourteenSecondsBehindGpsTimeFromGpsWeek1356) {
  // BDT began at 2006-01-01 00:00:00 UTC; GPS time was then 14 s ahead of UTC.
  ExpectSameTime(BdtWeekToTime(0, 0), At(2006, 1, 1, 0, 0, 14));
  // BDT week 0 begins 14 s into GPS week 1356, so BDT weeks are GPS weeks minus 1356 and BDT
  // seconds lag by 14.
  ExpectSameTime(BdtWeekToTime(0, 0), GpsWeekToTime(1356, 14));
  struct Case {
    const char* name;
    GnssTime gps;
    int bdt_week;
    double bdt_sow;
  };
  // Worked case: GPS week 1753 at 352814.5 s gives BDT week 1753-1356 = 397 at 352814.5-14 =
  // 352800.5 s. GPS week 1457 at 13 s is still in BDT week 100, at 604800-1 = 604799 s.
  const Case cases[] = {
      {"start of BDT", At(2006, 1, 1, 0, 0, 14), 0, 0},
      {"mid-week", GpsWeekToTime(1753, 352814.5), 397, 352800.5},
      {"GPS week starts, BDT week does not", GpsWeekToTime(1457, 13), 100, 604799},
      {"BDT week starts 14 s into the GPS week", GpsWeekToTime(1457, 14), 101, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int week = -1;
    EXPECT_DOUBLE_EQ(TimeToBdtWeek(c.gps, &week), c.bdt_sow);
    EXPECT_EQ(week, c.bdt_week);
    // The inverse must give back the same GPS instant for every case.
    ExpectSameTime(BdtWeekToTime(c.bdt_week, c.bdt_sow), c.gps);
  }
  // The BDT clock shows 14 s less: the calendar of a BeiDou record's epoch.
  ExpectSameTime(GpsToBdt(At(2013, 8, 15, 2, 0, 14)), At(2013, 8, 15, 2, 0, 0));
}

TEST(TimeArithmetic, AddDiffAndAlign) {
  const GnssTime t = At(2013, 8, 15, 0, 0, 0);
  const GnssTime later = TimeAdd(t, 1.75);
  EXPECT_EQ(later.time, t.time + 1);
  EXPECT_DOUBLE_EQ(later.sec, 0.75);
  EXPECT_DOUBLE_EQ(TimeDiff(later, t), 1.75);
  EXPECT_DOUBLE_EQ(TimeDiff(TimeAdd(t, -0.25), t), -0.25);

  struct Case {
    double offset;
    double shift;
  };
  // AlignToWeek folds a time to within half a week of the reference. An offset of 302401 is one
  // second past 302400, so it moves by -604800 to -302399. Offsets of exactly ±302400 stay where
  // they are, so both half-week ends are kept.
  const Case week_cases[] = {{302401, -604800}, {302400, 0}, {-302400, 0}, {-302401, 604800}};
  for (const auto& c : week_cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_DOUBLE_EQ(TimeDiff(AlignToWeek(TimeAdd(t, c.offset), t), t), c.offset + c.shift);
  }
  // Same rule per day: 43201 moves by -86400, while exactly 43200 stays.
  const Case day_cases[] = {{43201, -86400}, {43200, 0}, {-43201, 86400}};
  for (const auto& c : day_cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_DOUBLE_EQ(TimeDiff(AlignToDay(TimeAdd(t, c.offset), t), t), c.offset + c.shift);
  }
}

TEST(LeapSeconds, UtcAndGpsAcrossTheTable) {
  struct Case {
    const char* name;
    GnssTime utc;
    GnssTime gps;
  };
  // The case just before the inserted second maps 23:59:59 UTC to 00:00:14 GPS, an offset of 15.
  // The case after it uses 16, and the case before any entry in the table uses 0.
  const Case cases[] = {
      {"2012 leap second", At(2012, 7, 1, 0, 0, 0), At(2012, 7, 1, 0, 0, 16)},
      {"just before 2012", At(2012, 6, 30, 23, 59, 59), At(2012, 7, 1, 0, 0, 14)},
      {"2016 has 17", At(2016, 3, 1, 0, 0, 0), At(2016, 3, 1, 0, 0, 17)},
      {"2017 on has 18", At(2017, 1, 1, 0, 0, 0), At(2017, 1, 1, 0, 0, 18)},
      {"2020", At(2020, 6, 25, 0, 0, 0), At(2020, 6, 25, 0, 0, 18)},
      {"1981 first", At(1981, 7, 1, 0, 0, 0), At(1981, 7, 1, 0, 0, 1)},
      {"before any", At(1981, 6, 30, 12, 0, 0), At(1981, 6, 30, 12, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameTime(UtcToGps(c.utc), c.gps);
    ExpectSameTime(GpsToUtc(c.gps), c.utc);
  }
  // Both GPS instants of the inserted second map to the same UTC second.
  ExpectSameTime(GpsToUtc(At(2012, 7, 1, 0, 0, 15)), At(2012, 7, 1, 0, 0, 0));
  // GPS seconds 15 and 16 both give the same UTC second, so GpsToUtc is not one-to-one there. The
  // round trip in the loop above holds only outside that second.
  ExpectSameTime(GpsToUtc(At(2012, 7, 1, 0, 0, 16)), At(2012, 7, 1, 0, 0, 0));
}

// LeapSecondsAt returns the whole count in force at a GPS instant. It gives 0 before the first
// entry and keeps the last value for far later times, as the 18 case shows.
TEST(LeapSeconds, NavigationHeaderValueByYear) {
  struct Case {
    GnssTime gps;
    int expected;
  };
  const Case cases[] = {{At(2013, 8, 15, 0, 0, 0), 16}, {At(2016, 6, 1, 0, 0, 0), 17},
                        {At(2018, 1, 1, 0, 0, 0), 18},  {At(2026, 12, 14, 0, 0, 0), 18},
                        {At(2009, 1, 1, 0, 0, 0), 15},  {At(1980, 2, 1, 0, 0, 0), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(LeapSecondsAt(c.gps), c.expected);
  }
}

TEST(ResolveGpsWeek, NearestToTheCurrentWeekNeverBefore1560) {
  struct Case {
    int week_mod_1024;
    int current;
    int expected;
  };
  // The full week is the one congruent to the given value modulo 1024 that lies nearest the
  // current week, but never below 1560. For example, 726 at current 1000 gives 726+1024 = 1750.
  // Week 0 at 2100 gives 2048 rather than 3072, and 1023 at 2048 gives 2047.
  const Case cases[] = {{726, 1750, 1750},  {726, 1000, 1750}, {0, 2100, 2048},
                        {1023, 2048, 2047}, {737, 1761, 1761}, {100, 2200, 2148}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.week_mod_1024 << " at " << c.current);
    EXPECT_EQ(ResolveGpsWeek(c.week_mod_1024, c.current), c.expected);
  }
  // The clock of this machine is after 2019, so week 0 resolves past 2048.
  EXPECT_GE(ResolveGpsWeek(0), 2048);
}

TEST(CurrentUtcText, PrintsTheRunDate) {
  char text[32];
  // The fraction is cut, not rounded: 12.6 s prints as "12".
  UtcText(At(2013, 8, 15, 2, 1, 12.6), text, sizeof text);
  EXPECT_STREQ(text, "20130815 020112 UTC");
  CurrentUtcText(text, sizeof text);
  // Only the length is checked, since the text depends on the clock when the test runs.
  EXPECT_EQ(std::string(text).size(), 19u);
}

TEST(SecondsOfDay, SplitsAtMidnight) {
  GnssTime start;
  // 2*3600 + 60 + 12.5 = 7272.5; the start of that day is written through the pointer.
  EXPECT_DOUBLE_EQ(SecondsOfDay(At(2013, 8, 15, 2, 1, 12.5), &start), 7272.5);
  ExpectSameTime(start, At(2013, 8, 15, 0, 0, 0));
}

TEST(IsoDateTime, ReadsTheFormsAUserTypesAndNothingElse) {
  struct Case {
    const char* text;
    bool ok;
    GnssTime expected;
  };
  // Unlike CalendarToTime, the parser rejects out-of-range fields instead of carrying them. It
  // also refuses instants before GPS time, a zone suffix, a bare trailing dot, unpadded month or
  // day, empty text and a time without a date.
  const Case cases[] = {
      {"2013-10-09T16:04:48", true, At(2013, 10, 9, 16, 4, 48)},
      {"2013-10-09 16:04:48", true, At(2013, 10, 9, 16, 4, 48)},
      {"2013-10-09T16:04", true, At(2013, 10, 9, 16, 4, 0)},
      {"2013-10-09", true, At(2013, 10, 9, 0, 0, 0)},
      {"2013-10-09T16:04:48.25", true, At(2013, 10, 9, 16, 4, 48.25)},
      {"2016-02-29T00:00:00", true, At(2016, 2, 29, 0, 0, 0)},
      {"2015-02-29T00:00:00", false, {}},  // no such day
      {"2013-10-09T24:00:00", false, {}},
      {"2013-10-09T16:60:00", false, {}},
      {"2013-13-01", false, {}},
      {"1979-12-31", false, {}},            // before GPS time
      {"2013-10-09T16:04:48Z", false, {}},  // a zone would say UTC
      {"2013-10-09T16:04:48.", false, {}},
      {"2013-1-9", false, {}},
      {"", false, {}},
      {"16:04:48", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = ParseIsoDateTime(c.text);
    ASSERT_EQ(parsed.has_value(), c.ok);
    if (c.ok) ExpectSameTime(*parsed, c.expected);
  }
  EXPECT_EQ(IsoDateTimeText(At(2013, 10, 9, 16, 4, 48)), "2013-10-09 16:04:48");
  // The fraction is written only when there is one; a whole second prints without a decimal point.
  EXPECT_EQ(IsoDateTimeText(At(2013, 10, 9, 16, 4, 48.25)), "2013-10-09 16:04:48.25");
}

TEST(DayOfYear, CountsFromTheFirstOfJanuary) {
  EXPECT_EQ(DayOfYear(At(2013, 1, 1, 0, 0, 0)), 1);
  EXPECT_EQ(DayOfYear(At(2013, 10, 9, 16, 4, 48)), 282);  // GAVL2820: day 282
  // The last day of a leap year counts 366, since day 1 is the first of January.
  EXPECT_EQ(DayOfYear(At(2016, 12, 31, 23, 59, 59)), 366);
  EXPECT_EQ(DayOfYear(At(2020, 6, 25, 0, 0, 0)), 177);  // ESBC00DNK_R_20201770000
}

TEST(Geodetic, PolesRoundTripAndBadInput) {
  const double north[3] = {0, 0, 6356752.3142};
  Geodetic g = EcefToGeodetic(north);
  EXPECT_NEAR(g.lat_rad, kPi / 2, kAngleTolerance);
  // Longitude is checked exactly, so a point on the axis must give 0 and not an arbitrary angle.
  EXPECT_EQ(g.lon_rad, 0.0);
  EXPECT_NEAR(g.height_m, 0.0, 1e-3);
  const double south[3] = {0, 0, -6356752.3142};
  EXPECT_NEAR(EcefToGeodetic(south).lat_rad, -kPi / 2, kAngleTolerance);

  double ecef[3];
  // Input is taken in degrees while EcefToGeodetic returns radians. The round trip must hold to
  // 1e-9 rad and 0.1 mm of height.
  GeodeticDegreesToEcef(31.0, 121.0, 10.0, ecef);
  g = EcefToGeodetic(ecef);
  EXPECT_NEAR(g.lat_rad, 31.0 * kPi / 180, kAngleTolerance);
  EXPECT_NEAR(g.lon_rad, 121.0 * kPi / 180, kAngleTolerance);
  EXPECT_NEAR(g.height_m, 10.0, kHeightTolerance);

  // ESBC (Esbjerg): published ECEF of the station.
  const double esbc[3] = {3582105.2910, 532589.7313, 5232754.8054};
  // Compared in degrees to 1e-3, looser than the round trip, since the expected values are given
  // to four decimals.
  g = EcefToGeodetic(esbc);
  EXPECT_NEAR(g.lat_rad * 180 / kPi, 55.4942, 1e-3);
  EXPECT_NEAR(g.lon_rad * 180 / kPi, 8.4569, 1e-3);

  // Values that are not finite end the iteration instead of spinning.
  const double bad[3] = {std::nan(""), 1.0, 1e300};
  (void)EcefToGeodetic(bad);
}

TEST(EnuRotation, RowsAreEastNorthUp) {
  double r[9];
  EnuRotation({0.0, 0.0, 0.0}, r);  // on the equator at Greenwich
  // ECEF x points up, y east, z north there.
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
  // Dots entries i, i+3 and i+6 of r with v, so r is read with stride 3. The checks below expect
  // those entries to be the east, north and up axes.
  auto row = [&r](int i, const double* v) {
    return r[i] * v[0] + r[i + 3] * v[1] + r[i + 6] * v[2];
  };
  EXPECT_NEAR(row(0, y), 1.0, 1e-15);
  EXPECT_NEAR(row(1, z), 1.0, 1e-15);
  EXPECT_NEAR(row(2, x), 1.0, 1e-15);
  EXPECT_EQ(Dot(x, y, 3), 0.0);
  // A zero length sums nothing and must give exactly 0.
  EXPECT_EQ(Dot(x, x, 0), 0.0);
}

}  // namespace
}  // namespace morvex::gnss
