#include "rinex/obs_body.h"

#include <cmath>
#include <cstring>

#include "rinex/obs_types.h"

namespace morvex::rinex {

namespace {

using core::SYS_BEIDOU;
using core::SYS_GLONASS;
using core::SYS_GPS;
using core::SYS_QZSS;
using core::SYS_SBAS;

constexpr double BLANK_LIMIT = 1e9;  // values at or beyond it do not fit F14.3
constexpr int VALUE_WIDTH = 14;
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

char* PutValueField(char* out, double value) {
  if (value == 0.0 || !(value > -BLANK_LIMIT && value < BLANK_LIMIT)) {
    std::memset(out, ' ', VALUE_WIDTH + 2);
    return out + VALUE_WIDTH + 2;
  }
  out = PutObservationValue(out, value);
  out[0] = ' ';
  out[1] = ' ';
  return out + 2;
}

char* PutLineEnd(char* out) {
  out[0] = '\r';
  out[1] = '\n';
  return out + 2;
}

// One value of a satellite entry, or 16 blanks.
char* PutObservation(char* out, const core::Obs_Sat& entry, const ObservationLayout::Type& type) {
  const std::uint8_t codes[3] = {entry.code[0], entry.code[1], entry.code[2]};
  int slot = -1;
  for (int f = 0; f < 3; ++f) {
    if (codes[f] < 64 && ((type.codes >> codes[f]) & 1) != 0) {
      slot = f;
      break;
    }
  }
  if (slot < 0) {
    std::memset(out, ' ', VALUE_WIDTH + 2);
    return out + VALUE_WIDTH + 2;
  }
  switch (type.kind) {
    case 'C':
    case 'P':
      return PutValueField(out, entry.p[slot]);
    case 'D':
      return PutValueField(out, static_cast<double>(entry.d[slot]));
    case 'S':
      return PutValueField(out, static_cast<double>(entry.snr[slot]));
    case 'L':
      // Stored phases have the opposite sign of RINEX phases.
      return PutPhaseField(out, -entry.l[slot], entry.lli[slot]);
    default:
      return out;
  }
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
  const int system = core::SatelliteSystem(sat);
  const int index = core::SystemIndex(system);
  if (index < 0) return false;
  int number = core::SatellitePrn(sat);
  if (system == SYS_QZSS) number -= 192;
  if (system == SYS_SBAS) number -= 100;
  text[0] = core::SYSTEM_LETTERS[static_cast<std::size_t>(index)];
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
  if (value == 0.0 || !(value > -BLANK_LIMIT && value < BLANK_LIMIT)) {
    std::memset(out, ' ', VALUE_WIDTH);
    out += VALUE_WIDTH;
  } else {
    out = PutObservationValue(out, value);
  }
  // The indicator is one digit of three defined bits; higher bits would push
  // every later column.
  const int digit = lli > 0 ? (lli & 7) : 0;
  out[0] = digit > 0 ? static_cast<char>('0' + digit) : ' ';
  out[1] = ' ';
  return out + 2;
}

void WritePhaseField(TextWriter& out, double value, int lli) {
  out.Advance(PutPhaseField(out.Reserve(VALUE_WIDTH + 2), value, lli));
}

ObservationLayout BuildObservationLayout(const core::ConversionSettings& settings, double version) {
  ObservationLayout layout;
  layout.version = version;
  layout.rinex3 = IsRinex3(version);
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
      ObservationLayout::Type& t = target.types[static_cast<std::size_t>(j)];
      t.kind = type.empty() ? 0 : type[0];
      for (int code = 1; code < 64; ++code) {
        if (Enabled(row, code) && TypeMatches(version, code, type, system)) {
          t.codes |= std::uint64_t{1} << code;
        }
      }
    }
  }
  return layout;
}

char* FormatObservationEpoch(char* out, const core::Obs_Data& record,
                             const ObservationLayout& layout) {
  const int n = record.n < 0 ? 0
                             : (record.n > core::MAX_EPOCH_SATELLITES ? core::MAX_EPOCH_SATELLITES
                                                                      : record.n);
  return FormatObservationEpoch(out, record.epoch, {record.sat, static_cast<std::size_t>(n)},
                                layout);
}

char* FormatObservationEpoch(char* out, const core::Obs_Epoch& epoch,
                             std::span<const core::Obs_Sat> entries,
                             const ObservationLayout& layout) {
  struct Selected {
    int entry;
    int system_index;
    std::array<char, 4> id;
  };
  Selected selected[core::MAX_EPOCH_SATELLITES];
  int m = 0;
  const std::size_t most = core::MAX_EPOCH_SATELLITES;
  const int n = static_cast<int>(entries.size() < most ? entries.size() : most);
  for (int i = 0; i < n; ++i) {
    const int sat = entries[static_cast<std::size_t>(i)].sat;
    const int system = core::SatelliteSystem(sat);
    if ((system & layout.outputSystems) == 0) continue;
    Selected s{i, core::SystemIndex(system), {}};
    if (!SatelliteIdText(sat, layout.rinex3, s.id)) continue;
    if (layout.systems[static_cast<std::size_t>(s.system_index)].count == 0) continue;
    selected[m++] = s;
  }

  out = PutEpochTime(out, epoch, layout.rinex3);
  std::memcpy(out, "  0", 3);
  out = PutInt(out + 3, m, 3);

  if (layout.rinex3) {
    out = PutLineEnd(PutSpaces(out, 21));  // no receiver clock offset
    for (int i = 0; i < m; ++i) {
      const Selected& s = selected[i];
      const core::Obs_Sat& entry = entries[static_cast<std::size_t>(s.entry)];
      std::memcpy(out, s.id.data(), 3);
      out += 3;
      const ObservationLayout::System& system =
          layout.systems[static_cast<std::size_t>(s.system_index)];
      for (int j = 0; j < system.count; ++j) {
        out = PutObservation(out, entry, system.types[static_cast<std::size_t>(j)]);
      }
      out = PutLineEnd(out);
    }
    return out;
  }

  for (int i = 0; i < m; ++i) {
    if (i > 0 && i % IDS_PER_RINEX2_LINE == 0) out = PutSpaces(PutLineEnd(out), RINEX2_ID_INDENT);
    std::memcpy(out, selected[i].id.data(), 3);
    out += 3;
  }
  for (int i = 0; i < m; ++i) {
    const Selected& s = selected[i];
    const core::Obs_Sat& entry = entries[static_cast<std::size_t>(s.entry)];
    // RINEX 2 shares one list, but each system keeps its own signal row.
    const ObservationLayout::System& system =
        layout.systems[static_cast<std::size_t>(s.system_index)];
    for (int j = 0; j < system.count; ++j) {
      if (j % VALUES_PER_RINEX2_LINE == 0) out = PutLineEnd(out);
      out = PutObservation(out, entry, system.types[static_cast<std::size_t>(j)]);
    }
  }
  return PutLineEnd(out);
}

void WriteObservationEpoch(TextWriter& out, const core::Obs_Data& record,
                           const ObservationLayout& layout) {
  out.Advance(FormatObservationEpoch(out.Reserve(MAX_EPOCH_BYTES), record, layout));
}

}  // namespace morvex::rinex
