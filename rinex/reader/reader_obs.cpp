#include "rinex/reader/reader_obs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/station.h"
#include "gnss/time.h"

namespace morvex::rinex {

namespace {

constexpr std::string_view SYSTEM_LETTERS = "GREJSC";
constexpr std::string_view KINDS = "CLDS";
constexpr std::string_view BANDS = "125768";
constexpr int MAX_TYPE_COUNT = 999;  // what a three-digit count field can say

// RINEX 3 "SYS / # / OBS TYPES": thirteen types of 3 from column 7, 4 apart.
constexpr std::size_t SYS_TYPES_FIRST = 7;
constexpr std::size_t SYS_TYPES_LAST = 58;
// RINEX 2 "# / TYPES OF OBSERV": nine types of 2 from column 10, 6 apart.
constexpr std::size_t V2_TYPES_FIRST = 10;
constexpr std::size_t V2_TYPES_LAST = 58;
// RINEX 2 epoch line: twelve satellites of 3 from column 32.
constexpr std::size_t V2_SATS_FIRST = 32;
constexpr std::size_t V2_SATS_LAST = 67;
constexpr int MAX_LISTED_SATELLITES = 999;  // what a three-digit count can claim
// Observation fields: 14 columns of value, LLI, signal strength.
constexpr std::size_t VALUE_WIDTH = 14;
constexpr std::size_t VALUE_STEP = 16;
constexpr std::size_t V2_LINE_END = 80;  // five values to a RINEX 2 line
constexpr int CYCLE_SLIP_FLAG = 6;

bool IsRinex3(const RinexFileState& state) { return state.version > 2; }

bool IsObservationFlag(int flag) { return flag == 0 || flag == 1 || flag == 2 || flag == 6; }

bool IsBlankText(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// Whether a RINEX 2 line is laid out as observations: up to five fields of a
// number (or blanks) in 14 columns, then a loss-of-lock and a signal-strength
// digit (or blanks). Anything else in those columns means the line is damaged
// or is no observation line at all.
bool IsRinex2ObservationLine(std::string_view line) {
  for (std::size_t column = 0; column < V2_LINE_END && column < line.size(); column += VALUE_STEP) {
    double value = 0;
    if (!ParseRinexNumberStrict(line, column, VALUE_WIDTH, &value)) return false;
    for (std::size_t flag = column + VALUE_WIDTH; flag < column + VALUE_STEP; ++flag) {
      if (flag < line.size() && line[flag] != ' ' && (line[flag] < '0' || line[flag] > '9')) {
        return false;
      }
    }
  }
  return true;
}

// Whether a RINEX 2 line is an epoch line with a date (a special record of
// flags 2 to 5 may leave its date blank; such a line is not taken here).
bool IsRinex2DatedEpochLine(std::string_view line) {
  const int count = ParseRinexInt(line, 29, 3);
  const int flag = ParseRinexInt(line, 28, 1);
  core::Obs_Epoch epoch = {};
  return count > 0 && flag >= 0 && flag <= 6 && ParseRinexTime(line, 0, 26, &epoch);
}

// Whether a line continues a RINEX 2 satellite list: blank up to column 32,
// then identifiers of three characters ("G05", " 5", "R12") and nothing else.
// An observation line never passes: its values hold a decimal point.
bool IsSatelliteListLine(std::string_view line) {
  if (line.size() <= V2_SATS_FIRST || !IsBlankText(Field(line, 0, V2_SATS_FIRST))) return false;
  std::string_view ids = line.substr(V2_SATS_FIRST);
  while (!ids.empty() && ids.back() == ' ') ids.remove_suffix(1);
  if (ids.empty() || ids.size() > V2_SATS_LAST + 3 - V2_SATS_FIRST) return false;
  for (std::size_t i = 0; i < ids.size(); i += 3) {
    const std::string_view id = ids.substr(i, 3);
    bool digit = false;
    for (std::size_t k = 0; k < id.size(); ++k) {
      const char c = id[k];
      if (c >= '0' && c <= '9') {
        digit = true;
      } else if (!(c == ' ' || (k == 0 && c >= 'A' && c <= 'Z'))) {
        return false;
      }
    }
    if (!digit) return false;
  }
  return true;
}

// Whether a line begins a new epoch, so that the one being read has ended.
bool StartsEpoch(std::string_view line, bool rinex3) {
  return rinex3 ? !line.empty() && line[0] == '>' : IsRinex2DatedEpochLine(line);
}

// Reads `count` type names that may run over continuation lines carrying the
// same label. A following line without the label is left for the header
// reader, so a wrong count cannot swallow the rest of the header.
void ReadTypeList(LineReader& reader, std::string line, std::string_view label, int count,
                  std::size_t first, std::size_t last, std::size_t step, std::size_t width,
                  bool rinex2, std::vector<std::string>* list) {
  if (count > MAX_TYPE_COUNT) count = MAX_TYPE_COUNT;
  std::size_t column = first;
  for (int i = 0; i < count; ++i) {
    if (column > last) {
      if (!reader.Next(&line)) return;
      if (!HasLabel(line, label)) {
        reader.Unread();
        return;
      }
      column = first;
    }
    std::string type = CopyTrimmed(Field(line, column, width), width);
    if (rinex2) type = ToRinex3Type(type);
    if (list->size() < MAX_OBS_TYPES) list->push_back(type);
    column += step;
  }
}

void ReadThree(std::string_view line, double* out) {
  double v[3];
  for (int i = 0; i < 3; ++i) {
    v[i] = ParseRinexNumber(line, static_cast<std::size_t>(i) * 14, 14);
    if (!std::isfinite(v[i])) return;  // garbage leaves the header value unset
  }
  for (int i = 0; i < 3; ++i) out[i] = v[i];
}

// Compact bytes of the epochs of `text_bytes` of observation text, judged
// from the shortest type list: every satellite line then holds at least that
// many fields of 16 columns, and each satellite takes one entry of an epoch
// record. An overestimate costs only address space (the list takes memory as
// it writes), so the guess errs high.
std::size_t EstimatedRecordBytes(const RinexFileState& state, std::size_t text_bytes) {
  // Beyond this the list's own blocks (which never move) do as well.
  constexpr std::size_t MAX_RESERVE_BYTES = std::size_t{1} << 30;
  std::size_t fewest = 0;
  for (const auto& list : state.types) {
    if (!list.empty() && (fewest == 0 || list.size() < fewest)) fewest = list.size();
  }
  // Satellite identifier and line end around the fields; RINEX 2 puts five to
  // a line and the identifier on the epoch line, which is about the same.
  const std::size_t line_bytes = VALUE_STEP * std::max<std::size_t>(fewest, 1) + 5;
  const std::size_t estimate = text_bytes / line_bytes * sizeof(core::Obs_Sat) + (1 << 16);
  return std::min(estimate, MAX_RESERVE_BYTES);
}

// Values present (neither blank nor zero) in up to `fields` fields of a line
// from `column` on.
std::int64_t CountValues(std::string_view line, std::size_t column, std::size_t fields) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < fields && column < line.size(); ++i, column += VALUE_STEP) {
    const double value = ParseRinexNumber(line, column, VALUE_WIDTH);
    if (value != 0 && std::isfinite(value)) ++n;
  }
  return n;
}

// The values an epoch entry holds.
std::int64_t CountValues(const core::Obs_Sat& entry) {
  std::int64_t n = 0;
  for (int f = 0; f < 3; ++f) {
    n += (entry.p[f] != 0) + (entry.l[f] != 0) + (entry.d[f] != 0) + (entry.snr[f] != 0);
  }
  return n;
}

// System letter of a satellite identifier; a plain number is GPS.
char LetterOfId(std::string_view id) {
  const std::size_t first = id.find_first_not_of(' ');
  if (first == std::string_view::npos) return ' ';
  const char c = id[first];
  return c >= '0' && c <= '9' ? 'G' : c;
}

std::uint8_t ClampSnr(double value) {
  if (!(value > 0)) return 0;
  if (value >= 255) return 255;
  return static_cast<std::uint8_t>(value);
}

}  // namespace

void ReadObsHeaderLine(core::CStation& station, LineReader& reader, std::string_view line,
                       RinexFileState& state) {
  if (HasLabel(line, "MARKER NAME")) {
    station.m_hdrMarkerName = CopyTrimmed(line, 60);
  } else if (HasLabel(line, "MARKER NUMBER")) {
    station.m_hdrMarkerNumber = CopyTrimmed(line, 20);
  } else if (HasLabel(line, "REC # / TYPE / VERS")) {
    station.m_hdrReceiverNumber = CopyTrimmed(Field(line, 0, 20), 20);
    station.m_hdrReceiverType = CopyTrimmed(Field(line, 20, 20), 20);
    station.m_hdrReceiverVersion = CopyTrimmed(Field(line, 40, 20), 20);
  } else if (HasLabel(line, "ANT # / TYPE")) {
    station.m_hdrAntennaNumber = CopyTrimmed(Field(line, 0, 20), 20);
    station.m_hdrAntennaType = CopyTrimmed(Field(line, 20, 20), 20);
  } else if (HasLabel(line, "APPROX POSITION XYZ")) {
    ReadThree(line, station.m_hdrApproxPos);
  } else if (HasLabel(line, "ANTENNA: DELTA H/E/N")) {
    double hen[3] = {};
    ReadThree(line, hen);
    station.m_hdrAntennaDelta[0] = hen[1];
    station.m_hdrAntennaDelta[1] = hen[2];
    station.m_hdrAntennaDelta[2] = hen[0];
  } else if (HasLabel(line, "SYS / # / OBS TYPES")) {
    const std::size_t index = line.empty() ? std::string_view::npos : SYSTEM_LETTERS.find(line[0]);
    if (index == std::string_view::npos) return;
    ReadTypeList(reader, std::string(line), "SYS / # / OBS TYPES", ParseRinexInt(line, 3, 3),
                 SYS_TYPES_FIRST, SYS_TYPES_LAST, 4, 3, false, &state.types[index]);
  } else if (HasLabel(line, "# / TYPES OF OBSERV")) {
    ReadTypeList(reader, std::string(line), "# / TYPES OF OBSERV", ParseRinexInt(line, 0, 6),
                 V2_TYPES_FIRST, V2_TYPES_LAST, 6, 2, state.version <= 2, &state.types[0]);
  } else if (HasLabel(line, "TIME OF FIRST OBS")) {
    const std::string_view system = Field(line, 48, 3);
    if (system == "GPS")
      state.timeSystem = RinexTimeSystem::kGps;
    else if (system == "GLO")
      state.timeSystem = RinexTimeSystem::kGlonass;
    else if (system == "GAL")
      state.timeSystem = RinexTimeSystem::kGalileo;
    else if (system == "QZS")
      state.timeSystem = RinexTimeSystem::kQzss;
    else if (system == "CMP")
      state.timeSystem = RinexTimeSystem::kBeidou;
  } else if (HasLabel(line, "LEAP SECONDS")) {
    station.m_obsLeapSeconds = ParseRinexInt(line, 0, 6);
  }
}

EpochLine ReadObsEpochLine(LineReader& reader, std::string_view line, const RinexFileState& state) {
  EpochLine result;
  const bool rinex3 = IsRinex3(state);
  // Every RINEX 3 epoch line starts with ">"; checking it first keeps a stray
  // observation line from passing for an event record.
  if (rinex3 && (line.empty() || line[0] != '>')) return result;
  const int count = rinex3 ? ParseRinexInt(line, 32, 3) : ParseRinexInt(line, 29, 3);
  if (count <= 0) return result;
  const int flag = rinex3 ? ParseRinexInt(line, 31, 1) : ParseRinexInt(line, 28, 1);
  if (!IsObservationFlag(flag)) {
    result.count = count;
    result.flag = flag;
    return result;
  }
  core::Obs_Epoch epoch = {};
  if (!ParseRinexTime(line, rinex3 ? 1 : 0, rinex3 ? 28 : 26, &epoch)) return result;
  // Copied out and back field by field: members of the packed record are
  // never bound to references.
  core::GnssTime time;
  time.time = epoch.time.time;
  time.sec = epoch.time.sec;
  if (state.timeSystem == RinexTimeSystem::kGlonass) time = gnss::UtcToGps(time);
  epoch.time.time = time.time;
  epoch.time.sec = time.sec;
  int week = 0;
  epoch.tow = gnss::TimeToGpsWeek(time, &week);
  epoch.week = week;
  result.epoch = epoch;
  result.flag = flag;
  result.count = count;
  if (rinex3) return result;

  // The count is a claim: the list is the identifiers of the epoch line and
  // of the continuation lines that follow it, whatever the count says, and
  // the epoch has at most as many satellites as the list holds.
  std::string_view current = line;
  std::size_t column = V2_SATS_FIRST;
  int listed = 0;
  while (listed < MAX_LISTED_SATELLITES) {
    const std::string_view id = Field(current, column, 3);
    if (column > V2_SATS_LAST || id.empty()) {
      if (!reader.Next(&current)) break;
      if (!IsSatelliteListLine(current)) {
        reader.Unread();
        break;
      }
      column = V2_SATS_FIRST;
      continue;
    }
    column += 3;
    if (IsBlankText(id)) continue;
    if (listed < core::MAX_EPOCH_SATELLITES) {
      result.sats[static_cast<std::size_t>(listed)] =
          static_cast<std::uint8_t>(ParseSatelliteId(id));
      result.letters[static_cast<std::size_t>(listed)] = LetterOfId(id);
    }
    ++listed;
  }
  listed = std::min(listed, count);
  result.count = listed;
  return result;
}

namespace {

// What reading needs of one observation type, worked out once per file.
struct TypeSlot {
  std::int8_t kind = -1;  // index in KINDS; -1: the type is read over
  std::int8_t band = -1;  // index in BANDS
  std::int8_t slot = -1;  // frequency slot 0..2; -1: the band has none
  // Place of the attribute letter in the band's order of preference: -1 when
  // it is not there, NO_ATTRIBUTE for a NUL letter (which marks nothing).
  std::int8_t rank = -1;
  std::uint8_t code = 0;  // code number of a code type
  // How a value that is not kept is counted: by its band (digit) when it is of
  // a known kind, else by the type's own text ("P1").
  char bandDigit = 0;
  std::array<char, 4> text{};
};
constexpr std::int8_t NO_ATTRIBUTE = -2;
using TypeTable = std::array<std::vector<TypeSlot>, 6>;

TypeTable BuildTypeTable(const RinexFileState& state) {
  TypeTable table;
  for (std::size_t list = 0; list < table.size(); ++list) {
    for (const std::string& type : state.types[list]) {
      TypeSlot t;
      const std::size_t kind = type.empty() ? std::string_view::npos : KINDS.find(type[0]);
      if (kind != std::string_view::npos && type.size() >= 2 && type[1] >= '0' && type[1] <= '9') {
        t.bandDigit = type[1];
      }
      type.copy(t.text.data(), t.text.size() - 1);
      const std::size_t band = type.size() < 2 ? std::string_view::npos : BANDS.find(type[1]);
      if (kind != std::string_view::npos && band != std::string_view::npos) {
        const char bandDigit = type[1];
        const char attribute = type.size() >= 3 ? type[2] : ' ';
        t.kind = static_cast<std::int8_t>(kind);
        t.band = static_cast<std::int8_t>(band);
        // Only bands 1, 2 and 5 have a slot in an epoch record.
        t.slot = bandDigit == '1' ? 0 : bandDigit == '2' ? 1 : bandDigit == '5' ? 2 : -1;
        const std::size_t rank = CodePriority(bandDigit).find(attribute);
        t.rank = attribute == '\0'                ? NO_ATTRIBUTE
                 : rank == std::string_view::npos ? std::int8_t{-1}
                                                  : static_cast<std::int8_t>(rank);
        if (KINDS[kind] == 'C') {
          t.code = static_cast<std::uint8_t>(FindCodeNumber(bandDigit, attribute));
        }
      }
      table[list].push_back(t);
    }
  }
  return table;
}

// Why the values of a satellite line that names no satellite are not kept:
// a system letter of the numbering means an identifier beyond it; blank (an
// identifier past the 64 an epoch holds) a crowded epoch; any other letter a
// system the records have no place for.
core::NotKeptReason UnnumberedReason(char letter) {
  if (letter == ' ') return core::NotKeptReason::kCrowdedEpoch;
  return core::SystemOfLetter(letter) != core::SYS_NONE ? core::NotKeptReason::kOutsideNumbering
                                                        : core::NotKeptReason::kNoPlace;
}

// `letter` is the system letter of a RINEX 2 satellite (RINEX 3 lines carry
// their own): that of the epoch line's identifier, blank for one beyond the
// first 64.
bool ReadSatellite(LineReader& reader, std::string_view line, core::Obs_Sat* entry,
                   const RinexFileState& state, const TypeTable& table, bool* damaged,
                   core::NotKeptTally* notKept, char letter) {
  // A RINEX 2 continuation line that is no observation line ends the
  // satellite; it is left for the caller, as it may begin the next epoch.
  auto next_observation_line = [&](std::string_view* out) {
    if (!reader.Next(out)) return false;
    if (StartsEpoch(*out, false) || !IsRinex2ObservationLine(*out)) {
      reader.Unread();
      if (damaged != nullptr) *damaged = true;
      return false;
    }
    return true;
  };
  const bool rinex3 = IsRinex3(state);
  std::size_t list = 0;
  std::size_t column = 0;
  if (rinex3) {
    const std::size_t index = line.empty() ? std::string_view::npos : SYSTEM_LETTERS.find(line[0]);
    entry->sat = static_cast<std::uint8_t>(ParseSatelliteId(Field(line, 0, 3)));
    if (index == std::string_view::npos) entry->sat = 0;
    list = index;
    column = 3;
  }
  if (rinex3) letter = line.empty() ? ' ' : line[0];
  const std::vector<TypeSlot>& types = table[entry->sat != 0 ? list : 0];
  if (entry->sat == 0) {
    // Its values are counted as not kept: RINEX 3 those of the line (as many
    // as its system's list names, or all for a system without a list), RINEX
    // 2 those of the line and of the continuation lines, which are read over
    // so the next satellite starts on its own line.
    std::int64_t values = 0;
    if (rinex3) {
      const std::size_t listed = list < table.size() ? table[list].size() : 0;
      values = CountValues(line, column, listed > 0 ? listed : line.size());
    } else {
      values = CountValues(line, 0, std::min<std::size_t>(types.size(), 5));
      for (std::size_t i = 5; i < types.size(); i += 5) {
        std::string_view skipped;
        if (!next_observation_line(&skipped)) break;
        values += CountValues(skipped, 0, std::min<std::size_t>(types.size() - i, 5));
      }
    }
    if (notKept != nullptr) {
      // A letter that is no system at all (damage) still names the values.
      if (rinex3 && letter == ' ') letter = '?';
      notKept->Add(core::NotKeptItem::kObservations, UnnumberedReason(letter), letter, "", values);
    }
    return false;
  }
  if (!rinex3) letter = core::SystemLetter(core::SatelliteSystem(entry->sat));
  // A value the entry has no place for, under its band ("E6") or type ("P1").
  const auto not_kept = [&](const TypeSlot& type, core::NotKeptReason reason) {
    if (notKept == nullptr) return;
    notKept->Add(core::NotKeptItem::kObservations, reason, letter,
                 type.bandDigit != 0 ? core::BandName(letter, type.bandDigit)
                                     : std::string(type.text.data()));
  };
  for (int f = 0; f < 3; ++f) {
    entry->l[f] = 0;
    entry->p[f] = 0;
    entry->d[f] = 0;
    entry->snr[f] = 0;
    entry->lli[f] = 0;
    entry->code[f] = 0;
  }

  // Preference rank of the value stored per kind and band (TypeSlot::rank);
  // NO_ATTRIBUTE when none yet.
  std::int8_t remembered[4][6];
  std::memset(remembered, NO_ATTRIBUTE, sizeof remembered);
  std::string_view current = line;
  for (const TypeSlot& type : types) {
    if (!rinex3 && column >= V2_LINE_END) {
      if (!next_observation_line(&current)) {
        if (damaged != nullptr && *damaged) return false;
        break;
      }
      column = 0;
    }
    const std::size_t at = column;
    column += VALUE_STEP;
    if (at >= current.size()) continue;  // a blank field, not observed
    const double value = ParseRinexNumber(current, at, VALUE_WIDTH);
    // Not observed; a value that is not finite is not an observation either.
    if (value == 0 || !std::isfinite(value)) continue;
    if (type.kind < 0) {
      not_kept(type, core::NotKeptReason::kNoPlace);
      continue;
    }

    // One value per kind and band: the preferred signal's. The one not taken
    // here, or the one this value replaces, is not kept.
    const std::int8_t old = remembered[type.kind][type.band];
    if (old != NO_ATTRIBUTE) {
      not_kept(type, core::NotKeptReason::kSecondSignal);
      if (type.rank < 0) continue;
      if (old >= 0 && type.rank >= old) continue;
    }
    const int slot = type.slot;
    if (slot < 0) {
      not_kept(type, core::NotKeptReason::kNoPlace);
      continue;
    }

    const char lliChar = at + VALUE_WIDTH < current.size() ? current[at + VALUE_WIDTH] : ' ';
    const std::uint8_t lli =
        lliChar >= '0' && lliChar <= '9' ? static_cast<std::uint8_t>((lliChar - '0') & 3) : 0;
    switch (KINDS[static_cast<std::size_t>(type.kind)]) {
      case 'C':
        entry->p[slot] = value;
        entry->code[slot] = type.code;
        break;
      case 'L':
        entry->l[slot] = value;
        entry->lli[slot] = lli;
        break;
      case 'D':
        if (std::fabs(value) > FLT_MAX) {
          not_kept(type, core::NotKeptReason::kUnusable);
          continue;
        }
        entry->d[slot] = static_cast<float>(value);
        break;
      default:
        entry->snr[slot] = ClampSnr(value);
        break;
    }
    remembered[type.kind][type.band] = type.rank;
  }
  return true;
}

}  // namespace

bool ReadObsSatellite(LineReader& reader, std::string_view line, core::Obs_Sat* entry,
                      const RinexFileState& state, bool* damaged, core::NotKeptTally* notKept) {
  // RINEX 2: a satellite without a number is one the caller could not name.
  const char letter = entry->sat != 0 ? core::SystemLetter(core::SatelliteSystem(entry->sat)) : '?';
  return ReadSatellite(reader, line, entry, state, BuildTypeTable(state), damaged, notKept, letter);
}

void ReadObsBody(core::CStation& station, core::FileRun& run, LineReader& reader,
                 const RinexFileState& state) {
  station.m_obsList.clear();
  station.m_epochsDecoded = 0;
  const bool rinex3 = IsRinex3(state);
  const TypeTable table = BuildTypeTable(state);
  station.m_obsList.Reserve(EstimatedRecordBytes(state, reader.RemainingFileBytes()));
  std::string_view line;
  while (reader.Next(&line)) {
    if (core::CancelRequested(run)) return;
    const EpochLine epoch = ReadObsEpochLine(reader, line, state);
    if (epoch.count < 1) continue;
    const bool special = !IsObservationFlag(epoch.flag);

    // Built in place in the list; committed only when it is a whole epoch.
    station.m_obsList.BeginRecord(epoch.epoch);
    bool cut = false;
    bool damaged = false;
    for (int j = 0; j < epoch.count; ++j) {
      if (!reader.Next(&line)) {
        cut = true;  // an epoch cut off by the end of the file is lost
        break;
      }
      // Fewer lines than announced: the next epoch starts here. Counts are
      // claims, and so are those of event records.
      if (StartsEpoch(line, rinex3)) {
        reader.Unread();
        break;
      }
      // Event records (header lines, comments) are passed over.
      if (special) continue;
      // A line that does not parse ends the epoch with the satellites read
      // before it; reading goes on at the next epoch line.
      if (!rinex3 && !IsRinex2ObservationLine(line)) {
        damaged = true;
        break;
      }
      core::Obs_Sat entry = {};
      char letter = ' ';
      if (!rinex3 && j < core::MAX_EPOCH_SATELLITES) {
        entry.sat = epoch.sats[static_cast<std::size_t>(j)];
        letter = epoch.letters[static_cast<std::size_t>(j)];
      }
      // Flag 6 lines hold cycle slips, not observations: nothing to count.
      core::NotKeptTally* notKept = epoch.flag == CYCLE_SLIP_FLAG ? nullptr : &station.m_notKept;
      const bool read =
          ReadSatellite(reader, line, &entry, state, table, &damaged, notKept, letter);
      if (damaged) break;
      if (!read) continue;
      // A 65th satellite has no entry; its line has been read over.
      if (!station.m_obsList.AddEntry(entry) && notKept != nullptr) {
        notKept->Add(core::NotKeptItem::kObservations, core::NotKeptReason::kCrowdedEpoch, ' ', "",
                     CountValues(entry));
      }
    }
    // Event epochs carry no observations; an epoch without a single known
    // satellite is no epoch for the later passes either. Flag 6 lines have the
    // layout of observations but hold the cycles each signal slipped: they
    // are read (so the lines are passed over whole) and dropped.
    if (cut || special || station.m_obsList.PendingEntries() == 0 ||
        epoch.flag == CYCLE_SLIP_FLAG) {
      continue;
    }
    station.m_obsList.CommitRecord();
    ++station.m_epochsDecoded;
    core::ReportProgress(station, core::PROGRESS_DECODING, station.m_epochsDecoded);
  }
}

}  // namespace morvex::rinex
