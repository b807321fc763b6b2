// The options of "morvex convert" to settings, without starting the program:
// each row is a command line as a user types it, and either the settings it
// must make or the exact message it must be refused with.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/settings.h"

namespace morvex::cli {
namespace {

// Parses `arguments` (after "morvex") the way main() does and makes the
// settings; the text of the error when they are refused.
struct Parsed {
  // Meaningful only when error is empty.
  core::ConversionSettings settings;
  std::string error;
};

Parsed Parse(const std::string& arguments) {
  CLI::App app;
  // Requiring one subcommand makes a line without "convert" fail, as it does in main().
  app.require_subcommand(1);
  ConvertOptions options;
  AddConvertCommand(app, options);
  Parsed parsed;
  try {
    // Words separated by spaces, '' an empty word; CLI11 takes them last first.
    std::vector<std::string> words;
    std::istringstream stream(arguments);
    // The word '' stands for an empty argument, which splitting on spaces cannot otherwise give;
    // "-t ''" becomes "-t" and "".
    for (std::string word; stream >> word;) words.push_back(word == "''" ? "" : word);
    std::reverse(words.begin(), words.end());
    app.parse(words);
    parsed.settings = SettingsFromOptions(options);
  } catch (const CLI::Error& e) {
    // This text is compared exactly in the table of refusals.
    parsed.error = e.what();
  }
  return parsed;
}

TEST(ConvertOptions, CommandLinesMakeTheseSettings) {
  using S = core::ConversionSettings;
  struct Case {
    const char* arguments;
    std::function<bool(const S&)> holds;
  };
  const Case cases[] = {
      {"convert a.NOV",
       [](const S& s) {
         // With no options, obsKinds 15 has one bit for each of the four type letters, and
         // frequencies 3 is L1|L2.
         return s.versionText == "2.10" &&
                s.outputSystems == (core::SYS_GPS | core::SYS_GLONASS | core::SYS_BEIDOU) &&
                s.obsKinds == 15 && s.frequencies == 3 && s.headerTextsOn == 0 && !s.compactRinex &&
                !s.gzipOutput && !s.longFileNames;
       }},
      {"convert -r 3.04 -s gej -t cl a.NOV",
       [](const S& s) {
         return s.versionText == "3.04" &&
                s.outputSystems == (core::SYS_GPS | core::SYS_GALILEO | core::SYS_QZSS) &&
                s.obsKinds == 3;
       }},
      {"convert -b L1,L5 -b L8 a.NOV", [](const S& s) { return s.frequencies == (1 | 4 | 32); }},
      {"convert --observer Ann a.NOV",
       [](const S& s) { return s.headerTextsOn == 1 && s.observer == "Ann"; }},
      {"convert --comment one --comment two a.NOV",
       [](const S& s) {
         // Any header text option turns headerTextsOn on.
         return s.headerTextsOn == 1 && s.comment1 == "one" && s.comment2 == "two";
       }},
      {"convert --approx-xyz 1,-2.5,3e6 --antenna-delta 1.5,0,0 a.NOV",
       [](const S& s) {
         return s.approxX == 1.0 && s.approxY == -2.5 && s.approxZ == 3e6 && s.deltaH == 1.5f &&
                s.headerTextsOn == 1;
       }},
      {"convert -r 3.02 --long-names --country deu --hatanaka --gzip a.NOV",
       [](const S& s) {
         // The country code is upper-cased: deu becomes DEU.
         return s.longFileNames && s.countryCode == "DEU" && s.compactRinex && s.gzipOutput;
       }},
      {"convert --interval 30 --start 2013-10-09T16:05:00 --end 2013-10-09T17:00 a.NOV",
       [](const S& s) {
         // Seconds may be left out: 16:05:00 to 17:00 is 55 minutes, 3300 s.
         return s.decimationInterval == 30.0 && s.windowStart && s.windowEnd &&
                s.windowEnd->time - s.windowStart->time == 55 * 60;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Parsed parsed = Parse(c.arguments);
    // A refused line stops the test before any settings are checked.
    ASSERT_EQ(parsed.error, "");
    EXPECT_TRUE(c.holds(parsed.settings));
  }
}

TEST(ConvertOptions, ValuesThatAreNoneAreRefusedByName) {
  struct Case {
    const char* arguments;
    const char* error;
  };
  const Case cases[] = {
      {"convert -s GX a.NOV", "--systems: unknown letter 'X'; use letters of GREJSC"},
      {"convert -t '' a.NOV", "--types: give at least one letter of CLDS"},
      {"convert -b L1,,L2 a.NOV", "--bands: unknown band ''; use L1 L2 L5 L6 L7 L8"},
      {"convert -b L3 a.NOV", "--bands: unknown band 'L3'; use L1 L2 L5 L6 L7 L8"},
      {"convert --approx-xyz 1,2 a.NOV", "--approx-xyz: needs three numbers separated by commas"},
      {"convert --approx-xyz 1,x,3 a.NOV", "--approx-xyz: 'x' is not a number"},
      {"convert --approx-xyz 1,nan,3 a.NOV", "--approx-xyz: 'nan' is not a number"},
      {"convert --antenna-delta 1e5,0,0 a.NOV", "--antenna-delta: '1e5' is beyond 10000 m"},
      {"convert --comment a --comment b --comment c a.NOV", "--comment: at most two comment lines"},
      {"convert -r 2.11 --long-names a.NOV",
       "--long-names: long file names are those of RINEX 3; choose -r 3.00 or later"},
      {"convert --country DE a.NOV",
       "--country: 'DE' is no three-letter country code (ISO 3166, such as USA or DEU)"},
      {"convert --interval 0.0001 a.NOV",
       "--interval: give seconds from 0.001 to 86400 in whole milliseconds"},
      {"convert --interval -30 a.NOV",
       "--interval: give seconds from 0.001 to 86400 in whole milliseconds"},
      {"convert --start 2013-13-01 a.NOV",
       "--start: '2013-13-01' is no date and time; write it as 2013-10-09T16:04:30 (GPS time)"},
      {"convert --start 2013-10-09T17:00 --end 2013-10-09T17:00 a.NOV",
       "--end: the end must come after the start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // The message must match exactly, including the quotes around the value; an empty band shows
    // as ''.
    EXPECT_EQ(Parse(c.arguments).error, c.error);
  }
}

}  // namespace
}  // namespace morvex::cli
