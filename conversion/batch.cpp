/*
 * Converts many input files as one run, in parallel where the inputs do not share outputs.
 * GroupBySharedOutputs puts files whose output path key (OutputKey) matches into one group.
 * ConvertBatch hands whole groups to worker threads, so the files of a group are converted one
 * after another on one thread, in input order. Results reach on_result strictly in input order,
 * whatever order the workers finish in. All files share one RunOutputs, and every conversion goes
 * through ConvertFileOfRun, which turns exceptions into a kFailed result.
 */
#include "conversion/batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "core/files.h"
#include "core/path_text.h"
#include "core/station.h"
#include "rinex/output.h"
#include "rinex/output_names.h"

namespace morvex::conversion {

namespace {

namespace fs = std::filesystem;

// The path all RINEX files of an input start with, resolved so that two
// spellings of one folder ("out" and "./out/") compare equal. Long names
// start with the station (SSSSMRCCC) whatever the input's name, and the rest
// (start time, period) is known only after decoding: files of one station
// are kept together.
fs::path OutputKey(const fs::path& file, const fs::path& outputDir,
                   const ConversionSettings* settings) {
  // Resolution falls back step by step: weakly_canonical, then absolute and normalized, then the
  // plain normalized path. Each call clears `error` on success, so a key is produced even when the
  // file system cannot be queried.
  const fs::path base = rinex::OutputBase(core::RinexFolderOf(file, outputDir), file);
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(base, error);
  if (error) resolved = fs::absolute(base, error).lexically_normal();
  if (error) resolved = base.lexically_normal();
  // With long names the key is the folder plus the station prefix and "_R_". The marker comes from
  // the settings only when headerTextsOn is 1, then from the path, then from the file stem.
  if (settings != nullptr && settings->longFileNames) {
    std::string marker;
    if (settings->headerTextsOn == 1) marker = settings->markerName;
    if (marker.empty()) core::MarkerNameFromPath(file, &marker);
    if (marker.empty()) marker = core::PathToUtf8(file.stem());
    return resolved.parent_path() /
           core::PathFromUtf8(rinex::LongNameStation(marker, settings->countryCode) + "_R_");
  }
  // The base ends in "." (output names are appended to it), which the
  // resolution may keep or not; the name is what matters.
  return resolved.parent_path() / base.filename();
}

// If a cancel was already requested, the file is not started and the result is kCancelled with
// "Cancelled". Otherwise a per-index progress callback is made when a factory is set.
ConversionResult ConvertOne(const fs::path& file, ConversionSettings& settings,
                            const BatchOptions& options, std::size_t index, int fileThreads,
                            core::RunOutputs& runOutputs) {
  ConversionResult result;
  if (options.cancel != nullptr && options.cancel->IsCancelled()) {
    result.status = ConversionStatus::kCancelled;
    result.message = "Cancelled";
    return result;
  }
  ConversionHooks hooks;
  hooks.progress = options.progress ? options.progress(index) : nullptr;
  hooks.cancel = options.cancel;
  hooks.outputDir = options.outputDir;
  hooks.fileThreads = fileThreads;
  hooks.runOutputs = &runOutputs;
  return ConvertFileOfRun(file, settings, hooks);
}

}  // namespace

// Any exception becomes a fresh kFailed result that names the file, so figures from a partly done
// conversion are dropped.
ConversionResult ConvertFileOfRun(const fs::path& file, ConversionSettings& settings,
                                  const ConversionHooks& hooks) {
  ConversionResult result;
  try {
    result = ConvertFile(file, settings, hooks);
  } catch (const std::exception& e) {
    result = ConversionResult{};
    result.status = ConversionStatus::kFailed;
    result.message = "Cannot convert " + core::PathToUtf8(file) + ": " + e.what();
  } catch (...) {
    result = ConversionResult{};
    result.status = ConversionStatus::kFailed;
    result.message = "Cannot convert " + core::PathToUtf8(file) + ": an unexpected error";
  }
  return result;
}

// Groups follow the order in which each key first appears, and indices within a group ascend. For
// example, files a, b, a2, where a and a2 share a key, give {{0,2},{1}}. When settings is null,
// long names play no part in the keys.
std::vector<std::vector<std::size_t>> GroupBySharedOutputs(
    const std::vector<fs::path>& files, const fs::path& outputDir,
    const std::vector<ConversionSettings>* settings) {
  std::vector<std::vector<std::size_t>> groups;
  std::map<fs::path, std::size_t> groupOfKey;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const ConversionSettings* own = settings != nullptr ? &(*settings)[i] : nullptr;
    const auto [it, added] =
        groupOfKey.try_emplace(OutputKey(files[i], outputDir, own), groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  return groups;
}

void BatchTally::Add(ConversionStatus status) {
  switch (status) {
    case ConversionStatus::kFinished:
      ++finished;
      return;
    case ConversionStatus::kRefused:
      ++refused;
      return;
    case ConversionStatus::kFailed:
      ++failed;
      return;
    case ConversionStatus::kSkipped:
      ++skipped;
      return;
    case ConversionStatus::kCancelled:
      ++cancelled;
      return;
  }
  ++failed;  // a status added later is not hidden among the finished
}

// All five counts appear, zeros included, in a fixed order, each written as its count and
// StatusName and joined by ", ".
std::string BatchTally::Text() const {
  std::string text;
  const std::pair<int, ConversionStatus> counts[] = {{finished, ConversionStatus::kFinished},
                                                     {refused, ConversionStatus::kRefused},
                                                     {failed, ConversionStatus::kFailed},
                                                     {skipped, ConversionStatus::kSkipped},
                                                     {cancelled, ConversionStatus::kCancelled}};
  for (const auto& [count, status] : counts) {
    if (!text.empty()) text += ", ";
    text += std::to_string(count) + " " + std::string(StatusName(status));
  }
  return text;
}

void ConvertBatch(const std::vector<fs::path>& files, std::vector<ConversionSettings>& settings,
                  const BatchOptions& options,
                  const std::function<void(std::size_t, const ConversionResult&)>& on_result) {
  const std::vector<std::vector<std::size_t>> groups =
      GroupBySharedOutputs(files, options.outputDir, &settings);
  // The thread count is at least 1 from jobs and at most the number of groups; jobs 8 with 3
  // groups gives 3. An empty file list gives 0 threads, and the serial path then does nothing.
  const std::size_t threads =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(options.jobs, 1)), groups.size());
  // Threads per file are the explicit value when positive; otherwise 2 when the batch runs on one
  // thread and 1 when files run in parallel.
  const int fileThreads = options.fileThreads > 0 ? options.fileThreads : threads <= 1 ? 2 : 1;
  // The batch is one run: a set one file wrote is never replaced by another's.
  core::RunOutputs runOutputs;
  // On a single thread, files are converted in order on the caller's thread, and each result is
  // passed on as soon as it is ready.
  if (threads <= 1) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      on_result(i, ConvertOne(files[i], settings[i], options, i, fileThreads, runOutputs));
    }
    return;
  }

  std::mutex mutex;
  std::condition_variable ready;
  // Each slot holds a finished result until the caller's loop takes it, and slots are written and
  // read only under `mutex`.
  std::vector<std::optional<ConversionResult>> results(files.size());
  std::atomic<std::size_t> nextGroup{0};
  auto work = [&] {
    for (;;) {
      // fetch_add gives each group to exactly one worker; a worker that draws an index past the
      // end returns.
      const std::size_t g = nextGroup.fetch_add(1);
      if (g >= groups.size()) return;
      for (const std::size_t i : groups[g]) {
        ConversionResult result =
            ConvertOne(files[i], settings[i], options, i, fileThreads, runOutputs);
        {
          const std::lock_guard<std::mutex> lock(mutex);
          results[i] = std::move(result);
        }
        // notify_one is enough because only the calling thread waits on `ready`.
        ready.notify_one();
      }
    }
  };
  // pool is declared after mutex, ready and results, so it is destroyed first, and its joins
  // complete before the state the workers use goes away.
  std::vector<std::jthread> pool;
  pool.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
  // Waiting in index order means a quick later file waits behind a slow earlier one. The slot is
  // reset to free its result, and on_result runs without the lock so workers are not held up.
  for (std::size_t next = 0; next < files.size(); ++next) {
    std::unique_lock<std::mutex> lock(mutex);
    ready.wait(lock, [&] { return results[next].has_value(); });
    const ConversionResult result = std::move(*results[next]);
    results[next].reset();
    lock.unlock();
    on_result(next, result);
  }
}

}  // namespace morvex::conversion
