// Trimble packets count only when their checksum agrees: a damaged recording
// converts to fewer epochs, never to altered values; a recording whose
// packets follow another checksum rule is read without checksums and says so.
// The recording is the real ESBC one (GPS, GLONASS, BeiDou) in Trimble form.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "conversion/convert.h"
#include "tests/conversion/conversion_test_util.h"
#include "tests/support/esbc_trimble_stream.h"

namespace morvex::conversion {
namespace {

namespace fs = std::filesystem;
using testing::Lines;

const testing::EsbcTrimbleRecording& Recording() {
  static const testing::EsbcTrimbleRecording recording = testing::EsbcTrimbleStream();
  return recording;
}

struct Output {
  ConversionResult result;
  // Observation file: per epoch line, its satellite lines by identifier.
  std::map<std::string, std::map<std::string, std::string>> epochs;
  // Navigation file: each record's lines joined.
  std::multiset<std::string> records;
};

Output Convert(const fs::path& dir, const std::string& name,
               const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(dir);
  testing::WriteBytes(dir / name, "", bytes);
  core::ConversionSettings settings;
  core::SetDefaultSettings(settings);
  settings.versionText = "3.02";
  ConversionHooks hooks;
  hooks.outputDir = dir / "out";
  Output out;
  out.result = ConvertFile(dir / name, settings, hooks);
  const std::string base = (hooks.outputDir / fs::path(name).stem()).string() + ".20";
  bool body = false;
  std::string epoch;
  for (const std::string& l : Lines(testing::ReadText(base + "O"))) {
    if (!body) {
      body = l.find("END OF HEADER") == 60;
    } else if (l.rfind(">", 0) == 0) {
      epoch = l;
      out.epochs[epoch];
    } else if (l.size() > 3) {
      out.epochs[epoch][l.substr(0, 3)] = l;
    }
  }
  body = false;
  std::string record;
  for (const std::string& l : Lines(testing::ReadText(base + "N"))) {
    if (!body) {
      body = l.find("END OF HEADER") == 60;
      continue;
    }
    if (l[0] != ' ' && !record.empty()) {
      out.records.insert(record);
      record.clear();
    }
    record += l + "\n";
  }
  if (!record.empty()) out.records.insert(record);
  return out;
}

// Bit flips at a rate of 1e-4, at most one in a packet: the 8-bit sum sees
// every single flip (two flips of the same bit position can cancel, which no
// sum of bytes can see).
std::vector<std::uint8_t> Damaged(const testing::EsbcTrimbleRecording& rec, int* flipped) {
  std::vector<std::uint8_t> bytes = rec.bytes;
  std::mt19937 random(20200625);
  constexpr std::uint32_t ONE_IN = 10000;
  *flipped = 0;
  for (std::size_t k = 0; k < rec.packets.size(); ++k) {
    const std::size_t start = rec.packets[k];
    const std::size_t end = k + 1 < rec.packets.size() ? rec.packets[k + 1] : bytes.size();
    for (std::size_t bit = 0; bit < 8 * (end - start); ++bit) {
      if (random() % ONE_IN != 0) continue;
      bytes[start + bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      ++*flipped;
      break;
    }
  }
  return bytes;
}

TEST(TrimbleChecksums, DamagedRecordingWritesOnlyUndamagedValues) {
  const testing::EsbcTrimbleRecording& rec = Recording();
  ASSERT_FALSE(rec.bytes.empty());
  testing::Folder folder("trimble-damage");
  const Output intact = Convert(folder.path() / "intact", "ESBC1770.BD9", rec.bytes);
  int flipped = 0;
  const Output damaged = Convert(folder.path() / "damaged", "ESBC1770.BD9", Damaged(rec, &flipped));
  ASSERT_EQ(intact.result.status, ConversionStatus::kFinished) << intact.result.message;
  ASSERT_EQ(damaged.result.status, ConversionStatus::kFinished) << damaged.result.message;
  EXPECT_EQ(damaged.result.message, "");
  RecordProperty("bits_flipped", flipped);
  RecordProperty("epochs_kept", damaged.result.epochs);
  EXPECT_GT(flipped, 100);
  // Damage cost epochs, but not all of them.
  EXPECT_LT(damaged.result.epochs, intact.result.epochs);
  EXPECT_GT(damaged.result.epochs, 0);
  ASSERT_EQ(intact.epochs.size(), 240u);

  // Every epoch and every satellite line written is one of the intact file.
  for (const auto& [epoch, satellites] : damaged.epochs) {
    SCOPED_TRACE(epoch);
    const auto same = intact.epochs.find(epoch);
    ASSERT_NE(same, intact.epochs.end());
    EXPECT_EQ(satellites, same->second);
  }
  // Every navigation record too, each once.
  EXPECT_LT(damaged.records.size(), intact.records.size());
  for (const std::string& record : damaged.records) {
    EXPECT_EQ(intact.records.count(record), 1u) << record;
    EXPECT_EQ(damaged.records.count(record), 1u) << record;
  }
}

// Packets of a rule other than the data collector's sum: none agrees (or one
// in a few hundred, by chance). Dropping them would drop the recording; it
// is read as it stands, and the result says the checksums were not verified.
TEST(TrimbleChecksums, AnotherRuleIsReadWithoutChecksums) {
  const testing::EsbcTrimbleRecording& rec = Recording();
  ASSERT_FALSE(rec.bytes.empty());
  testing::Folder folder("trimble-rule");
  const Output intact = Convert(folder.path() / "intact", "ESBC1770.BD9", rec.bytes);
  ASSERT_EQ(intact.result.status, ConversionStatus::kFinished);
  EXPECT_EQ(intact.result.message, "");
  for (const std::size_t agreeing_one_in : {std::size_t{0}, std::size_t{200}}) {
    SCOPED_TRACE(agreeing_one_in);
    std::vector<std::uint8_t> bytes = rec.bytes;
    for (std::size_t k = 0; k < rec.packets.size(); ++k) {
      if (agreeing_one_in != 0 && k % agreeing_one_in == 0) continue;
      const std::size_t start = rec.packets[k];
      bytes[start + 4 + bytes[start + 3]] ^= 0xFF;  // the checksum byte, complemented
    }
    const Output other =
        Convert(folder.path() / std::to_string(agreeing_one_in), "ESBC1770.BD9", bytes);
    ASSERT_EQ(other.result.status, ConversionStatus::kFinished) << other.result.message;
    EXPECT_EQ(other.result.message, "checksums not verified");
    EXPECT_EQ(other.result.epochs, intact.result.epochs);
    EXPECT_EQ(other.epochs, intact.epochs);
    EXPECT_EQ(other.records, intact.records);
  }
}

}  // namespace
}  // namespace morvex::conversion
