// Conversion of a list of files, several at once.
//
// Each file is converted exactly as ConvertFile converts it alone: with its
// own settings copy, its own context and its own temporary files. Files whose
// RINEX files would have the same names (X.NOV and X.ZRB into one folder) are
// converted one after another in the order given, on one thread, so the files
// left are those that converting the list in order leaves. The list is one
// run (core/run_outputs.h): with long names a later file never replaces a
// set an earlier one wrote, and fails instead. Results are handed back in the
// order of the list whatever order the conversions end in.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "conversion/convert.h"

namespace morvex::conversion {

// Indexes of `files` in groups that must be converted one after another:
// files of one group have the same output folder and the same output base
// (the name up to its extension) or, with long file names in their settings
// (one per file, when given), the same station part of the long names.
// Groups are in the order of their first file and keep the list's order
// inside.
std::vector<std::vector<std::size_t>> GroupBySharedOutputs(
    const std::vector<std::filesystem::path>& files, const std::filesystem::path& outputDir,
    const std::vector<ConversionSettings>* settings = nullptr);

struct BatchOptions {
  int jobs = 1;  // files converted at once; values below 1 count as 1
  std::filesystem::path outputDir;
  const CancelToken* cancel = nullptr;  // cancels every file not yet finished
  // Threads of each file (ConversionHooks::fileThreads); 0 chooses: two when
  // files are converted one at a time, one when several are.
  int fileThreads = 0;
  // Progress sink of file `index`, called on the thread that converts it; may
  // be empty or return null.
  std::function<ProgressSink*(std::size_t index)> progress;
};

// How the files of a batch ended, for the message that closes it: "Finish"
// alone would hide the files that were refused, failed or skipped.
struct BatchTally {
  int finished = 0;
  int refused = 0;
  int failed = 0;
  int skipped = 0;
  int cancelled = 0;

  void Add(ConversionStatus status);
  int Total() const { return finished + refused + failed + skipped + cancelled; }
  bool AllFinished() const { return finished == Total(); }
  // "18 finished, 1 refused, 1 failed, 0 skipped, 0 cancelled"
  std::string Text() const;
};

// ConvertFile at the edge of a run (a batch, the desktop program's worker):
// out of memory, the only exception a conversion lets out, and anything
// else thrown fail that file with a message naming it, so the other files of
// the run go on.
ConversionResult ConvertFileOfRun(const std::filesystem::path& file, ConversionSettings& settings,
                                  const ConversionHooks& hooks);

// Converts every file of `files` with settings[index] as its own copy (which
// keeps what its conversion stores there); `settings` must have one element
// per file. `on_result` is called on the calling thread, once per file, in the
// order of the list, as soon as that file and all before it are done. Files
// not started when the cancel request comes are reported cancelled.
void ConvertBatch(const std::vector<std::filesystem::path>& files,
                  std::vector<ConversionSettings>& settings, const BatchOptions& options,
                  const std::function<void(std::size_t, const ConversionResult&)>& on_result);

}  // namespace morvex::conversion
