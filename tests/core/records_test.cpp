#include "core/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace morvex::core {
namespace {

TEST(SatelliteNumber, MapsEachSystemsIdentifiers) {
  struct Case {
    int prn;
    int system;
    int expected;
  };
  const Case cases[] = {
      {0, SYS_GPS, 0},       {1, SYS_GPS, 1},         {32, SYS_GPS, 32},      {33, SYS_GPS, 0},
      {-1, SYS_GPS, 0},      {1, SYS_GLONASS, 33},    {24, SYS_GLONASS, 56},  {25, SYS_GLONASS, 0},
      {1, SYS_GALILEO, 57},  {27, SYS_GALILEO, 83},   {28, SYS_GALILEO, 0},   {192, SYS_QZSS, 0},
      {193, SYS_QZSS, 84},   {195, SYS_QZSS, 86},     {196, SYS_QZSS, 0},     {1, SYS_BEIDOU, 87},
      {35, SYS_BEIDOU, 121}, {36, SYS_BEIDOU, 0},     {119, SYS_SBAS, 0},     {120, SYS_SBAS, 122},
      {142, SYS_SBAS, 144},  {143, SYS_SBAS, 0},      {5, 64, 0},             {5, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "prn " << c.prn << " system " << c.system);
    EXPECT_EQ(SatelliteNumber(c.prn, c.system), c.expected);
  }
}

TEST(SatelliteSystem, InvertsTheRanges) {
  struct Case {
    int sat;
    int system;
    int prn;
  };
  const Case cases[] = {{0, 0, 0},           {1, SYS_GPS, 1},       {32, SYS_GPS, 32},
                        {33, SYS_GLONASS, 1}, {56, SYS_GLONASS, 24}, {57, SYS_GALILEO, 1},
                        {83, SYS_GALILEO, 27}, {84, SYS_QZSS, 193},  {86, SYS_QZSS, 195},
                        {87, SYS_BEIDOU, 1},  {121, SYS_BEIDOU, 35}, {122, SYS_SBAS, 120},
                        {144, SYS_SBAS, 142}, {145, 0, 0},          {-3, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sat);
    EXPECT_EQ(SatelliteSystem(c.sat), c.system);
    EXPECT_EQ(SatellitePrn(c.sat), c.prn);
  }
}

TEST(UraToIndex, TakesTheFirstEntryAtLeastAsLarge) {
  EXPECT_EQ(UraToIndex(0.0), 0);
  EXPECT_EQ(UraToIndex(2.4), 0);
  EXPECT_EQ(UraToIndex(2.41), 1);
  EXPECT_EQ(UraToIndex(6144.0), 14);
  EXPECT_EQ(UraToIndex(7000.0), 15);
  EXPECT_EQ(UraToIndex(std::nan("")), 15);
}

TEST(ObsCodeTable, IndicesFollowTheRows) {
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
