#include "core/epoch_list.h"

#include <gtest/gtest.h>

#include <cstring>

namespace morvex::core {
namespace {

Obs_Data Numbered(int i) {
  Obs_Data d = EmptyObsData();
  d.n = i % 65;  // 0 to 64 entries
  d.epoch.year = 2013;
  d.epoch.second = i * 0.5;
  d.epoch.time = {1376532072 + i, 0.25};
  for (int s = 0; s < d.n; ++s) {
    d.sat[s].sat = static_cast<std::uint8_t>(s + 1);
    d.sat[s].p[0] = 2e7 + i;
    d.sat[s].l[1] = -1e8 - s;
    d.sat[s].lli[2] = 3;
  }
  return d;
}

bool SameBytes(const Obs_Data& a, const Obs_Data& b) {
  return std::memcmp(&a, &b, OBS_DATA_SIZE) == 0;
}

// Records built in place and records appended whole come back byte for
// byte, across many blocks (3000 records of up to 64 entries are about 13 MB)
// and whatever was reserved.
TEST(EpochList, RecordsSurviveByteForByteAcrossBlocks) {
  for (std::size_t reserve : {std::size_t{0}, std::size_t{100}, std::size_t{1} << 24}) {
    SCOPED_TRACE(reserve);
    EpochList list;
    if (reserve > 0) list.Reserve(reserve);
    std::size_t bytes = 0;
    for (int i = 0; i < 3000; ++i) {
      const Obs_Data d = Numbered(i);
      if (i % 2 == 0) {
        list.Append(d);
      } else {
        list.BeginRecord(d.epoch);
        for (int s = 0; s < d.n; ++s) ASSERT_TRUE(list.AddEntry(d.sat[s]));
        list.CommitRecord();
      }
      bytes += 64 + 136 * static_cast<std::size_t>(d.n);
    }
    ASSERT_EQ(list.size(), 3000u);
    EXPECT_EQ(list.bytes(), bytes);  // only the entries in use
    int i = 0;
    for (const Obs_Data& d : list) EXPECT_TRUE(SameBytes(d, Numbered(i++))) << i;
    EXPECT_TRUE(SameBytes(list.back(), Numbered(2999)));
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.bytes(), 0u);
  }
}

TEST(EpochList, RecordsBegunAreKeptOnlyWhenCommittedAndHoldAtMost64Entries) {
  EpochList list;
  const Obs_Data full = Numbered(64);
  list.BeginRecord(Numbered(1).epoch);
  list.AddEntry(full.sat[0]);  // dropped: never committed
  list.BeginRecord(full.epoch);
  for (int s = 0; s < 64; ++s) ASSERT_TRUE(list.AddEntry(full.sat[s]));
  EXPECT_FALSE(list.AddEntry(full.sat[0]));  // a 65th entry has no room
  EXPECT_EQ(list.PendingEntries(), 64);
  list.CommitRecord();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(SameBytes(list[0], full));
}

}  // namespace
}  // namespace morvex::core
