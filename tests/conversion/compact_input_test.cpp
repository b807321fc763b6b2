// Compact and gzipped RINEX as input of `morvex convert` and `morvex qc`: the
// archive's own files (RNX2CRX and gzip -9 of real station files,
// tests/data/README.md) give what their plain twins give, and a damaged one
// fails with the reason instead of being read short.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "conversion/convert.h"
#include "conversion/qc_files.h"
#include "conversion/qc_report.h"
#include "conversion_test_util.h"

namespace morvex::conversion {
namespace {

namespace fs = std::filesystem;

const fs::path DATA = MORVEX_TEST_DATA;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The report as JSON without the file's own name, which differs by form.
std::string JsonWithoutName(QcReport report) {
  report.fileName.clear();
  return QcJson(report);
}

struct Pair {
  const char* name;
  fs::path stored;       // as the archive keeps it
  const char* storedAs;  // its name in the scratch folder
  fs::path plain;
  const char* plainAs;
  fs::path nav;  // copied beside both under `navAs`
  const char* navAs;
  const char* plainNavAs;
};

TEST(CompactInput, ConvertAndQcGiveWhatThePlainFileGives) {
  const Pair pairs[] = {
      {"DELF, Compact RINEX 1.0", DATA / "compact_restored" / "delf0010.21d", "delf0010.21d",
       DATA / "delf0010.21o", "plai0010.21o", DATA / "cbw10010.21n", "delf0010.21n",
       "plai0010.21n"},
      {"CEDA, Compact RINEX 3.0 in gzip", DATA / "CEDA00USA_R_20182101300_03H_15S_MO.crx.gz",
       "CEDA00USA_R_20182101300_03H_15S_MO.crx.gz", DATA / "CEDA00USA_R_20182101300_03H_15S_MO.rnx",
       "PLAI00USA_R_20182101300_03H_15S_MO.rnx", DATA / "CEDA00USA_R_20182100000_01D_MN.rnx",
       "CEDA00USA_R_20182101300_01D_MN.rnx", "PLAI00USA_R_20182101300_01D_MN.rnx"},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    testing::Folder folder("compact-input");
    fs::copy_file(p.stored, folder.path() / p.storedAs);
    fs::copy_file(p.plain, folder.path() / p.plainAs);
    fs::copy_file(p.nav, folder.path() / p.navAs);
    fs::copy_file(p.nav, folder.path() / p.plainNavAs);

    ConversionSettings settings;
    const ConversionResult stored = ConvertFile(folder.path() / p.storedAs, settings);
    const ConversionResult plain = ConvertFile(folder.path() / p.plainAs, settings);
    EXPECT_EQ(stored.status, ConversionStatus::kFinished) << stored.message;
    EXPECT_GT(stored.epochs, 0);
    EXPECT_EQ(stored.epochs, plain.epochs);
    EXPECT_EQ(stored.gpsEph, plain.gpsEph);

    const QcFileResult storedQc = CheckRinexFile(folder.path() / p.storedAs, folder.path() / "qc");
    const QcFileResult plainQc = CheckRinexFile(folder.path() / p.plainAs, folder.path() / "qc");
    ASSERT_EQ(storedQc.status, ConversionStatus::kFinished) << storedQc.message;
    EXPECT_EQ(storedQc.outputs.size(), 2u);
    EXPECT_EQ(JsonWithoutName(storedQc.report), JsonWithoutName(plainQc.report));
  }
}

TEST(CompactInput, DamagedArchiveFilesFailWithTheReason) {
  testing::Folder folder("compact-damaged");
  const std::string gz = ReadText(DATA / "CEDA00USA_R_20182101300_03H_15S_MO.crx.gz");
  const fs::path cut = folder.path() / "CEDA00USA_R_20182101300_03H_15S_MO.crx.gz";
  std::ofstream(cut, std::ios::binary) << gz.substr(0, gz.size() / 2);
  fs::copy_file(DATA / "CEDA00USA_R_20182100000_01D_MN.rnx",
                folder.path() / "CEDA00USA_R_20182101300_01D_MN.rnx");
  // A compact DELF whose first satellite line lost the start of its first
  // value's arc ("3&"): its value reads as a difference without an arc.
  std::string compact = ReadText(DATA / "compact_restored" / "delf0010.21d");
  const std::size_t at = compact.find("\n3&", compact.find("\n&21  1  1  0  0  0.0000000"));
  ASSERT_NE(at, std::string::npos);
  compact.erase(at + 1, 2);
  const fs::path broken = folder.path() / "delf0010.21d";
  std::ofstream(broken, std::ios::binary) << compact;
  fs::copy_file(DATA / "cbw10010.21n", folder.path() / "delf0010.21n");

  struct Case {
    fs::path input;
    std::string message;
  };
  const Case cases[] = {
      {cut, "Cannot read " + cut.string() +
                ": The gzip data end inside member 1: the file is cut "
                "short"},
      {broken, "Cannot read " + broken.string() +
                   ": Compact RINEX line 33: field 1 of G07 is a difference with no value "
                   "before it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.filename().string());
    ConversionSettings settings;
    const ConversionResult converted = ConvertFile(c.input, settings);
    EXPECT_EQ(converted.status, ConversionStatus::kFailed);
    EXPECT_EQ(converted.message, c.message);
    const QcFileResult checked = CheckRinexFile(c.input, folder.path() / "qc");
    EXPECT_EQ(checked.status, ConversionStatus::kFailed);
    EXPECT_EQ(checked.message, c.message);
    EXPECT_TRUE(checked.outputs.empty());
  }
}

}  // namespace
}  // namespace morvex::conversion
