// Which epochs a time window and a decimation interval keep.
#include "core/epoch_selection.h"

#include <gtest/gtest.h>

#include "core/station.h"

namespace morvex::core {
namespace {

// 2013-10-09 16:05:00 GPS time, in seconds since 1970.
constexpr std::int64_t T_16_05_00 = 1381334700;

// Builds a GnssTime from whole seconds and a separate fraction of a second, since the cases vary
// the two parts independently.
GnssTime At(std::int64_t seconds, double fraction = 0.0) { return GnssTime{seconds, fraction}; }

TEST(EpochSelection, DecimationKeepsWholeMultiplesOfGpsTime) {
  struct Case {
    const char* name;
    double interval;
    GnssTime time;
    bool kept;
  };
  // For example, 30 s keeps +30 but not +31, and 29.9999997 s counts as 30 while 0.001 s past a
  // multiple does not. At 0.2 s a time ending in .4 is kept and one in .3 is not. A NaN fraction
  // is never kept. Subtracting 57900 s (16 h 5 min) from T_16_05_00 lands on midnight, and adding
  // 43200 s lands on noon, half a day off the grid.
  const Case cases[] = {
      {"every epoch without decimation", 0, At(T_16_05_00 + 7, 0.3), true},
      {"on the half minute", 30, At(T_16_05_00 + 30), true},
      {"off the half minute", 30, At(T_16_05_00 + 31), false},
      {"a receiver's epoch a hair early", 30, At(T_16_05_00 + 29, 0.9999997), true},
      {"a millisecond off", 30, At(T_16_05_00, 0.001), false},
      {"tenths of 10 Hz data", 0.2, At(T_16_05_00 + 3, 0.4), true},
      {"odd tenth for 5 Hz", 0.2, At(T_16_05_00 + 3, 0.3), false},
      // 7 s counts from the GPS epoch (1980-01-06), which the week divides.
      {"seven seconds", 7, At(315964800 + 7 * 1000), true},
      {"one day at midnight", 86400, At(T_16_05_00 - 57900), true},
      {"one day at noon", 86400, At(T_16_05_00 - 57900 + 43200), false},
      {"a fraction that is no number", 30, At(T_16_05_00, 0.0 / 0.0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionSettings settings;
    settings.decimationInterval = c.interval;
    EXPECT_EQ(EpochSelected(settings, c.time), c.kept);
    // Any nonzero interval makes selection active even with no window set; zero leaves it
    // inactive.
    EXPECT_EQ(SelectionActive(settings), c.interval != 0);
  }
}

TEST(EpochSelection, WindowIncludesItsStartAndExcludesItsEnd) {
  ConversionSettings settings;
  settings.windowStart = At(T_16_05_00);
  settings.windowEnd = At(T_16_05_00 + 60);
  EXPECT_TRUE(SelectionActive(settings));
  // 16:04:59.9 lies before the start and 16:05:59.9 inside, while 16:06:00 itself is already
  // outside.
  EXPECT_FALSE(EpochSelected(settings, At(T_16_05_00 - 1, 0.9)));
  EXPECT_TRUE(EpochSelected(settings, At(T_16_05_00)));
  EXPECT_TRUE(EpochSelected(settings, At(T_16_05_00 + 59, 0.9)));
  EXPECT_FALSE(EpochSelected(settings, At(T_16_05_00 + 60)));
  // From here an epoch must lie both inside the window and on the 30 s grid.
  settings.decimationInterval = 30;
  EXPECT_TRUE(EpochSelected(settings, At(T_16_05_00 + 30)));
  EXPECT_FALSE(EpochSelected(settings, At(T_16_05_00 + 60)));  // on the interval, past the end
  settings.windowStart.reset();
  EXPECT_TRUE(InTimeWindow(settings, At(0)));  // open towards the past
}

TEST(EpochSelection, ValidIntervals) {
  // 0.0015 is refused although it lies between accepted values, so the range alone does not decide
  // validity.
  for (double ok : {0.0, 0.001, 0.05, 1.0, 30.0, 86400.0})
    EXPECT_TRUE(ValidDecimationInterval(ok)) << ok;
  for (double bad : {-1.0, 0.0005, 0.0015, 86401.0, 1.0 / 0.0}) {
    EXPECT_FALSE(ValidDecimationInterval(bad)) << bad;
  }
}

// The header's first, second and last epochs are those kept, noted while decoding.
TEST(EpochSelection, AppendEpochNotesTheEpochsKept) {
  ConversionSettings settings;
  settings.decimationInterval = 30;
  CStation station;
  FileRun run;
  run.m_settings = &settings;
  // The station's epoch file is opened before any AppendEpoch call and removed once the loop ends.
  ASSERT_TRUE(station.m_epochFile.Open(::testing::TempDir() + "selection.tmpObs").ok());
  for (int s = 0; s < 95; ++s) {
    Obs_Data record = EmptyObsData();
    record.epoch.time = At(T_16_05_00 + 1 + s);  // 16:05:01 to 16:06:35
    // second holds the seconds within the minute and wraps to 0 at s = 59, since (1 + 59) % 60 =
    // 0.
    record.epoch.second = static_cast<double>((1 + s) % 60);
    ASSERT_TRUE(AppendEpoch(station, run, record));
  }
  station.m_epochFile.CloseAndRemove();
  EXPECT_EQ(station.m_epochsDecoded, 95);
  // m_epochsDecoded counts every record, while m_selected counts only those that pass decimation.
  EXPECT_EQ(station.m_selected.count, 3);  // 16:05:30, 16:06:00, 16:06:30
  // first, second and last are converted to GnssTime so that their whole seconds can be compared.
  EXPECT_EQ(GnssTime(station.m_selected.first.time).time, T_16_05_00 + 30);
  EXPECT_EQ(GnssTime(station.m_selected.second.time).time, T_16_05_00 + 60);
  EXPECT_EQ(GnssTime(station.m_selected.last.time).time, T_16_05_00 + 90);
}

}  // namespace
}  // namespace morvex::core
