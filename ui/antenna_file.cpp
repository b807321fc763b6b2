/*
 * Keeps the antenna list as text and reduces measured heights with it. ParseAntennaText and
 * AntennaFileText convert between text and entries, and ReadAntennaFile and WriteAntennaFile move
 * that text to and from disk. The write goes through a ".part" file that is renamed over the
 * target. LoadAntennaFile writes the default list when no file exists, then reads.
 * ReduceAntennaHeight finds an entry by exact type text and parses its dimensions with
 * AntennaNumber.
 */
#include "ui/antenna_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>

#include "ui/text_number.h"

namespace morvex::ui {

namespace {

constexpr std::string_view ENTRY_KEY = "[ANTENNA]";
constexpr std::string_view END_KEY = "[END]";
constexpr std::size_t MODEL_FIELD = 16;
// A list of MAX_ANTENNAS entries is a few kilobytes; nothing past this is read.
constexpr std::size_t MAX_FILE_BYTES = 1 << 20;

// Builds the type as the file holds it: the model padded with spaces to MODEL_FIELD characters,
// then the radome. "KVLT770B" (8 characters) gets 8 spaces before "NONE", 20 characters in all; a
// model of 16 or more characters is neither padded nor cut.
AntennaEntry Antenna(std::string_view model, std::string_view radome, std::string_view radius,
                     std::string_view height) {
  std::string type(model);
  type.resize(std::max(type.size(), MODEL_FIELD), ' ');
  type += radome;
  return {type, std::string(radius), std::string(height)};
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::vector<AntennaEntry> DefaultAntennas() {
  return {
      Antenna("KVLM510GNSS", "NONE", "0.080000", "0.039000"),
      Antenna("KVLP840GR", "KVLD", "0.161000", "0.047500"),
      Antenna("KVLT770B", "NONE", "0.095000", "0.040000"),
      Antenna("KVLT770R", "NONE", "0.095000", "0.040000"),
      Antenna("KVLT77D-OPUS", "NONE", "0.117000", "0.047000"),
      Antenna("KVLT78B", "NONE", "0.099500", "0.040000"),
      Antenna("KVLT78R", "NONE", "0.099500", "0.040000"),
  };
}

std::vector<AntennaEntry> ParseAntennaText(std::string_view text) {
  std::vector<AntennaEntry> entries;
  int values = 0;  // values of the current entry read so far
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // A file edited on another system may end its lines with CR LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == END_KEY) break;
    if (line == ENTRY_KEY) {
      // A further key at MAX_ANTENNAS entries ends the whole parse, so nothing after it is read.
      if (entries.size() == MAX_ANTENNAS) break;  // what does not fit is left out
      entries.emplace_back();
      values = 0;
      continue;
    }
    // Lines before the first key and lines after an entry's third value are skipped here. An entry
    // followed directly by another key keeps empty texts for the values it lacks.
    if (entries.empty() || values >= 3) continue;
    AntennaEntry& entry = entries.back();
    std::string& field = values == 0 ? entry.type : values == 1 ? entry.radius : entry.height;
    field.assign(line);
    ++values;
  }
  return entries;
}

std::string AntennaFileText(const std::vector<AntennaEntry>& entries) {
  std::string text;
  for (const AntennaEntry& e : entries) {
    text.append(ENTRY_KEY).append("\n");
    text.append(e.type).append("\n");
    text.append(e.radius).append("\n");
    text.append(e.height).append("\n");
  }
  text.append(END_KEY);
  return text;
}

std::filesystem::path AntennaFilePath() {
  std::error_code error;
  // When the current directory cannot be found, current_path gives an empty path and the result is
  // the bare file name.
  std::filesystem::path folder = std::filesystem::current_path(error);
  return folder / ANTENNA_FILE_NAME;
}

core::Status ReadAntennaFile(const std::filesystem::path& path,
                             std::vector<AntennaEntry>* entries) {
  entries->clear();
  // errno is reset so that an fopen failure that sets no code is reported as ENOENT rather than
  // with a stale one.
  errno = 0;
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return core::Status::Error("Cannot read " +
                               core::PathError(path.string(), errno != 0 ? errno : ENOENT));
  }
  std::string text;
  char block[4096];
  std::size_t got;
  // The size check comes before each read, so at most one block past MAX_FILE_BYTES is kept. The
  // rest of a larger file is never read, and that is not an error.
  while (text.size() < MAX_FILE_BYTES &&
         (got = std::fread(block, 1, sizeof block, file.get())) > 0) {
    text.append(block, got);
  }
  if (std::ferror(file.get())) {
    return core::Status::Error("Cannot read " + core::PathError(path.string(), EIO));
  }
  *entries = ParseAntennaText(text);
  return core::Status::Ok();
}

core::Status WriteAntennaFile(const std::filesystem::path& path,
                              const std::vector<AntennaEntry>& entries) {
  const std::string text = AntennaFileText(entries);
  std::filesystem::path temporary = path;
  temporary += ".part";
  errno = 0;
  // The temporary name is the program's business: the user is told which
  // list could not be saved, and why.
  auto failed = [&path](int error_number) {
    return core::Status::Error("Cannot save the antenna list as " +
                               core::PathError(path.string(), error_number));
  };
  File file(std::fopen(temporary.c_str(), "wb"));
  if (!file) return failed(errno != 0 ? errno : EIO);
  bool ok = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  // Each step runs even after an earlier one failed, because the call stands left of &&, so the
  // flush and the sync are always tried.
  ok = std::fflush(file.get()) == 0 && ok;
  // On disk before the rename, so that a crash leaves the old list or the new.
  ok = ::fsync(::fileno(file.get())) == 0 && ok;
  // The code is taken before fclose so that closing cannot overwrite it; with errno still 0 it
  // becomes EIO.
  const int error_number = errno != 0 ? errno : EIO;
  ok = std::fclose(file.release()) == 0 && ok;
  std::error_code error;
  if (!ok) {
    std::filesystem::remove(temporary, error);
    return failed(error_number);
  }
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return failed(error.value());
  }
  return core::Status::Ok();
}

core::Status LoadAntennaFile(const std::filesystem::path& path,
                             std::vector<AntennaEntry>* entries) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    // A folder that cannot be written (a card, a share) still shows the
    // list; only a save says that it failed, and where.
    if (!WriteAntennaFile(path, DefaultAntennas()).ok()) {
      *entries = DefaultAntennas();
      return core::Status::Ok();
    }
  }
  // After a successful default write, the file just written is read back, so the entries come from
  // disk like any other load.
  return ReadAntennaFile(path, entries);
}

std::optional<double> AntennaNumber(std::string_view text) { return TypedNumber(text); }

std::optional<double> ReduceAntennaHeight(double h, SurveyMethod method,
                                          const std::vector<AntennaEntry>& entries,
                                          std::string_view type) {
  // Both stay 0.0 when no entry matches; a later match overwrites an earlier one, so the last one
  // wins.
  std::optional<double> r = 0.0;
  std::optional<double> p = 0.0;
  for (const AntennaEntry& e : entries) {
    if (e.type == type) {
      r = AntennaNumber(e.radius);
      p = AntennaNumber(e.height);
    }
  }
  switch (method) {
    case SurveyMethod::kToPhaseCenter:
      return h;
    case SurveyMethod::kVertical:
      if (!p) return std::nullopt;
      return h - *p;
    case SurveyMethod::kSlant: {
      if (!r || !p) return std::nullopt;
      // With h 1.5, r 0.161 and p 0.0475, d is about 2.2241 and the result sqrt(d) - p is about
      // 1.4438; vertical would give 1.4525. When h is at most r, d is not positive and 0 is
      // returned without subtracting p.
      const double d = h * h - *r * *r;
      return d > 0.0 ? std::sqrt(d) - *p : 0.0;
    }
  }
  return h;
}

}  // namespace morvex::ui
