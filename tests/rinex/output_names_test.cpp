// Output file names: the short names with their compressed forms, and the
// parts of the long names.
#include "rinex/output_names.h"

#include <gtest/gtest.h>

#include "rinex_fixture.h"

namespace morvex::rinex {
namespace {

using namespace morvex::rinex::testing;

// LongNameStation builds the nine-character station part of a long name. It takes four characters
// from the marker, letters and digits only, upper-cased and padded with X. Then come 00 and a
// country of three letters, or XXX when no three-letter code is given. A marker already of that
// shape (four characters, two digits, three letters) is taken whole, and a country given replaces
// its last three.
TEST(OutputNames, StationOfNineCharacters) {
  struct Case {
    const char* marker;
    const char* country;
    const char* station;
  };
  const Case cases[] = {
      {"GAVL2820", "", "GAVL00XXX"},     // the file's name: its first four
      {"gavl2820", "usa", "GAVL00USA"},  // upper-cased
      {"PILLAR 7", "DEU", "PILL00DEU"},
      {"P 1", "", "P1XX00XXX"},  // letters and digits only, padded
      {"", "", "XXXX00XXX"},
      {"ESBC00DNK", "", "ESBC00DNK"},     // already a station name: all of it
      {"esbc01dnk", "SWE", "ESBC01SWE"},  // the country given wins
      {"ESBC0XDNK", "", "ESBC00XXX"},     // not one: no digits at 5 and 6
      {"GAVL2820", "US", "GAVL00XXX"},    // no country code
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    EXPECT_EQ(LongNameStation(c.marker, c.country), c.station);
  }
}

// The period rounds the span up to the next step: quarter hours up to 45M, whole hours up to 23H,
// then days up to 99D. 100 days gives 00U, and a zero span still gives 15M. 3600.0004 s stays 01H,
// so a small excess is let pass, while 3601 s goes to 02H.
TEST(OutputNames, PeriodAndFrequency) {
  struct Period {
    double span_s;
    const char* text;
  };
  for (const Period& p :
       {Period{0, "15M"}, Period{450, "15M"}, Period{900, "15M"}, Period{900.5, "30M"},
        Period{1800, "30M"}, Period{2700, "45M"}, Period{2700.5, "01H"}, Period{3600, "01H"},
        Period{3600.0004, "01H"}, Period{3601, "02H"}, Period{7200, "02H"}, Period{82800, "23H"},
        Period{82800.5, "01D"}, Period{86400, "01D"}, Period{86401, "02D"},
        Period{99 * 86400.0, "99D"}, Period{100 * 86400.0, "00U"}}) {
    EXPECT_EQ(LongNamePeriod(p.span_s), p.text) << p.span_s;
  }
  struct Frequency {
    double interval_s;
    const char* text;
  };
  // Intervals under a second are written as rates: 0.05 s is 20 per second, 20Z, and 0.1 s is 10Z.
  // 0.01 s gives 01C, and a zero interval gives 00U.
  for (const Frequency& f :
       {Frequency{0, "00U"}, Frequency{0.01, "01C"}, Frequency{0.05, "20Z"}, Frequency{0.1, "10Z"},
        Frequency{1, "01S"}, Frequency{30, "30S"}, Frequency{300, "05M"}, Frequency{3600, "01H"},
        Frequency{86400, "01D"}}) {
    EXPECT_EQ(LongNameFrequency(f.interval_s), f.text) << f.interval_s;
  }
}

// Fills only year and time; the other calendar fields stay zero. The expected names still carry
// day 282 and 16:05, which the naming takes from time.
core::Obs_Epoch EpochOf(core::GnssTime t) {
  core::Obs_Epoch epoch{};
  const gnss::Calendar cal = gnss::TimeToCalendar(t);
  epoch.year = static_cast<int>(cal[0]);
  epoch.time = t;
  return epoch;
}

// Short names are the marker, the two-digit year and a type letter; Compact RINEX turns O into D,
// and gzip adds .gz to every file. 2.11 keeps short names even when long names are asked for. A
// long name holds station, start as year, day of year, hour and minute, and period. Observation
// names add the interval, and each name ends in a systems letter with O or N. The navigation name
// does not take crx, and no separate GLONASS file is named.
TEST(OutputNames, ShortAndLongNamesWithTheirCompression) {
  struct Case {
    const char* version;
    bool long_names, compact, gzip;
    int systems;
    const char* observation;
    const char* navigation;
    const char* glonass;
  };
  const Case cases[] = {
      {"2.11", false, false, false, 37, "GAVL2820.13O", "GAVL2820.13N", "GAVL2820.13G"},
      {"2.11", false, true, true, 37, "GAVL2820.13D.gz", "GAVL2820.13N.gz", "GAVL2820.13G.gz"},
      {"3.04", false, true, false, 37, "GAVL2820.13D", "GAVL2820.13N", "GAVL2820.13G"},
      {"2.11", true, false, false, 37, "GAVL2820.13O", "GAVL2820.13N", "GAVL2820.13G"},
      {"3.04", true, false, false, 37, "GAVL00XXX_R_20132821605_15M_30S_MO.rnx",
       "GAVL00XXX_R_20132821605_15M_MN.rnx", ""},
      {"3.04", true, true, true, 37, "GAVL00XXX_R_20132821605_15M_30S_MO.crx.gz",
       "GAVL00XXX_R_20132821605_15M_MN.rnx.gz", ""},
      {"3.05", true, false, false, core::SYS_GPS, "GAVL00XXX_R_20132821605_15M_30S_GO.rnx",
       "GAVL00XXX_R_20132821605_15M_GN.rnx", ""},
      {"3.02", true, false, false, core::SYS_BEIDOU, "GAVL00XXX_R_20132821605_15M_30S_CO.rnx",
       "GAVL00XXX_R_20132821605_15M_CN.rnx", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.observation);
    core::ConversionSettings settings;
    settings.versionText = c.version;
    settings.longFileNames = c.long_names;
    settings.compactRinex = c.compact;
    settings.gzipOutput = c.gzip;
    settings.outputSystems = c.systems;
    NamingFacts facts;
    facts.folder = "/d/Rinex";
    facts.input = "/d/GAVL2820.NOV";
    facts.version = std::stod(c.version);
    facts.marker = "GAVL2820";
    // 16:05:00 to 16:12:00 at 30 s: 7.5 minutes of data.
    facts.first = EpochOf(Gps(2013, 10, 9, 16, 5, 0));
    facts.last = EpochOf(Gps(2013, 10, 9, 16, 12, 0));
    facts.interval = 30;
    const OutputNames names = NameOutputFiles(settings, facts);
    EXPECT_EQ(names.observation, fs::path("/d/Rinex") / c.observation);
    EXPECT_EQ(names.navigation, fs::path("/d/Rinex") / c.navigation);
    EXPECT_EQ(names.glonass.filename().string(), c.glonass);
  }
}

// Long names from the data alone: the name of a real archive file of two
// hours (tests/data; first epoch 00:00:00, last 01:59:30, 30 s), and a file
// without a marker name, whose input's name stands for the station.
TEST(OutputNames, LongNamesFromTheData) {
  struct Case {
    const char* input;
    const char* marker;
    core::GnssTime first, last;
    double interval;
    const char* observation;
  };
  const Case cases[] = {
      {"/d/ESBC1770.NOV", "ESBC00DNK", Gps(2020, 6, 25, 0, 0, 0), Gps(2020, 6, 25, 1, 59, 30), 30,
       "ESBC00DNK_R_20201770000_02H_30S_MO.rnx"},
      {"/d/gavl.NOV", "", Gps(2013, 10, 9, 16, 5, 0), Gps(2013, 10, 9, 16, 5, 0), 1,
       "GAVL00XXX_R_20132821605_15M_01S_MO.rnx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.observation);
    core::ConversionSettings settings;
    settings.versionText = "3.05";
    settings.longFileNames = true;
    NamingFacts facts;
    facts.folder = "/d";
    facts.input = c.input;
    facts.version = 3.05;
    facts.marker = c.marker;
    facts.first = EpochOf(c.first);
    facts.last = EpochOf(c.last);
    facts.interval = c.interval;
    EXPECT_EQ(NameOutputFiles(settings, facts).observation.filename(), c.observation);
  }
}

}  // namespace
}  // namespace morvex::rinex
