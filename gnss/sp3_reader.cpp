#include "gnss/sp3_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <type_traits>
#include <vector>

#include "core/os_files.h"
#include "core/path_text.h"
#include "gnss/time.h"

namespace morvex::gnss {

namespace {

using core::peph_t;

// "Bad or absent" clock of an SP3 position record (microseconds).
constexpr double SP3_BAD_CLOCK_US = 999999.0;
// peph_t marks "no clock" with 0. A clock written as 0.000000 is a value (a
// product may hold its clock datum on a satellite), so it is kept as the
// smallest normal double: 2.2e-308 s, which is 0 at every precision a clock
// is used at, but counts as a clock.
constexpr double ZERO_CLOCK_S = std::numeric_limits<double>::min();
// Epochs closer than this are one epoch (SP3 writes seconds to 1e-8 s).
constexpr double SAME_EPOCH_S = 1e-3;
constexpr double GLONASS_TIME_MINUS_UTC_S = 3 * 3600.0;
constexpr double TAI_MINUS_GPS_S = 19.0;

// The field of fixed columns, empty unless the line holds all of it: a line
// cut inside a number must not give the number's first digits.
std::string_view Field(std::string_view line, std::size_t start, std::size_t width) {
  if (line.size() < start + width) return {};
  return line.substr(start, width);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A number filling the whole (trimmed) field; false for blanks or text.
template <class T>
bool ParseNumber(std::string_view field, T* value) {
  field = Trim(field);
  if (field.empty()) return false;
  if (field.front() == '+') field.remove_prefix(1);
  const char* end = field.data() + field.size();
  const auto [ptr, ec] = std::from_chars(field.data(), end, *value);
  if constexpr (std::is_floating_point_v<T>) {
    if (ec == std::errc() && !std::isfinite(*value)) return false;
  }
  return ec == std::errc() && ptr == end;
}

enum class TimeSystem { kGps, kUtc, kGlonass, kTai, kBeidou };

bool ParseTimeSystem(std::string_view text, TimeSystem* system) {
  text = Trim(text);
  // GPS-aligned scales: Galileo, QZSS and NavIC system times differ from GPS
  // time by nanoseconds only. "ccc" and blanks are the template's defaults.
  if (text.empty() || text == "ccc" || text == "GPS" || text == "GAL" || text == "QZS" ||
      text == "IRN") {
    *system = TimeSystem::kGps;
  } else if (text == "UTC") {
    *system = TimeSystem::kUtc;
  } else if (text == "GLO") {
    *system = TimeSystem::kGlonass;
  } else if (text == "TAI") {
    *system = TimeSystem::kTai;
  } else if (text == "BDT") {
    *system = TimeSystem::kBeidou;
  } else {
    return false;
  }
  return true;
}

GnssTime ToGpsTime(GnssTime t, TimeSystem system) {
  switch (system) {
    case TimeSystem::kGps:
      return t;
    case TimeSystem::kUtc:
      return UtcToGps(t);
    case TimeSystem::kGlonass:
      return UtcToGps(TimeAdd(t, -GLONASS_TIME_MINUS_UTC_S));
    case TimeSystem::kTai:
      return TimeAdd(t, -TAI_MINUS_GPS_S);
    case TimeSystem::kBeidou:
      return TimeAdd(t, BDT_BEHIND_GPST_S);
  }
  return t;
}

// "*  2020  6 25  0  0  0.00000000"; false for a date that is not one.
bool ParseEpoch(std::string_view line, GnssTime* t) {
  std::string_view rest = line.substr(1);
  double fields[6];
  for (double& f : fields) {
    rest = Trim(rest);
    const std::size_t end = std::min(rest.find(' '), rest.size());
    if (!ParseNumber(rest.substr(0, end), &f)) return false;
    rest.remove_prefix(end);
  }
  const bool whole = fields[0] == std::floor(fields[0]) && fields[1] == std::floor(fields[1]) &&
                     fields[2] == std::floor(fields[2]) && fields[3] == std::floor(fields[3]) &&
                     fields[4] == std::floor(fields[4]);
  if (!whole || fields[0] < 1980 || fields[0] > 2999 || fields[1] < 1 || fields[1] > 12 ||
      fields[2] < 1 || fields[2] > 31 || fields[3] < 0 || fields[3] > 23 || fields[4] < 0 ||
      fields[4] > 59 || fields[5] < 0 || fields[5] >= 61) {
    return false;
  }
  *t = CalendarToTime({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
  return true;
}

// Satellite number of an SP3 vehicle identifier ("G01", " 1", "J01" for QZSS
// PRN 193, "S20" for SBAS PRN 120).
int SatelliteOfId(std::string_view id) {
  if (id.size() != 3) return 0;
  int number = 0;
  if (!ParseNumber(id.substr(1), &number)) return 0;
  const int system = id[0] == ' ' ? core::SYS_GPS : core::SystemOfLetter(id[0]);
  return core::SatelliteOfIdNumber(number, system);
}

// base^exponent as a standard deviation, 0 when unknown (blank exponent or base).
float Deviation(double base, std::string_view exponent_field, double unit) {
  int exponent = 0;
  if (!(base > 0.0) || !ParseNumber(exponent_field, &exponent) || exponent < 0) return 0.0f;
  const double value = std::pow(base, exponent) * unit;
  return std::isfinite(value) && value < 1e30 ? static_cast<float>(value) : 0.0f;
}

struct Bases {
  double position = 0.0;  // mm
  double clock = 0.0;     // ps
};

// "PG01  x  y  z  clock  sx sy sz sc" (km, km, km, microseconds, exponents).
void StorePosition(std::string_view line, const Bases& bases, peph_t* record) {
  const int sat = SatelliteOfId(Field(line, 1, 3));
  if (sat == 0) return;
  double xyz[3];
  bool position = true;
  for (int i = 0; i < 3; ++i) {
    position = ParseNumber(Field(line, 4 + 14 * static_cast<std::size_t>(i), 14), &xyz[i]) &&
               xyz[i] != 0.0 && position;
  }
  double clock_us = 0.0;
  const bool clock =
      ParseNumber(Field(line, 46, 14), &clock_us) && std::fabs(clock_us) < SP3_BAD_CLOCK_US;
  double* values = record->pos[sat - 1];
  float* sd = record->std[sat - 1];
  for (int i = 0; i < 4; ++i) {
    values[i] = 0.0;
    sd[i] = 0.0f;
  }
  if (position) {
    for (int i = 0; i < 3; ++i) {
      values[i] = xyz[i] * 1000.0;
      sd[i] = Deviation(bases.position, Field(line, 61 + 3 * static_cast<std::size_t>(i), 2), 1e-3);
    }
  }
  if (clock) {
    values[3] = clock_us != 0.0 ? clock_us * 1e-6 : ZERO_CLOCK_S;
    sd[3] = Deviation(bases.clock, Field(line, 70, 3), 1e-12);
  }
}

bool HasPosition(const peph_t& r, int s) { return r.pos[s][0] != 0.0; }

// Adds the epochs of one file to the list, keeping it in ascending time order
// with one record per epoch.
void Merge(std::vector<peph_t>&& added, std::vector<peph_t>* list) {
  list->insert(list->end(), std::make_move_iterator(added.begin()),
               std::make_move_iterator(added.end()));
  std::stable_sort(list->begin(), list->end(),
                   [](const peph_t& a, const peph_t& b) { return TimeDiff(a.time, b.time) < 0.0; });
  std::vector<peph_t> merged;
  merged.reserve(list->size());
  for (peph_t& record : *list) {
    if (merged.empty() || TimeDiff(record.time, merged.back().time) >= SAME_EPOCH_S) {
      merged.push_back(std::move(record));
      continue;
    }
    peph_t& kept = merged.back();
    for (int s = 0; s < core::MaxSatellites; ++s) {
      if (!HasPosition(kept, s) && HasPosition(record, s)) {
        for (int i = 0; i < 3; ++i) {
          kept.pos[s][i] = record.pos[s][i];
          kept.std[s][i] = record.std[s][i];
        }
      }
      if (kept.pos[s][3] == 0.0 && record.pos[s][3] != 0.0 && kept.index == record.index) {
        kept.pos[s][3] = record.pos[s][3];
        kept.std[s][3] = record.std[s][3];
      }
    }
  }
  *list = std::move(merged);
}

}  // namespace

core::Status ReadSp3Text(std::string_view text, const std::string& name, NavSet* nav) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  // Blank lines before the first line are passed over (files kept in some
  // archives start with one).
  std::size_t first = 0;
  while (first < lines.size() && Trim(lines[first]).empty()) ++first;
  if (first == lines.size() || lines[first].size() < 3 || lines[first][0] != '#' ||
      (lines[first][1] != 'c' && lines[first][1] != 'd')) {
    return core::Status::Error(name + ": not an SP3-c or SP3-d orbit file");
  }

  int index = 0;
  for (const peph_t& r : nav->peph) index = std::max(index, r.index + 1);

  TimeSystem system = TimeSystem::kGps;
  bool system_read = false, bases_read = false;
  Bases bases;
  std::vector<peph_t> epochs;
  bool in_epoch = false;  // P lines belong to the last epoch line, if it was valid
  bool ended = false;
  for (std::size_t n = first + 1; n < lines.size(); ++n) {
    const std::string_view line = lines[n];
    if (line.rfind("EOF", 0) == 0) {
      ended = true;
      break;
    }
    if (line.rfind("%c", 0) == 0 && !system_read) {
      system_read = true;
      if (!ParseTimeSystem(Field(line, 9, 3), &system)) {
        return core::Status::Error(name + ": unknown time system \"" +
                                   std::string(Trim(Field(line, 9, 3))) + "\"");
      }
    } else if (line.rfind("%f", 0) == 0 && !bases_read) {
      bases_read = true;
      if (!ParseNumber(Field(line, 3, 10), &bases.position)) bases.position = 0.0;
      if (!ParseNumber(Field(line, 14, 12), &bases.clock)) bases.clock = 0.0;
    } else if (line.rfind("* ", 0) == 0) {
      GnssTime t;
      in_epoch = ParseEpoch(line, &t);
      if (in_epoch) {
        epochs.emplace_back();
        epochs.back().time = ToGpsTime(t, system);
        epochs.back().index = index;
      }
    } else if (!line.empty() && line[0] == 'P' && in_epoch) {
      StorePosition(line, bases, &epochs.back());
    }
    // Velocity (V), correlation (EP, EV), comment and other header lines: not used.
  }
  if (epochs.empty()) return core::Status::Error(name + ": no epoch records");
  // Without its closing line the file was cut, maybe inside an epoch whose
  // other satellites are missing: nothing of it is taken.
  if (!ended) return core::Status::Error(name + ": cut short (no EOF line)");
  Merge(std::move(epochs), &nav->peph);
  return core::Status::Ok();
}

core::Status ReadSp3File(const std::string& path, NavSet* nav) {
  errno = 0;
  std::FILE* file = core::OpenFile(core::PathFromUtf8(path), "rb");
  if (file == nullptr) {
    return core::Status::Error("Cannot open " + core::PathError(path, errno != 0 ? errno : ENOENT));
  }
  std::string text;
  char block[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
  const int error_number = std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(file);
  if (error_number != 0)
    return core::Status::Error("Cannot read " + core::PathError(path, error_number));
  return ReadSp3Text(text, path, nav);
}

}  // namespace morvex::gnss
