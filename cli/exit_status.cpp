#include "cli/exit_status.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "core/os_files.h"

namespace morvex::cli {

namespace {

// Conditions of the machine rather than of the file: space, quota, the
// device, memory, descriptors, locks and network file systems.
constexpr int TEMPORARY_ERRORS[] = {
    ENOSPC, EIO,    ENOMEM,  EAGAIN,    EBUSY,      ENFILE,
    EMFILE, ENOLCK, ENOBUFS, ETIMEDOUT, ECONNRESET, EINTR,
#ifdef EDQUOT  // not on Windows
    EDQUOT,
#endif
#ifdef ESTALE
    ESTALE,
#endif
};

}  // namespace

bool RetryMayHelp(const conversion::ConversionResult& result) {
  if (result.status != conversion::ConversionStatus::kFailed) return false;
  // A failure names its path and then the system's text for the error number
  // (core::PathError: "path: reason"); an exception out of a conversion can
  // only be std::bad_alloc.
  const std::string& message = result.message;
  if (message.find("bad_alloc") != std::string::npos) return true;
  for (const int error_number : TEMPORARY_ERRORS) {
    const std::string reason = ": " + core::ErrorText(error_number);
    const auto at = message.find(reason);
    if (at == std::string::npos) continue;
    const auto after = at + reason.size();
    // The reason ends the message or a clause of it, never a longer reason.
    if (after == message.size() || message[after] == ';' || message[after] == ' ' ||
        message[after] == '(' || message[after] == ')') {
      return true;
    }
  }
  return false;
}

int RunExitStatus(const std::vector<conversion::ConversionResult>& results, int signal_number) {
  if (signal_number != 0) return EXIT_SIGNAL_BASE + signal_number;
  int status = EXIT_ALL_FINISHED;
  for (const auto& result : results) {
    if (result.status == conversion::ConversionStatus::kFinished) continue;
    if (RetryMayHelp(result)) return EXIT_TEMPORARY_FAILURE;
    status = EXIT_NOT_CONVERTED;
  }
  return status;
}

}  // namespace morvex::cli
