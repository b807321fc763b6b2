/*
 * Checks the satellite numbering, where each system's PRNs take one block of numbers, in the order
 * G R E J C S, from 1 to MaxSatellites. The mapping is tested in both directions, through PRNs and
 * through RINEX identifier numbers, and codes outside a system's range give 0. It also checks how
 * UraToIndex picks a table index, the rows of ObsCodeTable and FindObsCode, and that ToSatObs
 * copies the entries in use together with the epoch time.
 */
#include "core/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace morvex::core {
namespace {

// The numbering, system by system in the order G R E J C S: each system's
// first and last identifier, the satellite numbers they take, and the
// identifiers just outside. Counted by hand from the ranges of today's
// constellations: GPS 1-32, GLONASS 1-27, Galileo 1-36, QZSS 193-202,
// BeiDou 1-63, SBAS 120-158.
struct NumberingCase {
  int system;
  int first_prn, last_prn;
  int first_sat, last_sat;
  const char* first_id;  // RINEX identifier of the first and last
  const char* last_id;
};
// Each block starts one past the previous block's end. GLONASS 1-27 takes 33-59 because GPS holds
// 1-32, and SBAS 120-158 takes 169-207.
constexpr NumberingCase NUMBERING[] = {
    {SYS_GPS, 1, 32, 1, 32, "G01", "G32"},       {SYS_GLONASS, 1, 27, 33, 59, "R01", "R27"},
    {SYS_GALILEO, 1, 36, 60, 95, "E01", "E36"},  {SYS_QZSS, 193, 202, 96, 105, "J01", "J10"},
    {SYS_BEIDOU, 1, 63, 106, 168, "C01", "C63"}, {SYS_SBAS, 120, 158, 169, 207, "S20", "S58"},
};

// The number in a RINEX identifier ("J10" -> 10).
int IdNumber(const char* id) { return (id[1] - '0') * 10 + (id[2] - '0'); }

TEST(SatelliteNumber, EverySystemsFirstAndLastBothWays) {
  for (const NumberingCase& c : NUMBERING) {
    SCOPED_TRACE(c.first_id);
    EXPECT_EQ(SatelliteNumber(c.first_prn, c.system), c.first_sat);
    EXPECT_EQ(SatelliteNumber(c.last_prn, c.system), c.last_sat);
    // One code below the first and one above the last both give 0, so each block's edges are
    // exact.
    EXPECT_EQ(SatelliteNumber(c.first_prn - 1, c.system), 0);
    EXPECT_EQ(SatelliteNumber(c.last_prn + 1, c.system), 0);
    for (const int sat : {c.first_sat, c.last_sat}) {
      EXPECT_EQ(SatelliteSystem(sat), c.system) << sat;
    }
    EXPECT_EQ(SatellitePrn(c.first_sat), c.first_prn);
    EXPECT_EQ(SatellitePrn(c.last_sat), c.last_prn);
    // For QZSS and SBAS the identifier number differs from the PRN: J01 is PRN 193, and S20 is PRN
    // 120.
    EXPECT_EQ(SatelliteIdNumber(c.first_sat), IdNumber(c.first_id));
    EXPECT_EQ(SatelliteIdNumber(c.last_sat), IdNumber(c.last_id));
    EXPECT_EQ(SatelliteOfIdNumber(IdNumber(c.first_id), c.system), c.first_sat);
    EXPECT_EQ(SatelliteOfIdNumber(IdNumber(c.last_id), c.system), c.last_sat);
    EXPECT_EQ(SatelliteOfIdNumber(IdNumber(c.last_id) + 1, c.system), 0);
    EXPECT_EQ(SystemOfLetter(c.first_id[0]), c.system);
    EXPECT_EQ(FirstPrn(c.system), c.first_prn);
    EXPECT_EQ(LastPrn(c.system), c.last_prn);
  }
  // The blocks follow one another without a gap: the number after each
  // system's last is the next system's first, and nothing follows SBAS.
  for (std::size_t i = 0; i + 1 < std::size(NUMBERING); ++i) {
    EXPECT_EQ(NUMBERING[i].last_sat + 1, NUMBERING[i + 1].first_sat);
  }
  EXPECT_EQ(MaxSatellites, 207);
  // 0, -3 and 208 belong to no system; 208 also has PRN 0, and satellite 0 has identifier number
  // 0.
  EXPECT_EQ(SatelliteSystem(0), 0);
  EXPECT_EQ(SatelliteSystem(MaxSatellites + 1), 0);
  EXPECT_EQ(SatellitePrn(MaxSatellites + 1), 0);
  EXPECT_EQ(SatelliteSystem(-3), 0);
  EXPECT_EQ(SatelliteIdNumber(0), 0);
}

TEST(SatelliteNumber, EveryNumberMapsBackToItsIdentifier) {
  int numbered = 0;
  // Walks every number from 1 to MaxSatellites, so a gap in the numbering would show up as system
  // 0.
  for (int sat = 1; sat <= MaxSatellites; ++sat) {
    const int system = SatelliteSystem(sat);
    ASSERT_NE(system, 0) << sat;
    EXPECT_EQ(SatelliteNumber(SatellitePrn(sat), system), sat);
    EXPECT_EQ(SatelliteOfIdNumber(SatelliteIdNumber(sat), system), sat);
    ++numbered;
  }
  int identifiers = 0;
  for (const NumberingCase& c : NUMBERING) identifiers += c.last_prn - c.first_prn + 1;
  // The PRN ranges add up to 32 + 27 + 36 + 10 + 63 + 39 = 207, the count of numbers walked.
  EXPECT_EQ(numbered, identifiers);
}

TEST(SatelliteNumber, OtherCodesAndIdentifiersGiveNone) {
  struct Case {
    int prn;
    int system;
  };
  // PRN 5 with the system values 64, 3, 0 and -1 still gives 0. Also, 20 is S20's identifier
  // number but not an SBAS PRN, so it gives 0 here even though SatelliteOfIdNumber(20, SYS_SBAS)
  // gives 169.
  const Case cases[] = {{0, SYS_GPS},    {-1, SYS_GPS},  {5, 64},         {5, 3},
                        {5, 0},          {5, -1},        {192, SYS_QZSS}, {1, SYS_QZSS},
                        {119, SYS_SBAS}, {20, SYS_SBAS}, {0, SYS_BEIDOU}, {100000, SYS_GALILEO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "prn " << c.prn << " system " << c.system);
    EXPECT_EQ(SatelliteNumber(c.prn, c.system), 0);
  }
  EXPECT_EQ(SystemOfLetter('I'), 0);
  EXPECT_EQ(SystemOfLetter(' '), 0);
  EXPECT_EQ(SatelliteOfIdNumber(0, SYS_QZSS), 0);
  // A three-digit identifier number is the PRN itself.
  EXPECT_EQ(SatelliteOfIdNumber(193, SYS_QZSS), SatelliteNumber(193, SYS_QZSS));
}

TEST(UraToIndex, TakesTheFirstEntryAtLeastAsLarge) {
  // 2.4 gives 0 and 2.41 gives 1, so 2.4 is the first entry. 6144 gives 14, while larger values
  // and NaN give 15.
  EXPECT_EQ(UraToIndex(0.0), 0);
  EXPECT_EQ(UraToIndex(2.4), 0);
  EXPECT_EQ(UraToIndex(2.41), 1);
  EXPECT_EQ(UraToIndex(6144.0), 14);
  EXPECT_EQ(UraToIndex(7000.0), 15);
  EXPECT_EQ(UraToIndex(std::nan("")), 15);
}

TEST(ObsCodeTable, IndicesFollowTheRows) {
  // Row 0 is empty, so index 0 can mean no code, as FindObsCode's result for "9Z" shows; row 47 is
  // also empty.
  EXPECT_STREQ(ObsCodeTable[0].text, "");
  EXPECT_STREQ(ObsCodeTable[1].text, "1C");
  EXPECT_STREQ(ObsCodeTable[2].text, "1P");
  EXPECT_STREQ(ObsCodeTable[14].text, "2C");
  EXPECT_STREQ(ObsCodeTable[19].text, "2P");
  EXPECT_STREQ(ObsCodeTable[24].text, "5I");
  EXPECT_STREQ(ObsCodeTable[25].text, "5Q");
  EXPECT_STREQ(ObsCodeTable[28].text, "7Q");
  EXPECT_STREQ(ObsCodeTable[38].text, "8Q");
  EXPECT_STREQ(ObsCodeTable[46].text, "3X");
  EXPECT_STREQ(ObsCodeTable[47].text, "");
  EXPECT_EQ(ObsCodeTable[27].band, 5);
  EXPECT_EQ(ObsCodeTable[30].band, 4);
  EXPECT_EQ(ObsCodeTable[40].band, 2);
  EXPECT_EQ(FindObsCode("2X"), CODE_2X);
  EXPECT_EQ(FindObsCode("9Z"), 0);
}

TEST(ToSatObs, CopiesEntriesInUse) {
  Obs_Data data = EmptyObsData();
  // Only the first data.n entries are copied, so out needs just two. Each copied entry carries the
  // epoch time: out[0] gets the seconds and out[1] the fraction, although only entry 1 was filled.
  data.n = 2;
  data.epoch.time = {1000, 0.25};
  data.sat[1].sat = 7;
  data.sat[1].snr[2] = 44;
  data.sat[1].code[1] = CODE_2P;
  data.sat[1].l[0] = -12.5;
  data.sat[1].p[2] = 2.2e7;
  data.sat[1].d[1] = -300.5f;
  satobs_t out[2];
  ToSatObs(data, out);
  EXPECT_EQ(out[0].time.time, 1000);
  EXPECT_EQ(out[1].time.sec, 0.25);
  EXPECT_EQ(out[1].sat, 7);
  EXPECT_EQ(out[1].snr[2], 44);
  EXPECT_EQ(out[1].code[1], CODE_2P);
  EXPECT_EQ(out[1].l[0], -12.5);
  EXPECT_EQ(out[1].p[2], 2.2e7);
  EXPECT_EQ(out[1].d[1], -300.5f);
}

}  // namespace
}  // namespace morvex::core
