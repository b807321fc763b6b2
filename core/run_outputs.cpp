/*
 * Records which input of a run wrote each output file, behind one mutex, so that conversions
 * running on several threads can tell when a later input would overwrite an earlier one's files.
 * Files are matched by a key resolved on the filesystem, so different spellings of one file are
 * the same entry. WrittenBefore only checks. Publish checks, calls the caller's publish function
 * and records the result under one lock, so no other input can publish between the check and the
 * write.
 */
#include "core/run_outputs.h"

#include <system_error>

#include "core/path_text.h"

namespace morvex::core {

namespace {

// Two spellings of one file ("out/x" and "./out/../out/x") are one key.
std::filesystem::path Key(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  // Each fallback runs only when the step before it failed. The last one needs no filesystem
  // access, so a key is always returned.
  if (error) resolved = std::filesystem::absolute(path, error).lexically_normal();
  if (error) resolved = path.lexically_normal();
  return resolved;
}

}  // namespace

std::optional<RunOutputs::Earlier> RunOutputs::FindLocked(
    const std::vector<std::filesystem::path>& paths, const std::filesystem::path& input) const {
  const std::filesystem::path input_key = Key(input);
  for (const auto& path : paths) {
    const auto it = m_writers.find(Key(path));
    // The same input given twice writes the same set again.
    if (it != m_writers.end() && it->second.inputKey != input_key) {
      // The earlier path is returned as that writer spelled it, and its input as UTF-8 text.
      return Earlier{it->second.path, PathToUtf8(it->second.input)};
    }
  }
  return std::nullopt;
}

std::optional<RunOutputs::Earlier> RunOutputs::WrittenBefore(
    const std::vector<std::filesystem::path>& paths, const std::filesystem::path& input) const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return FindLocked(paths, input);
}

std::optional<RunOutputs::Earlier> RunOutputs::Publish(
    const std::vector<std::filesystem::path>& paths, const std::filesystem::path& input,
    const std::function<bool()>& publish) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (auto earlier = FindLocked(paths, input)) return earlier;
  // Paths are recorded only after a successful publish, so a failed write does not block other
  // inputs from using those names.
  if (publish()) {
    // A repeat from the same input replaces its entries with the new spelling of each path.
    for (const auto& path : paths) m_writers[Key(path)] = Writer{path, input, Key(input)};
  }
  return std::nullopt;
}

std::string WrittenBeforeMessage(const RunOutputs::Earlier& earlier) {
  return "Not written: " + PathToUtf8(earlier.path) + " was written from " + earlier.input +
         " in this run";
}

}  // namespace morvex::core
