// The exit status of `morvex convert`, for the scheduler that runs it: a job
// that failed on a full disk is worth another try, one whose input is bad is
// not, and a usage error is the job script's fault.
#pragma once

#include <vector>

#include "conversion/convert.h"

namespace morvex::cli {

// Every file finished.
constexpr int EXIT_ALL_FINISHED = 0;
// A file was refused, skipped, or failed for a reason that another try would
// meet again (a missing input, no permission, a file-size limit).
constexpr int EXIT_NOT_CONVERTED = 1;
// The command line was wrong, or the manifest names no file to convert.
constexpr int EXIT_USAGE = 2;
// A file failed for a reason of the moment (disk full, I/O error, out of
// memory); nothing half-done was left, so the same command may simply run
// again. 75 is EX_TEMPFAIL of sysexits.h, which mail and batch systems retry.
constexpr int EXIT_TEMPORARY_FAILURE = 75;
// Cancelled by a signal: 128 + its number (130 for Ctrl-C, 143 for SIGTERM),
// as a shell reports a program that the signal ended.
constexpr int EXIT_SIGNAL_BASE = 128;

// True when the file failed for a condition of the system that may pass (see
// EXIT_TEMPORARY_FAILURE).
bool RetryMayHelp(const conversion::ConversionResult& result);

// The run's status from its results; `signal_number` is the signal that
// cancelled the run, 0 when none. A temporary failure outweighs a bad input:
// the run is worth repeating, and the bad input then fails again with 1.
int RunExitStatus(const std::vector<conversion::ConversionResult>& results, int signal_number);

}  // namespace morvex::cli
