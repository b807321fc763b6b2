/*
 * Reads the manifest line by line, counting lines from 1 and dropping a trailing CR, and collects
 * each line that holds a path. When a line number is given, only that line is examined: reading
 * returns as soon as it is reached, and reports an error when that line holds no path or the input
 * ends before it.
 */
#include "cli/manifest.h"

namespace morvex::cli {

namespace {

// A line of only spaces and tabs holds no path. A path with leading or trailing spaces is kept as
// written.
bool IsPath(const std::string& text) {
  return !text.empty() && text.front() != '#' && text.find_first_not_of(" \t") != std::string::npos;
}

}  // namespace

core::Status ReadManifest(std::istream& in, const std::string& name, std::optional<long> line,
                          std::vector<std::string>* paths) {
  long number = 0;
  std::string text;
  while (std::getline(in, text)) {
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (line && number != *line) continue;
    if (line && !IsPath(text)) {
      return core::Status::Error(name + ": line " + std::to_string(number) +
                                 " names no input file");
    }
    if (IsPath(text)) paths->push_back(text);
    if (line) return core::Status::Ok();
  }
  if (in.bad()) return core::Status::Error(name + ": the manifest could not be read");
  if (line) {
    return core::Status::Error(name + " has " + std::to_string(number) + " lines, no line " +
                               std::to_string(*line));
  }
  return core::Status::Ok();
}

}  // namespace morvex::cli
