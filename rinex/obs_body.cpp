#include "rinex/obs_body.h"

#include <cmath>
#include <cstring>

#include "rinex/number_format.h"
#include "rinex/obs_types.h"
#include "rinex/observation_fields.h"

namespace morvex::rinex {

namespace {

using core::SYS_BEIDOU;
using core::SYS_GLONASS;
using core::SYS_GPS;
using core::SYS_QZSS;
using core::SYS_SBAS;

constexpr int VALUE_WIDTH = 14;
// An epoch line, then per satellite its identifier, its fields with a line
// end after every fifth (RINEX 2) and the line end after the last, plus a
// kilobyte for the RINEX 2 identifier lines.
static_assert(MAX_EPOCH_BYTES >=
              1024 +
                  core::MAX_EPOCH_SATELLITES *
                      (3 + core::MAX_OBS_TYPES * (OBSERVATION_FIELD_CHARS + 2) + 2) +
                  OBSERVATION_FIELDS_SPILL);
constexpr int VALUES_PER_RINEX2_LINE = 5;
constexpr int IDS_PER_RINEX2_LINE = 12;
constexpr int RINEX2_ID_INDENT = 32;

bool OneOf(int code, std::initializer_list<int> codes) {
  for (int c : codes) {
    if (c == code) return true;
  }
  return false;
}

// RINEX 2: the first row of the table that names the type (and the system)
// decides; the last row takes any code of the type's band.
bool Rinex2TypeMatches(double version, int code, std::string_view type, int system) {
  if (type.size() < 2) return false;
  const bool named_c1 = system == SYS_GPS || system == SYS_GLONASS || system == SYS_QZSS ||
                        system == SYS_SBAS || system == SYS_BEIDOU;
  if (type == "C1" && named_c1) return code == 1;
  if (type == "P1") return OneOf(code, {2, 3, 4, 6});
  if (type == "C2" && (system == SYS_GPS || system == SYS_QZSS)) return OneOf(code, {16, 17, 18});
  if (type == "C2" && system == SYS_GLONASS) return code == 14;
  if (type == "P2") return OneOf(code, {19, 20, 21, 23, 15});
  if (version >= 2.12) {
    if (type[1] == 'A') return code == 1;
    if (type[1] == 'B') return OneOf(code, {7, 8, 12});
    if (type[1] == 'C') return OneOf(code, {16, 17, 18});
    if (type[1] == 'D' && system == SYS_GLONASS) return code == 14;
  }
  return code >= 1 && code <= 46 &&
         core::ObsCodeTable[static_cast<std::size_t>(code)].text[0] == type[1];
}

bool TypeMatches(double version, int code, std::string_view type, int system) {
  if (code < 1) return false;
  if (IsRinex3(version)) {
    const std::string_view text = Rinex3CodeText(code, system, version);
    return !text.empty() && type.size() >= 3 && type.substr(1, 2) == text;
  }
  return Rinex2TypeMatches(version, code, type, system);
}

bool Enabled(std::span<const char, 64> row, int code) {
  return code >= 1 && code <= core::SIGNAL_ROW_LENGTH &&
         row[static_cast<std::size_t>(code - 1)] != '0';
}

char* PutLineEnd(char* out) {
  out[0] = '\r';
  out[1] = '\n';
  return out + 2;
}

// Where the values of one satellite entry come from, per observation type: an
// index into the entry's value table (FieldSources). The slots that carry each
// type depend only on the system and the entry's three codes, which satellites
// of one system mostly share, so the indices are worked out once per system
// and code triple instead of once per value.
struct EntryProgram {
  static constexpr std::uint32_t NO_KEY = ~std::uint32_t{0};
  std::uint32_t key = NO_KEY;  // the three codes, one per byte
  // Read in groups of eight by the run of fields.
  std::array<std::uint8_t, core::MAX_OBS_TYPES> source{};
  static_assert(core::MAX_OBS_TYPES % 8 == 0);
  bool everyTypeWrites = true;  // no NOTHING_AT: the fields are one run
};

// A type of no known kind writes no characters when a slot carries it; it
// cannot come from the type lists the converter builds, but a value of such a
// type has always been written so. Its source is a blank one, unused by the
// kinds.
constexpr std::uint8_t NOTHING_AT = SOURCE_PHASE + 3;

std::uint8_t FirstSource(char kind) {
  switch (kind) {
    case 'C':
    case 'P':
      return SOURCE_PSEUDORANGE;
    case 'L':
      return SOURCE_PHASE;
    case 'D':
      return SOURCE_DOPPLER;
    case 'S':
      return SOURCE_STRENGTH;
    default:
      return NOTHING_AT;
  }
}

std::uint32_t CodesKey(const core::ObsEntry& entry) {
  return std::uint32_t{entry.code[0]} | std::uint32_t{entry.code[1]} << 8 |
         std::uint32_t{entry.code[2]} << 16;
}

void BuildEntryProgram(const core::ObsEntry& entry, const ObservationLayout::System& system,
                       EntryProgram& program) {
  program.key = CodesKey(entry);
  program.everyTypeWrites = true;
  // The types each slot delivers; a type goes to the first slot that does.
  std::uint32_t by_slot[3];
  std::uint32_t taken = 0;
  for (std::size_t f = 0; f < 3; ++f) {
    const std::uint8_t code = entry.code[f];
    by_slot[f] = (code < 64 ? system.typesOfCode[code] : 0) & ~taken;
    taken |= by_slot[f];
  }
  for (int j = 0; j < system.count; ++j) {
    const std::uint8_t first = system.firstSource[static_cast<std::size_t>(j)];
    std::uint8_t source = SOURCE_BLANK;
    for (std::uint8_t f = 0; f < 3; ++f) {
      if ((by_slot[f] >> j & 1) != 0) source = first == NOTHING_AT ? NOTHING_AT : first + f;
    }
    program.source[static_cast<std::size_t>(j)] = source;
    if (source == NOTHING_AT) program.everyTypeWrites = false;
  }
}

// One field of 16 characters from the sources, or none for NOTHING_AT.
// Always stores 16 characters at `out` (the epoch buffer has room to spare).
char* PutSourceField(char* out, const FieldSources& sources, std::uint8_t source) {
  PutObservationFieldValue(out, sources.value[source]);
  std::memcpy(out + VALUE_WIDTH, &sources.after[source], 2);
  return out + (source == NOTHING_AT ? 0 : VALUE_WIDTH + 2);
}

char* PutEpochTime(char* out, const core::Obs_Epoch& epoch, bool rinex3) {
  if (rinex3) {
    *out++ = '>';
    *out++ = ' ';
    out = PutInt(out, epoch.year, 4, true);
  } else {
    *out++ = ' ';
    out = PutInt(out, epoch.year % 100, 2, true);
  }
  // RINEX 3 wants two digits with a leading zero (I2.2), RINEX 2 blanks (I3).
  const int fields[] = {epoch.month, epoch.day, epoch.hour, epoch.minute};
  for (int value : fields) {
    *out++ = ' ';
    out = PutInt(out, value, 2, rinex3);
  }
  return PutFixed(out, epoch.second, 11, 7);
}

}  // namespace

bool SatelliteIdText(int sat, bool rinex3, std::array<char, 4>& text) {
  const int number = core::SatelliteIdNumber(sat);
  if (number == 0) return false;
  text[0] = core::SystemLetter(core::SatelliteSystem(sat));
  text[1] = number >= 10 ? static_cast<char>('0' + number / 10) : (rinex3 ? '0' : ' ');
  text[2] = static_cast<char>('0' + number % 10);
  text[3] = '\0';
  return true;
}

int FindSignalSlot(double version, const std::uint8_t (&codes)[3], std::span<const char, 64> row,
                   std::string_view type, int system) {
  for (int f = 0; f < 3; ++f) {
    const int code = codes[f];
    if (code == 0 || !Enabled(row, code)) continue;
    if (TypeMatches(version, code, type, system)) return f;
  }
  return -1;
}

char* PutPhaseField(char* out, double value, int lli) {
  out = PutObservationFieldValue(out, value);
  out[0] = LossOfLockCharacter(lli);
  out[1] = ' ';
  return out + 2;
}

ObservationLayout BuildObservationLayout(const core::ConversionSettings& settings, double version) {
  ObservationLayout layout;
  layout.version = version;
  layout.rinex3 = IsRinex3(version);
  layout.wideFields = WideObservationFieldsAvailable();
  layout.outputSystems = settings.outputSystems;
  for (std::size_t k = 0; k < layout.systems.size(); ++k) {
    const std::size_t list = layout.rinex3 ? k : 0;
    const int system = core::SYSTEM_ORDER[k];
    ObservationLayout::System& target = layout.systems[k];
    target.count = settings.ObsTypeCounts[list];
    if (target.count < 0) target.count = 0;
    if (target.count > core::MAX_OBS_TYPES) target.count = core::MAX_OBS_TYPES;
    const std::span<const char, 64> row(settings.SignalEnableRows[k]);
    for (int j = 0; j < target.count; ++j) {
      const char* text = settings.ObsTypeLists[list][static_cast<std::size_t>(j)].data();
      const std::string_view type(text, strnlen(text, 4));
      target.firstSource[static_cast<std::size_t>(j)] = FirstSource(type.empty() ? 0 : type[0]);
      for (int code = 1; code < 64; ++code) {
        if (Enabled(row, code) && TypeMatches(version, code, type, system)) {
          target.typesOfCode[static_cast<std::size_t>(code)] |= std::uint32_t{1} << j;
        }
      }
    }
  }
  // Which satellite numbers are written, and as what: the same for every epoch.
  for (std::size_t sat = 0; sat < layout.satellites.size(); ++sat) {
    const int system = core::SatelliteSystem(static_cast<int>(sat));
    if ((system & layout.outputSystems) == 0) continue;
    std::array<char, 4> id{};
    if (!SatelliteIdText(static_cast<int>(sat), layout.rinex3, id)) continue;
    const int index = core::SystemIndex(system);
    if (layout.systems[static_cast<std::size_t>(index)].count == 0) continue;
    ObservationLayout::Satellite& target = layout.satellites[sat];
    target.system_index = static_cast<std::int8_t>(index);
    std::memcpy(target.id.data(), id.data(), 3);
  }
  return layout;
}

char* FormatObservationEpoch(char* out, const core::Obs_Data& record,
                             const ObservationLayout& layout) {
  const int n = record.n < 0 ? 0
                             : (record.n > core::MAX_EPOCH_SATELLITES ? core::MAX_EPOCH_SATELLITES
                                                                      : record.n);
  core::ObsEntry entries[core::MAX_EPOCH_SATELLITES];
  for (int i = 0; i < n; ++i) entries[i] = core::EntryOf(record.sat[i]);
  return FormatObservationEpoch(out, record.epoch, {entries, static_cast<std::size_t>(n)}, layout);
}

char* FormatObservationEpoch(char* out, const core::Obs_Epoch& epoch,
                             std::span<const core::ObsEntry> entries,
                             const ObservationLayout& layout) {
  struct Selected {
    const core::ObsEntry* entry;
    const ObservationLayout::Satellite* satellite;
  };
  Selected selected[core::MAX_EPOCH_SATELLITES];
  int m = 0;
  const std::size_t most = core::MAX_EPOCH_SATELLITES;
  const std::size_t n = entries.size() < most ? entries.size() : most;
  for (std::size_t i = 0; i < n; ++i) {
    const ObservationLayout::Satellite& satellite = layout.satellites[entries[i].sat];
    if (satellite.system_index < 0) continue;
    selected[m++] = {&entries[i], &satellite};
  }

  out = PutEpochTime(out, epoch, layout.rinex3);
  std::memcpy(out, "  0", 3);
  out = PutInt(out + 3, m, 3);

  EntryProgram programs[core::SYSTEM_ORDER.size()];
  const auto program_of = [&](const Selected& s) -> const EntryProgram& {
    const auto k = static_cast<std::size_t>(s.satellite->system_index);
    if (programs[k].key != CodesKey(*s.entry)) {
      BuildEntryProgram(*s.entry, layout.systems[k], programs[k]);
    }
    return programs[k];
  };

  if (layout.rinex3) {
    out = PutLineEnd(PutSpaces(out, 21));  // no receiver clock offset
    for (int i = 0; i < m; ++i) {
      const Selected& s = selected[i];
      std::memcpy(out, s.satellite->id.data(), 3);
      out += 3;
      const EntryProgram& program = program_of(s);
      const int count = layout.systems[static_cast<std::size_t>(s.satellite->system_index)].count;
      if (program.everyTypeWrites) {
        out = PutEntryFields(out, *s.entry, program.source.data(), count, layout.wideFields);
      } else {
        const FieldSources sources = SourcesOf(*s.entry);
        for (int j = 0; j < count; ++j) {
          out = PutSourceField(out, sources, program.source[static_cast<std::size_t>(j)]);
        }
      }
      out = PutLineEnd(out);
    }
    return out;
  }

  for (int i = 0; i < m; ++i) {
    if (i > 0 && i % IDS_PER_RINEX2_LINE == 0) out = PutSpaces(PutLineEnd(out), RINEX2_ID_INDENT);
    std::memcpy(out, selected[i].satellite->id.data(), 3);
    out += 3;
  }
  for (int i = 0; i < m; ++i) {
    const Selected& s = selected[i];
    // RINEX 2 shares one list, but each system keeps its own signal row.
    const EntryProgram& program = program_of(s);
    const int count = layout.systems[static_cast<std::size_t>(s.satellite->system_index)].count;
    if (program.everyTypeWrites) {
      // The run is cut into lines of five fields.
      char run[core::MAX_OBS_TYPES * OBSERVATION_FIELD_CHARS + OBSERVATION_FIELDS_SPILL];
      PutEntryFields(run, *s.entry, program.source.data(), count, layout.wideFields);
      for (int j = 0; j < count; j += VALUES_PER_RINEX2_LINE) {
        const int fields = count - j < VALUES_PER_RINEX2_LINE ? count - j : VALUES_PER_RINEX2_LINE;
        out = PutLineEnd(out);
        std::memcpy(out, run + j * OBSERVATION_FIELD_CHARS,
                    static_cast<std::size_t>(fields) * OBSERVATION_FIELD_CHARS);
        out += fields * OBSERVATION_FIELD_CHARS;
      }
    } else {
      const FieldSources sources = SourcesOf(*s.entry);
      for (int j = 0; j < count; ++j) {
        if (j % VALUES_PER_RINEX2_LINE == 0) out = PutLineEnd(out);
        out = PutSourceField(out, sources, program.source[static_cast<std::size_t>(j)]);
      }
    }
  }
  return PutLineEnd(out);
}

void WriteObservationEpoch(TextWriter& out, const core::Obs_Data& record,
                           const ObservationLayout& layout) {
  out.Advance(FormatObservationEpoch(out.Reserve(MAX_EPOCH_BYTES), record, layout));
}

}  // namespace morvex::rinex
