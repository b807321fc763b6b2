// The exit status a scheduler reads from the reasons this platform's system
// gives: the texts differ between the C libraries (glibc, Windows' msvcrt),
// so the table runs with the reasons made here, as a conversion makes them.
#include "cli/exit_status.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/os_files.h"
#include "core/path_text.h"
#include "core/status.h"

namespace morvex::cli {
namespace {

using conversion::ConversionResult;
using conversion::ConversionStatus;

ConversionResult Failed(const std::string& message) {
  ConversionResult result;
  result.status = ConversionStatus::kFailed;
  result.message = message;
  return result;
}

TEST(ExitStatus, TellsAFailureOfTheMomentFromABadInput) {
  struct Case {
    int error_number;
    int status;
  };
  const Case cases[] = {
      {ENOSPC, EXIT_TEMPORARY_FAILURE}, {EIO, EXIT_TEMPORARY_FAILURE},
      {EBUSY, EXIT_TEMPORARY_FAILURE},  {ENOMEM, EXIT_TEMPORARY_FAILURE},
      {ENOENT, EXIT_NOT_CONVERTED},     {EACCES, EXIT_NOT_CONVERTED},
      {EINVAL, EXIT_NOT_CONVERTED},     {ENAMETOOLONG, EXIT_NOT_CONVERTED},
  };
  for (const Case& c : cases) {
    const std::string message =
        "Cannot open " + core::PathError("D:/data/BASE2820.NOV", c.error_number);
    SCOPED_TRACE(message);
    EXPECT_EQ(RunExitStatus({Failed(message)}, 0), c.status);
    // Followed by another clause, as a finished file's notes are.
    EXPECT_EQ(RunExitStatus({Failed(message + "; 3 epochs dropped")}, 0), c.status);
  }
}

#ifdef _WIN32
// Excel and some download tools open a file with no sharing: the conversion
// fails, and the run is worth another try once the program lets go.
TEST(ExitStatus, AFileHeldOpenWithoutSharingIsAFailureOfTheMoment) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / core::PathFromUtf8("morvex-held-M\xC3\xBCller");
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path input = folder / "HELD2820.NOV";
  std::FILE* file = core::OpenFile(input, "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("not a recording", file);
  std::fclose(file);

  const HANDLE held = CreateFileW(input.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  core::ConversionSettings settings;
  core::SetDefaultSettings(settings);
  const ConversionResult result = conversion::ConvertFile(input, settings);
  CloseHandle(held);
  fs::remove_all(folder);

  EXPECT_EQ(result.status, ConversionStatus::kFailed);
  EXPECT_NE(result.message.find("in use by another program"), std::string::npos) << result.message;
  EXPECT_TRUE(RetryMayHelp(result));
  EXPECT_EQ(RunExitStatus({result}, 0), EXIT_TEMPORARY_FAILURE);
}
#endif

}  // namespace
}  // namespace morvex::cli
