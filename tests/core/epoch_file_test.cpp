#include "core/epoch_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/settings.h"
#include "core/station.h"

namespace morvex::core {
namespace {

namespace fs = std::filesystem;

Obs_Data Numbered(int i) {
  Obs_Data d = EmptyObsData();
  d.n = 1 + i % 64;
  d.epoch.year = 2013;
  d.epoch.second = i * 0.5;
  d.epoch.time = {1376532072 + i, 0.25};
  for (int s = 0; s < d.n; ++s) {
    d.sat[s].sat = static_cast<std::uint8_t>(s + 1);
    d.sat[s].l[1] = -1e8 - i;
    d.sat[s].d[2] = 1234.5f;
  }
  return d;
}

TEST(EpochFile, RecordsSurviveByteForByte) {
  const fs::path path =
      fs::temp_directory_path() / ("morvex-epochs-" + std::to_string(::getpid()) + ".tmpObs");
  {
    EpochFile file;
    ASSERT_TRUE(file.Open(path).ok());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(file.Append(Numbered(i)).ok());
    EXPECT_EQ(file.Count(), 5);
    Obs_Data back;
    ASSERT_TRUE(file.ReadAt(4, &back));  // the last record, 8768 bytes before the end
    // Only the entries in use are stored: the 64 header bytes, a form byte and
    // 71 bytes per satellite, its reserved bytes left out.
    EXPECT_EQ(fs::file_size(path), 5 * 65 + 71 * (1 + 2 + 3 + 4 + 5));
    Obs_Data expected = Numbered(4);
    EXPECT_EQ(std::memcmp(&back, &expected, OBS_DATA_SIZE), 0);
    ASSERT_TRUE(file.Rewind());
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(file.ReadNext(&back));
      expected = Numbered(i);
      EXPECT_EQ(std::memcmp(&back, &expected, OBS_DATA_SIZE), 0) << i;
    }
    EXPECT_FALSE(file.ReadNext(&back));
    ASSERT_TRUE(file.ReadAt(2, &back));  // found by walking the stored lengths
    expected = Numbered(2);
    EXPECT_EQ(std::memcmp(&back, &expected, OBS_DATA_SIZE), 0);
    ASSERT_TRUE(file.ReadNext(&back));
    expected = Numbered(3);
    EXPECT_EQ(std::memcmp(&back, &expected, OBS_DATA_SIZE), 0);
    // Appending after reading goes to the end, not where the reader stood.
    ASSERT_TRUE(file.Seek(1));
    ASSERT_TRUE(file.Append(Numbered(9)).ok());
    ASSERT_TRUE(file.ReadNext(&back));  // the reader goes on where it stood
    expected = Numbered(1);
    EXPECT_EQ(std::memcmp(&back, &expected, OBS_DATA_SIZE), 0);
    ASSERT_TRUE(file.ReadAt(5, &back));
    expected = Numbered(9);
    EXPECT_EQ(std::memcmp(&back, &expected, OBS_DATA_SIZE), 0);
    EXPECT_FALSE(file.ReadNext(&back));
  }
  EXPECT_FALSE(fs::exists(path));  // closing removes it
}

TEST(EpochFile, ReservedBytesThatAreSetSurvive) {
  const fs::path path =
      fs::temp_directory_path() / ("morvex-reserved-" + std::to_string(::getpid()) + ".tmpObs");
  EpochFile file;
  ASSERT_TRUE(file.Open(path).ok());
  std::vector<Obs_Data> written = {Numbered(1), Numbered(2), Numbered(3), Numbered(4)};
  written[1].sat[1].reserved0[3] = 7;
  written[2].sat[0].reserved2[23] = 1;
  written[2].sat[2].reserved1 = 9;  // kept in either form
  for (const Obs_Data& record : written) ASSERT_TRUE(file.Append(record).ok());
  Obs_Data back;
  for (int i : {3, 0, 2, 1}) {  // 2 and 1 are found by walking the stored lengths
    ASSERT_TRUE(file.ReadAt(i, &back));
    EXPECT_EQ(std::memcmp(&back, &written[static_cast<std::size_t>(i)], OBS_DATA_SIZE), 0) << i;
  }
  EXPECT_EQ(fs::file_size(path), 4 * 65 + 71 * (2 + 5) + 136 * (3 + 4));

  // Read as epochs and the values of the entries in use, slim and whole
  // entries alike, each record's entries after those already held.
  ASSERT_TRUE(file.Rewind());
  ObsEntries entries(1);
  entries[0].sat = 99;
  for (const Obs_Data& record : written) {
    const std::size_t first = entries.size();
    Obs_Epoch epoch{};
    ASSERT_TRUE(file.ReadNextEntries(&epoch, &entries));
    EXPECT_EQ(std::memcmp(&epoch, &record.epoch, sizeof epoch), 0);
    ASSERT_EQ(entries.size(), first + static_cast<std::size_t>(record.n));
    for (int i = 0; i < record.n; ++i) {
      const ObsEntry expected = EntryOf(record.sat[i]);
      EXPECT_EQ(std::memcmp(&entries[first + i], &expected, sizeof expected), 0) << i;
    }
  }
  EXPECT_EQ(entries[0].sat, 99);
  Obs_Epoch epoch{};
  EXPECT_FALSE(file.ReadNextEntries(&epoch, &entries));
}

// Several megabytes of records, so that full chunks are written while more
// are appended; in either mode every record comes back, and appending after
// reading still goes to the end.
TEST(EpochFile, ManyRecordsSurviveWrittenInlineOrOnAHelperThread) {
  constexpr int RECORDS = 3000;
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "helper thread" : "inline");
    const fs::path path =
        fs::temp_directory_path() / ("morvex-many-" + std::to_string(::getpid()) + ".tmpObs");
    EpochFile file;
    ASSERT_TRUE(file.Open(path).ok());
    file.WriteInBackground(background);
    for (int i = 0; i < RECORDS; ++i) ASSERT_TRUE(file.Append(Numbered(i)).ok()) << i;
    ASSERT_TRUE(file.FinishWriting().ok());
    std::uintmax_t expected_bytes = 0;
    for (int i = 0; i < RECORDS; ++i) expected_bytes += 65 + 71 * (1 + i % 64);
    EXPECT_EQ(fs::file_size(path), expected_bytes);
    ASSERT_TRUE(file.Rewind());
    Obs_Data back;
    for (int i = 0; i < RECORDS; ++i) {
      ASSERT_TRUE(file.ReadNext(&back)) << i;
      const Obs_Data expected = Numbered(i);
      ASSERT_EQ(std::memcmp(&back, &expected, OBS_DATA_SIZE), 0) << i;
    }
    ASSERT_TRUE(file.ReadAt(7, &back));
    for (int i = RECORDS; i < RECORDS + 500; ++i) ASSERT_TRUE(file.Append(Numbered(i)).ok()) << i;
    ASSERT_TRUE(file.ReadNext(&back));  // the reader goes on where it stood
    Obs_Data expected = Numbered(8);
    EXPECT_EQ(std::memcmp(&back, &expected, OBS_DATA_SIZE), 0);
    ASSERT_TRUE(file.ReadAt(RECORDS + 499, &back));
    expected = Numbered(RECORDS + 499);
    EXPECT_EQ(std::memcmp(&back, &expected, OBS_DATA_SIZE), 0);
    file.CloseAndRemove();
    EXPECT_FALSE(fs::exists(path));
  }
}

// Under a file size limit the writes fail: the failure shows at an append or
// at FinishWriting, never as success, with the system's reason, in either mode.
TEST(EpochFile, RefusedWritesAreReportedInlineOrOnAHelperThread) {
  constexpr rlim_t LIMIT_BYTES = 2 << 20;
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "helper thread" : "inline");
    const fs::path path =
        fs::temp_directory_path() / ("morvex-limit-" + std::to_string(::getpid()) + ".tmpObs");
    EpochFile file;
    ASSERT_TRUE(file.Open(path).ok());
    file.WriteInBackground(background);
    rlimit limited = previous;
    limited.rlim_cur = LIMIT_BYTES;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    Status status = Status::Ok();
    for (int i = 0; i < 3000 && status.ok(); ++i) status = file.Append(Numbered(i));
    if (status.ok()) status = file.FinishWriting();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(),
              "Cannot write the temporary epoch file " + path.string() + ": File too large");
    EXPECT_FALSE(file.FinishWriting().ok());  // and stays failed
    file.CloseAndRemove();
    EXPECT_FALSE(fs::exists(path));
  }
  std::signal(SIGXFSZ, previous_handler);
}

TEST(EpochFile, TemporaryNameReplacesTheExtension) {
  EXPECT_EQ(TemporaryEpochPath("/d/base0815.ZRB"), fs::path("/d/base0815.tmpObs"));
  EXPECT_EQ(TemporaryEpochPath("/d/a.b.nov"), fs::path("/d/a.b.tmpObs"));
  EXPECT_TRUE(TemporaryEpochPath("/d.x/DATAZRB").empty());
}

TEST(Station, FreshContextDefaults) {
  CStaPos station;
  EXPECT_EQ(station.m_receiverId, "KVLRER");
  EXPECT_EQ(station.m_gpsEphNum + station.m_gloEphNum + station.m_bdsEphNum, 0);
  EXPECT_EQ(station.m_epochsDecoded, 0);
  EXPECT_TRUE(station.m_gpsEphList.empty() && station.m_obsList.empty() &&
              station.m_solList.empty());
  EXPECT_EQ(station.m_approxPos[0] + station.m_approxPos[1] + station.m_approxPos[2], 0.0);
  EXPECT_FALSE(station.m_isContainer);
  EXPECT_EQ(station.m_solCount, 0);
  EXPECT_EQ(station.m_progressView, nullptr);
}

TEST(Settings, DefaultsAndCopies) {
  ConversionSettings s;
  s.versionText = "3.02";
  s.comment1 = "kept";
  s.SignalEnableRows[2][5] = '0';
  SetDefaultSettings(s);
  EXPECT_EQ(s.versionText, "2.10");
  EXPECT_EQ(s.obsKinds, 15);
  EXPECT_EQ(s.outputSystems, 37);
  EXPECT_EQ(s.frequencies, 3);
  EXPECT_EQ(s.runBy, "KVL");
  EXPECT_EQ(s.comment1, "kept");  // texts without a default stay
  EXPECT_EQ(s.SignalEnableRows[2][5], '1');

  ConversionSettings a;
  a.headerTextsOn = 1;
  a.ObsTypeCounts[3] = 2;
  std::strcpy(a.ObsTypeLists[3][1].data(), "C1C");
  a.SignalEnableRows[5][63] = '0';
  a.deltaN = 0.5f;
  ConversionSettings b;
  CopySettings(b, a);
  ConversionSettings c;
  CopySettings(c, b);
  EXPECT_EQ(c, a);
}

}  // namespace
}  // namespace morvex::core
