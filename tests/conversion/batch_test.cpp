// Which files of a list must be converted one after another.
#include "conversion/batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace morvex::conversion {
namespace {

namespace fs = std::filesystem;

std::string Groups(const std::vector<fs::path>& files, const fs::path& outputDir) {
  std::string text;
  for (const auto& group : GroupBySharedOutputs(files, outputDir)) {
    text += "(";
    for (std::size_t i : group) text += std::to_string(i);
    text += ")";
  }
  return text;
}

TEST(BatchGroups, FilesWritingTheSameNamesShareAGroupInListOrder) {
  const fs::path d = fs::temp_directory_path();
  struct Case {
    const char* name;
    std::vector<fs::path> files;
    fs::path outputDir;
    const char* groups;
  };
  const Case cases[] = {
      {"extension alone differs", {d / "a/X.NOV", d / "a/Y.NOV", d / "a/X.ZRB"}, {}, "(02)(1)"},
      {"same name, other folders", {d / "a/X.NOV", d / "b/X.NOV"}, {}, "(0)(1)"},
      {"same name, one output folder", {d / "a/X.NOV", d / "b/X.NOV"}, d / "out", "(01)"},
      {"one folder spelled twice", {d / "a/X.NOV", d / "a/./b/../X.raw"}, {}, "(01)"},
      {"case matters", {d / "a/X.NOV", d / "a/x.NOV"}, {}, "(0)(1)"},
      {"only the last extension is cut", {d / "a/X.1.NOV", d / "a/X.NOV"}, {}, "(0)(1)"},
      {"the same file twice", {d / "a/X.NOV", d / "a/Y.NOV", d / "a/X.NOV"}, {}, "(02)(1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Groups(c.files, c.outputDir), c.groups);
  }
}

}  // namespace
}  // namespace morvex::conversion
