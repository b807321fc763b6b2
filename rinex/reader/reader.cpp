#include "rinex/reader/reader.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/files.h"
#include "core/os_files.h"
#include "core/path_text.h"
#include "core/station.h"
#include "rinex/reader/nav_reader.h"
#include "rinex/reader/reader_obs.h"

namespace morvex::rinex {

namespace {

namespace fs = std::filesystem;

// Labelled header lines read before a file without "RINEX VERSION / TYPE" is
// taken for something else.
constexpr int MAX_LINES_WITHOUT_VERSION = 15;
// Folder entries looked at when searching a long-named companion.
constexpr int MAX_FOLDER_ENTRIES = 100000;

// Long file name "SSSSMRCCC_R_YYYYDDDHHMM_PPU_FFU_xO.rnx" cut into its parts.
constexpr std::size_t LONG_PREFIX = 24;                       // "SSSSMRCCC_R_YYYYDDDHHMM_"
constexpr std::size_t LONG_NAV_LENGTH = LONG_PREFIX + 3 + 7;  // "PPU" "_MN.rnx"

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// ".gz" at the end of a name, which archives add to any RINEX file.
bool HasGzipSuffix(std::string_view name) {
  return name.size() > 3 && EqualsNoCase(name.substr(name.size() - 3), ".gz");
}

std::string WithoutGzipSuffix(const std::string& name) {
  return HasGzipSuffix(name) ? name.substr(0, name.size() - 3) : name;
}

// "...O.rnx" or, compact, "...O.crx"; either may end in ".gz".
bool IsLongObservationName(const std::string& gzipped) {
  const std::string name = WithoutGzipSuffix(gzipped);
  if (name.size() != 38) return false;
  return name[9] == '_' && name[11] == '_' && name[23] == '_' && name[27] == '_' &&
         name[31] == '_' && (name[33] == 'O' || name[33] == 'o') && name[34] == '.' &&
         (EqualsNoCase(name.substr(35), "rnx") || EqualsNoCase(name.substr(35), "crx"));
}

// A navigation file "<prefix>PPU_<kind>.rnx" of the folder, the one with the
// observation file's own period first, else the first by name.
fs::path FindLongCompanion(const fs::path& folder, const std::vector<std::string>& names,
                           const std::string& prefix, const std::string& period,
                           std::string_view kind) {
  const std::string wanted = std::string("_") + std::string(kind) + ".";
  const std::string* best = nullptr;
  for (const std::string& gzipped : names) {
    const std::string name = WithoutGzipSuffix(gzipped);
    if (name.size() != LONG_NAV_LENGTH || name.compare(0, LONG_PREFIX, prefix) != 0) continue;
    if (!EqualsNoCase(name.substr(LONG_PREFIX + 3, 4), wanted)) continue;
    if (!EqualsNoCase(name.substr(LONG_PREFIX + 7), "rnx")) continue;
    if (name.compare(LONG_PREFIX, 3, period) == 0) return folder / core::PathFromUtf8(gzipped);
    if (best == nullptr) best = &gzipped;
  }
  return best != nullptr ? folder / core::PathFromUtf8(*best) : fs::path();
}

void LongNameCompanions(const fs::path& input, CompanionPaths* companions) {
  const std::string name = core::PathToUtf8(input.filename());
  if (!IsLongObservationName(name)) return;
  const fs::path folder = input.parent_path();
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error);
  for (int count = 0; !error && it != fs::directory_iterator() && count < MAX_FOLDER_ENTRIES;
       it.increment(error), ++count) {
    names.push_back(core::PathToUtf8(it->path().filename()));
  }
  std::sort(names.begin(), names.end());
  const std::string prefix = name.substr(0, LONG_PREFIX);
  const std::string period = name.substr(LONG_PREFIX, 3);
  fs::path nav = FindLongCompanion(folder, names, prefix, period, "MN");
  const bool mixed = !nav.empty();
  if (nav.empty()) nav = FindLongCompanion(folder, names, prefix, period, "GN");
  if (!nav.empty()) companions->nav = nav;
  // A mixed file already holds the GLONASS records; reading an "RN" file as
  // well would count them twice.
  if (!mixed) {
    const fs::path gnav = FindLongCompanion(folder, names, prefix, period, "RN");
    if (!gnav.empty()) companions->gnav = gnav;
  }
}

bool SamePath(const fs::path& a, const fs::path& b) {
  std::error_code error;
  const bool same = fs::equivalent(a, b, error);
  return error ? a == b : same;
}

core::UniqueFile OpenForReading(const fs::path& path) {
  return core::UniqueFile(core::OpenFile(path, "rb"));
}

void ReadVersionLine(std::string_view line, RinexFileState& state) {
  state.version = ParseRinexInt(line, 0, 9);
  state.type = line.size() > 20 ? line[20] : ' ';
  const char system = line.size() > 40 ? line[40] : ' ';
  switch (system) {
    case 'C':
      state.system = core::SYS_BEIDOU;
      state.timeSystem = RinexTimeSystem::kBeidou;
      break;
    case 'E':
      state.system = core::SYS_GALILEO;
      state.timeSystem = RinexTimeSystem::kGalileo;
      break;
    case 'J':
      state.system = core::SYS_QZSS;
      state.timeSystem = RinexTimeSystem::kQzss;
      break;
    case 'M':
      state.system = core::SYS_NONE;
      state.timeSystem = RinexTimeSystem::kGps;
      break;
    case 'R':
      state.system = core::SYS_GLONASS;
      state.timeSystem = RinexTimeSystem::kGlonass;
      break;
    case 'S':
      state.system = core::SYS_SBAS;
      state.timeSystem = RinexTimeSystem::kGps;
      break;
    default:
      break;
  }
}

// Of a companion named as the input is stored (gzipped or not), the one that
// exists: the same form first, else the other; the same form when neither does.
fs::path ExistingForm(const fs::path& folder, const std::string& name, bool gzipped) {
  const fs::path same = folder / core::PathFromUtf8(gzipped ? name + ".gz" : name);
  const fs::path other = folder / core::PathFromUtf8(gzipped ? name : name + ".gz");
  std::error_code error;
  if (!fs::exists(same, error) && fs::exists(other, error)) return other;
  return same;
}

}  // namespace

bool FindCompanionPaths(const fs::path& input, CompanionPaths* companions) {
  companions->nav = input;
  companions->gnav = input;
  const std::string stored = core::PathToUtf8(input.filename());
  const bool gzipped = HasGzipSuffix(stored);
  const std::string name = WithoutGzipSuffix(stored);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string stem = name.substr(0, dot);
  const std::string extension = name.substr(dot + 1);
  const fs::path folder = input.parent_path();
  if (extension == "obs") {
    companions->nav = folder / core::PathFromUtf8(stem + ".nav");
    companions->gnav = folder / core::PathFromUtf8(stem + ".gnav");
  } else if (extension == "OBS") {
    companions->nav = folder / core::PathFromUtf8(stem + ".NAV");
    companions->gnav = folder / core::PathFromUtf8(stem + ".GNAV");
  } else if (extension.size() == 3 &&
             (extension[2] == 'o' || extension[2] == 'O' ||
              // ".yyd": Compact RINEX of ".yyo"
              ((extension[2] == 'd' || extension[2] == 'D') && extension[0] >= '0' &&
               extension[0] <= '9' && extension[1] >= '0' && extension[1] <= '9'))) {
    const bool lower = extension[2] == 'o' || extension[2] == 'd';
    const std::string head = name.substr(0, name.size() - 1);
    companions->nav = ExistingForm(folder, head + (lower ? "n" : "N"), gzipped);
    companions->gnav = ExistingForm(folder, head + (lower ? "g" : "G"), gzipped);
  } else {
    LongNameCompanions(input, companions);
  }
  return true;
}

RinexInputOutcome ReadRinexInput(const fs::path& path, core::CStation& station,
                                 core::FileRun& run) {
  RinexInputOutcome outcome;
  station.m_inputPath = path;
  station.m_navPath = path;
  station.m_gnavPath = path;
  CompanionPaths companions;
  if (!FindCompanionPaths(path, &companions)) return outcome;
  station.m_navPath = companions.nav;
  station.m_gnavPath = companions.gnav;
  core::MarkerNameFromPath(path, &station.m_markerName);

  // A companion that is a FIFO or a device would block or never end.
  for (const fs::path& companion : {station.m_navPath, station.m_gnavPath}) {
    const std::string reason = core::NotRegularFileReason(companion);
    if (!reason.empty()) {
      outcome.refused = core::Status::Error(reason);
      return outcome;
    }
  }

  errno = 0;
  station.m_rawFile = OpenForReading(path);
  if (!station.m_rawFile) {
    run.m_ioStatus = core::Status::Error(
        "Cannot open " + core::PathError(core::PathToUtf8(path), errno != 0 ? errno : ENOENT));
    return outcome;
  }
  errno = 0;
  station.m_navFile = OpenForReading(station.m_navPath);
  if (!station.m_navFile) {
    const int error_number = errno != 0 ? errno : ENOENT;
    // Nothing is read without the navigation file. That is worth a message
    // only when the input is RINEX at all.
    core::CStaPos scratch;
    core::FileRun scratch_run;
    outcome.inputType = ReadRinexFile(scratch, scratch_run, station.m_rawFile.get(), path);
    if (outcome.inputType != ' ') {
      run.m_ioStatus =
          core::Status::Error("Cannot open the navigation file " +
                              core::PathError(core::PathToUtf8(station.m_navPath), error_number));
    }
    return outcome;
  }

  // A name without companions names the input itself; it is read only once,
  // or a navigation file given as input would count each ephemeris thrice.
  outcome.inputType = ReadRinexFile(station, run, station.m_rawFile.get(), path);
  if (core::CancelRequested(run)) return outcome;
  const bool navIsInput = SamePath(station.m_navPath, path);
  if (!navIsInput) {
    ReadRinexFile(station, run, station.m_navFile.get(), station.m_navPath);
    if (core::CancelRequested(run)) return outcome;
  }
  station.m_gnavFile = OpenForReading(station.m_gnavPath);
  if (!station.m_gnavFile) return outcome;
  if (SamePath(station.m_gnavPath, path) || SamePath(station.m_gnavPath, station.m_navPath)) {
    return outcome;
  }
  ReadRinexFile(station, run, station.m_gnavFile.get(), station.m_gnavPath);
  return outcome;
}

char ReadRinexFile(core::CStation& station, core::FileRun& run, std::FILE* file,
                   const fs::path& name) {
  if (file == nullptr) return ' ';
  const std::unique_ptr<ByteSource> text = OpenRinexText(file);
  LineReader reader(*text);
  RinexFileState state;
  const char type = ReadRinexHeader(station, run, reader, state);
  switch (type) {
    case 'O':
      ReadObsBody(station, run, reader, state);
      break;
    case 'N':
      ReadNavRecords(station, run, reader, state.version,
                     state.version > 2 ? state.system : core::SYS_GPS);
      break;
    case 'G':
      ReadNavRecords(station, run, reader, state.version, core::SYS_GLONASS);
      break;
    default:
      break;  // not RINEX, or a kind of file that is not read
  }
  // A damaged or cut compressed file is never taken for a short one.
  if (!text->status().ok() && run.m_ioStatus.ok()) {
    const std::string what = name.empty() ? std::string("the file") : core::PathToUtf8(name);
    run.m_ioStatus = core::Status::Error("Cannot read " + what + ": " + text->status().message());
  }
  return type;
}

char ReadRinexHeader(core::CStation& station, core::FileRun& run, LineReader& reader,
                     RinexFileState& state) {
  bool versionSeen = false;
  int otherLines = 0;
  std::string line;
  while (reader.Next(&line)) {
    if (core::CancelRequested(run)) return ' ';
    // Too short to carry a label.
    if (line.size() < 60) continue;
    if (HasLabel(line, "RINEX VERSION / TYPE")) {
      ReadVersionLine(line, state);
      versionSeen = true;
      continue;
    }
    if (HasLabel(line, "PGM / RUN BY / DATE") || HasLabel(line, "COMMENT")) continue;
    ++otherLines;
    switch (state.type) {
      case 'O':
        ReadObsHeaderLine(station, reader, line, state);
        break;
      case 'N':
        ReadNavHeaderLine(station, line);
        break;
      case 'G':
        ReadGlonassNavHeaderLine(station, line);
        break;
      default:
        break;
    }
    if (HasLabel(line, "END OF HEADER")) return state.type;
    if (!versionSeen && otherLines > MAX_LINES_WITHOUT_VERSION) return ' ';
  }
  return ' ';
}

}  // namespace morvex::rinex
