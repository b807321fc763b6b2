/*
 * Checks that NotKeptTally sums counts of items not kept by item, reason, system and signal, and
 * turns them into sentences in a fixed order: observations before navigation records, systems in
 * the order G R E J C S, then IRNSS, other letters and unknown systems. Reasons appear in
 * parentheses. It also checks that BandName gives each system's RINEX band names.
 */
#include "core/not_kept.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvex::core {
namespace {

using Item = NotKeptItem;
using Reason = NotKeptReason;

TEST(NotKeptTally, NamesEachKindOnceInAFixedOrder) {
  NotKeptTally tally;
  EXPECT_TRUE(tally.Empty());
  EXPECT_TRUE(tally.Phrases().empty());
  // Added out of order and in pieces: navigation records after observations,
  // systems in the order G R E J C S, then IRNSS and unknown systems.
  tally.Add(Item::kNavigationRecords, Reason::kNoPlace, 'C', "", 357);
  tally.Add(Item::kObservations, Reason::kNoPlace, 'E', "E6", 10);
  tally.Add(Item::kObservations, Reason::kOutsideNumbering, 'R', "", 2059);
  // This row shares item, reason, system and signal with the earlier E6 row, so the two add into
  // one count of 12.
  tally.Add(Item::kObservations, Reason::kNoPlace, 'E', "E6", 2);
  // With no count given, Add counts one, and the phrase then uses the singular "observation".
  tally.Add(Item::kObservations, Reason::kSecondSignal, 'G', "L1");
  tally.Add(Item::kObservations, Reason::kNoPlace, 'I', "", 7);
  tally.Add(Item::kObservations, Reason::kNoPlace, 'X', "", 3);
  tally.Add(Item::kObservations, Reason::kNoPlace, '?', "signal type 23", 4);
  // A blank system letter gives a phrase that names no system; only its reason is shown.
  tally.Add(Item::kObservations, Reason::kCrowdedEpoch, ' ', "", 40);
  tally.Add(Item::kNavigationRecords, Reason::kUnusable, 'G', "", 1);
  tally.Add(Item::kNavigationRecords, Reason::kOutsideNumbering, 'E', "", 5);
  tally.Add(Item::kObservations, Reason::kOutsideNumbering, 'S', "", 0);  // nothing
  // The zero-count S row adds no phrase to the list below.
  EXPECT_FALSE(tally.Empty());
  EXPECT_EQ(tally.Count(Item::kObservations, Reason::kNoPlace, 'E', "E6"), 12);
  // A signal that was never added reads as 0 rather than failing.
  EXPECT_EQ(tally.Count(Item::kObservations, Reason::kNoPlace, 'E', "E5b"), 0);
  const std::vector<std::string> expected = {
      "1 GPS L1 observation not kept (a second signal of the band)",
      "2059 GLONASS observations not kept (satellites outside R01-R27)",
      "12 Galileo E6 observations not kept",
      "7 IRNSS observations not kept",
      "3 observations of system X not kept",
      "4 observations of other systems (signal type 23) not kept",
      "40 observations not kept (satellites beyond 64 in an epoch)",
      "1 GPS navigation record not kept (unusable values)",
      "5 Galileo navigation records not kept (satellites outside E01-E36)",
      "357 BeiDou navigation records not kept",
  };
  // The phrases follow the fixed order, not the order of the Add calls: GPS comes first although
  // it was added fourth, and BeiDou navigation comes last although it was added first.
  EXPECT_EQ(tally.Phrases(), expected);
}

TEST(NotKeptTally, OutsideTheNumberingNamesEachSystemsRange) {
  struct Case {
    char system;
    const char* range;
  };
  // Each range is the span of the system's RINEX identifiers, so SBAS runs from S20 rather than
  // S01.
  const Case cases[] = {{'G', "G01-G32"}, {'R', "R01-R27"}, {'E', "E01-E36"},
                        {'J', "J01-J10"}, {'C', "C01-C63"}, {'S', "S20-S58"}};
  for (const Case& c : cases) {
    NotKeptTally tally;
    tally.Add(Item::kObservations, Reason::kOutsideNumbering, c.system, "", 2);
    ASSERT_EQ(tally.Phrases().size(), 1u);
    // Only the reason in parentheses is checked; the whole phrase is printed on failure.
    EXPECT_NE(tally.Phrases()[0].find(std::string("(satellites outside ") + c.range + ")"),
              std::string::npos)
        << tally.Phrases()[0];
  }
}

TEST(BandName, RinexBandsOfEachSystem) {
  struct Case {
    char system;
    char band;
    const char* name;
  };
  // Band characters are read per system, so '5' is L5 for GPS and SBAS but E5a for Galileo. A band
  // that a system lacks, such as GPS '6', becomes "band 6".
  const Case cases[] = {{'G', '1', "L1"},  {'G', '5', "L5"},    {'R', '3', "G3"},
                        {'R', '4', "G1a"}, {'E', '5', "E5a"},   {'E', '6', "E6"},
                        {'E', '7', "E5b"}, {'E', '8', "E5"},    {'J', '6', "L6"},
                        {'C', '2', "B1I"}, {'C', '8', "B2a+b"}, {'C', '6', "B3"},
                        {'S', '5', "L5"},  {'I', '9', "S"},     {'G', '6', "band 6"}};
  for (const Case& c : cases) {
    EXPECT_EQ(BandName(c.system, c.band), c.name) << c.system << c.band;
  }
}

}  // namespace
}  // namespace morvex::core
