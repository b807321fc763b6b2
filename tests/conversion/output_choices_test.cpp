// The one rule behind the command line's and the desktop's output options.
#include "conversion/output_choices.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "gnss/time.h"

namespace morvex::conversion {
namespace {

// CheckOutputChoices returns the first choice that fails, or nullopt when all pass. The last three
// cases fix the order: long names, then country, then interval, then the window times.
TEST(OutputChoices, TheFirstWrongChoiceIsReportedInOrder) {
  struct Case {
    const char* name;
    OutputChoices choices;
    std::optional<OutputChoice> wrong;
  };
  // Builds a default OutputChoices and applies one change, so each case sets only the fields it
  // tests.
  auto with = [](auto change) {
    OutputChoices c;
    change(c);
    return c;
  };
  const Case cases[] = {
      {"nothing given", OutputChoices{}, std::nullopt},
      {"long names with RINEX 2", with([](OutputChoices& c) {
         // Long file names are refused with a 2.x version but accepted with 3.05. With no version
         // given, they are not checked at all.
         c.versionText = "2.11";
         c.longFileNames = true;
       }),
       OutputChoice::kLongNames},
      {"long names without a version to check",
       with([](OutputChoices& c) { c.longFileNames = true; }), std::nullopt},
      {"long names with RINEX 3", with([](OutputChoices& c) {
         c.versionText = "3.05";
         c.longFileNames = true;
       }),
       std::nullopt},
      {"country of two letters", with([](OutputChoices& c) { c.countryCode = "DE"; }),
       OutputChoice::kCountryCode},
      {"country with a digit", with([](OutputChoices& c) { c.countryCode = "D3U"; }),
       OutputChoice::kCountryCode},
      {"empty country given", with([](OutputChoices& c) { c.countryCode = ""; }),
       OutputChoice::kCountryCode},
      {"interval 0", with([](OutputChoices& c) { c.decimationInterval = 0.0; }),
       OutputChoice::kDecimationInterval},
      {"interval below a millisecond",
       with([](OutputChoices& c) { c.decimationInterval = 0.0005; }),
       OutputChoice::kDecimationInterval},
      {"interval above a day", with([](OutputChoices& c) { c.decimationInterval = 86400.5; }),
       OutputChoice::kDecimationInterval},
      {"interval not a number", with([](OutputChoices& c) {
         // NaN fails every comparison, so it must still be caught as a bad interval. The cases
         // accept 0.001 and refuse 0, 0.0005 and 86400.5.
         c.decimationInterval = std::numeric_limits<double>::quiet_NaN();
       }),
       OutputChoice::kDecimationInterval},
      {"interval of whole milliseconds",
       with([](OutputChoices& c) { c.decimationInterval = 0.001; }), std::nullopt},
      {"start unreadable", with([](OutputChoices& c) { c.windowStart = "yesterday"; }),
       OutputChoice::kWindowStart},
      {"end unreadable", with([](OutputChoices& c) { c.windowEnd = "2013-13-40 25:00:00"; }),
       OutputChoice::kWindowEnd},
      {"end at the start", with([](OutputChoices& c) {
         // The same instant written with a space and with a "T": both forms parse, and an end
         // equal to the start counts as an order error.
         c.windowStart = "2013-10-09 16:05:00";
         c.windowEnd = "2013-10-09T16:05:00";
       }),
       OutputChoice::kWindowOrder},
      {"country before interval", with([](OutputChoices& c) {
         c.countryCode = "XX";
         c.decimationInterval = -1.0;
       }),
       OutputChoice::kCountryCode},
      {"interval before an unreadable time", with([](OutputChoices& c) {
         c.decimationInterval = 0.0001;
         c.windowStart = "soon";
       }),
       OutputChoice::kDecimationInterval},
      {"long names before everything", with([](OutputChoices& c) {
         c.versionText = "2.10";
         c.longFileNames = true;
         // "1" is also a bad country, yet long names are reported because they are checked first.
         c.countryCode = "1";
       }),
       OutputChoice::kLongNames},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The out-parameter is filled with the converted values; this test only looks at the return
    // value.
    CheckedOutputChoices checked;
    EXPECT_EQ(CheckOutputChoices(c.choices, &checked), c.wrong);
  }
}

TEST(OutputChoices, ChoicesThatPassAreReadyForTheSettings) {
  OutputChoices choices;
  choices.versionText = "3.04";
  choices.longFileNames = true;
  // Mixed case is accepted and comes back upper-cased as "DNK". Two letters, a digit or an empty
  // code is refused.
  choices.countryCode = "dNk";
  choices.decimationInterval = 30.0;
  choices.windowStart = "2020-06-25T00:00:00";
  // The two separators may be mixed; 00:00 to 02:00 gives the 7200 s checked below.
  choices.windowEnd = "2020-06-25 02:00:00";
  CheckedOutputChoices checked;
  ASSERT_EQ(CheckOutputChoices(choices, &checked), std::nullopt);
  EXPECT_EQ(checked.countryCode, std::optional<std::string>("DNK"));
  EXPECT_EQ(checked.decimationInterval, std::optional<double>(30.0));
  ASSERT_TRUE(checked.windowStart && checked.windowEnd);
  EXPECT_DOUBLE_EQ(gnss::TimeDiff(*checked.windowEnd, *checked.windowStart), 7200.0);

  // What was not given stays unset, so the settings keep their own values.
  CheckedOutputChoices none;
  ASSERT_EQ(CheckOutputChoices(OutputChoices{}, &none), std::nullopt);
  EXPECT_FALSE(none.countryCode || none.decimationInterval || none.windowStart || none.windowEnd);
}

}  // namespace
}  // namespace morvex::conversion
