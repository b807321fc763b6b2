// IGS station files of 2018 with the satellites of today's constellations:
// Galileo E30 and E31, GLONASS slots 25 and 26, BeiDou above C30, SBAS, and
// Galileo records whose IODnav takes more than a byte. Every expected figure
// is an independent count of the file (a short awk and Python count of its
// records and values, and georinex), not the reader's.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "core/os_files.h"
#include "core/records.h"
#include "core/station.h"
#include "rinex/reader/reader.h"
#include "rinex_fixture.h"

namespace morvex::rinex {
namespace {

using core::NotKeptItem;
using core::NotKeptReason;
using testing::ScratchFolder;
namespace fs = std::filesystem;

// Records and satellites of one system.
struct SystemCount {
  int records = 0;
  int satellites = 0;
};
using CountBySystem = std::map<char, SystemCount>;

char LetterOf(int sat) { return core::SystemLetter(core::SatelliteSystem(sat)); }

// The records the context holds, by system letter.
CountBySystem StoredRecords(const core::CStation& station) {
  std::map<char, std::set<int>> sats;
  CountBySystem counts;
  for (const core::eph_t& eph : station.m_gpsEphList) {
    ++counts[LetterOf(eph.sat)].records;
    sats[LetterOf(eph.sat)].insert(eph.sat);
  }
  for (const core::geph_t& geph : station.m_gloEphList) {
    ++counts['R'].records;
    sats['R'].insert(geph.sat);
  }
  for (auto& [letter, set] : sats) counts[letter].satellites = static_cast<int>(set.size());
  return counts;
}

void ReadFile(core::CStation& station, const fs::path& path) {
  std::FILE* file = core::OpenFile(path, "rb");
  ASSERT_NE(file, nullptr) << path;
  core::FileRun run;
  ReadRinexFile(station, run, file);
  std::fclose(file);
}

TEST(TodaysConstellations, NavigationFilesKeepEveryRecordOfTheNumberedSystems) {
  struct Case {
    const char* file;
    CountBySystem stored;              // GPS, GLONASS, Galileo (records, satellites)
    int beidou_records, sbas_records;  // read over, and counted as such
    int iodnav_above_255;
  };
  const Case cases[] = {
      {"ELKO00USA_R_20182100000_04H_MN.rnx",
       {{'G', {51, 23}}, {'R', {105, 22}}, {'E', {242, 15}}},
       28,
       0,
       3},
      {"VILL00ESP_R_20181700000_04H_MN.rnx",
       {{'G', {108, 32}}, {'R', {118, 25}}, {'E', {192, 15}}},
       47,
       276,
       0},
      {"CEDA00USA_R_20182100000_01D_MN.rnx", {{'E', {35, 10}}}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    core::CStaPos station;
    ReadFile(station, fs::path(MORVEX_TEST_DATA) / c.file);
    const CountBySystem stored = StoredRecords(station);
    ASSERT_EQ(stored.size(), c.stored.size());
    for (const auto& [letter, expected] : c.stored) {
      SCOPED_TRACE(letter);
      EXPECT_EQ(stored.at(letter).records, expected.records);
      EXPECT_EQ(stored.at(letter).satellites, expected.satellites);
    }
    int iodnav_above_255 = 0;
    for (const core::eph_t& eph : station.m_gpsEphList) iodnav_above_255 += eph.iode > 255;
    EXPECT_EQ(iodnav_above_255, c.iodnav_above_255);
    EXPECT_EQ(
        station.m_notKept.Count(NotKeptItem::kNavigationRecords, NotKeptReason::kNoPlace, 'C', ""),
        c.beidou_records);
    EXPECT_EQ(
        station.m_notKept.Count(NotKeptItem::kNavigationRecords, NotKeptReason::kNoPlace, 'S', ""),
        c.sbas_records);
    // Nothing else was left out.
    EXPECT_EQ(station.m_notKept.Phrases().size(),
              static_cast<std::size_t>((c.beidou_records > 0) + (c.sbas_records > 0)));
  }
}

TEST(TodaysConstellations, ObservationsOfE30AndR25AreRead) {
  ScratchFolder folder;
  const fs::path input = folder.CopyData("CEDA00USA_R_20182101300_03H_15S_MO.rnx");
  // The day's navigation file, under the name that makes it the companion.
  folder.CopyData("CEDA00USA_R_20182100000_01D_MN.rnx", "CEDA00USA_R_20182101300_01D_MN.rnx");
  core::CStaPos station;
  core::FileRun run;
  ReadRinexInput(input, station, run);
  ASSERT_EQ(station.m_epochsDecoded, 607);
  EXPECT_EQ(station.m_gpsEphNum, 35);

  std::map<char, std::set<int>> sats;
  std::map<char, std::int64_t> values;
  for (const core::Obs_Data& epoch : station.m_obsList) {
    for (int i = 0; i < epoch.n; ++i) {
      const core::Obs_Sat s = epoch.sat[i];
      const char letter = LetterOf(s.sat);
      sats[letter].insert(s.sat);
      for (int f = 0; f < 3; ++f) {
        values[letter] += (s.p[f] != 0) + (s.l[f] != 0) + (s.d[f] != 0) + (s.snr[f] != 0);
      }
    }
  }
  const std::set<int> galileo = {
      core::SatelliteNumber(1, core::SYS_GALILEO), core::SatelliteNumber(7, core::SYS_GALILEO),
      core::SatelliteNumber(20, core::SYS_GALILEO), core::SatelliteNumber(26, core::SYS_GALILEO),
      core::SatelliteNumber(30, core::SYS_GALILEO)};
  const std::set<int> glonass = {core::SatelliteNumber(16, core::SYS_GLONASS),
                                 core::SatelliteNumber(25, core::SYS_GLONASS)};
  EXPECT_EQ(sats['E'], galileo);
  EXPECT_EQ(sats['R'], glonass);
  EXPECT_EQ(sats.size(), 2u);
  // Of the file's 6712 Galileo and 4004 GLONASS values, those with a place:
  // one per kind on E1 and E5a; one per kind on G1 and G2 of the two signals.
  EXPECT_EQ(values['E'], 3415);
  EXPECT_EQ(values['R'], 2322);
  const std::vector<std::string> notKept = {
      "1132 GLONASS G1 observations not kept (a second signal of the band)",
      "550 GLONASS G2 observations not kept (a second signal of the band)",
      "2109 Galileo E6 observations not kept",
      "846 Galileo E5b observations not kept",
      "342 Galileo E5 observations not kept",
  };
  EXPECT_EQ(station.m_notKept.Phrases(), notKept);
}

}  // namespace
}  // namespace morvex::rinex
