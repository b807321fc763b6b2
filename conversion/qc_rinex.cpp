#include "conversion/qc_rinex.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/file_run.h"
#include "core/station.h"
#include "rinex/reader/reader.h"
#include "rinex/reader/reader_obs.h"
#include "rinex/reader/text_source.h"

namespace morvex::conversion {

namespace {

using rinex::Field;
using rinex::LineReader;

// Bands of each system (SYSTEM_ORDER: G R E J S C) in the order their slots
// take: the signal every satellite sends first, so that the first slot
// gives MP1 and the completeness figure.
constexpr std::array<std::string_view, 6> BAND_ORDER = {"125",  "12346", "15786",
                                                        "1256", "15",    "276158"};
constexpr std::size_t VALUE_WIDTH = 14;
constexpr std::size_t VALUE_STEP = 16;
constexpr std::size_t V2_VALUES_PER_LINE = 5;
constexpr int CYCLE_SLIP_FLAG = 6;
// Rank of a type without a preference (RINEX 2 "P1", an unknown attribute):
// taken only when the band has nothing better.
constexpr int LAST_RANK = 100;

enum Kind : std::uint8_t { kNone, kCode, kPhase, kStrength };

struct TypeRead {
  Kind kind = kNone;
  std::int8_t slot = -1;
  int rank = LAST_RANK;
  std::uint8_t codeNumber = 0;
};

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// Whether a RINEX 2 continuation line is laid out as observations: every
// field of 14 columns blank or holding its decimal point where F14.3 puts it.
// An epoch line (its date in those columns) never passes.
bool IsRinex2ObservationLine(std::string_view line) {
  for (std::size_t column = 0; column < V2_VALUES_PER_LINE * VALUE_STEP; column += VALUE_STEP) {
    const std::string_view field = Field(line, column, VALUE_WIDTH);
    if (IsBlank(field)) continue;
    if (field.size() < 11 || field[10] != '.') return false;
  }
  return true;
}

// Whether a RINEX 2 line is an epoch line with a date, so that the epoch
// being read has ended.
bool IsRinex2EpochLine(std::string_view line) {
  const int count = rinex::ParseRinexInt(line, 29, 3);
  const int flag = rinex::ParseRinexInt(line, 28, 1);
  core::Obs_Epoch epoch = {};
  return count > 0 && flag >= 0 && flag <= CYCLE_SLIP_FLAG &&
         rinex::ParseRinexTime(line, 0, 26, &epoch);
}

}  // namespace

struct QcRinexObservations::State {
  // Compact and gzipped files are read through the same restoring source
  // as the first reading.
  explicit State(std::FILE* file)
      : rewound(std::fseek(file, 0, SEEK_SET) == 0),
        text(rinex::OpenRinexText(file)),
        reader(*text) {}
  bool rewound;
  std::unique_ptr<rinex::ByteSource> text;
  LineReader reader;
  rinex::RinexFileState file;
  std::array<std::array<char, QC_MAX_BANDS>, 6> bands{};
  std::array<std::vector<TypeRead>, 6> types;
  std::vector<int> best;  // rank of the value kept per kind and slot, per satellite line

  void BuildTypes() {
    for (std::size_t system = 0; system < types.size(); ++system) {
      // RINEX 2 has one list for every system.
      const std::vector<std::string>& list = file.types[file.version > 2 ? system : 0];
      std::string_view order = BAND_ORDER[system];
      std::size_t used = 0;
      auto band_of = [&](const std::string& type) {
        char digit = type.size() >= 2 ? type[1] : '\0';
        const char attribute = type.size() >= 3 ? type[2] : '\0';
        // RINEX 3.02 names BeiDou B1I band 1 (I and Q); later versions band 2.
        if (core::SYSTEM_ORDER[system] == core::SYS_BEIDOU && digit == '1' &&
            (attribute == 'I' || attribute == 'Q')) {
          digit = '2';
        }
        return digit;
      };
      // Slots in the system's band order, for bands with a code or a phase.
      for (const char digit : order) {
        const bool listed = std::any_of(list.begin(), list.end(), [&](const std::string& type) {
          return !type.empty() && (type[0] == 'C' || type[0] == 'L' || type[0] == 'P') &&
                 band_of(type) == digit;
        });
        if (listed && used < QC_MAX_BANDS) bands[system][used++] = digit;
      }
      for (const std::string& type : list) {
        TypeRead t;
        const char digit = band_of(type);
        const auto slot = std::find(bands[system].begin(), bands[system].begin() + used, digit);
        if (type.empty() || slot == bands[system].begin() + used) {
          types[system].push_back(t);
          continue;
        }
        t.slot = static_cast<std::int8_t>(slot - bands[system].begin());
        const char attribute = type.size() >= 3 ? type[2] : '\0';
        const std::size_t rank = rinex::CodePriority(type[1]).find(attribute);
        // A RINEX 2 type ("L1", "S2") names the band's one signal.
        t.rank = attribute == '\0'                ? 0
                 : rank == std::string_view::npos ? LAST_RANK - 1
                                                  : static_cast<int>(rank);
        switch (type[0]) {
          case 'C':
            t.kind = kCode;
            t.codeNumber = static_cast<std::uint8_t>(rinex::FindCodeNumber(type[1], attribute));
            break;
          case 'P':  // RINEX 2 "P1": after "C1" when both are there
            t.kind = kCode;
            t.rank = LAST_RANK;
            t.codeNumber = static_cast<std::uint8_t>(rinex::FindCodeNumber(type[1], 'P'));
            break;
          case 'L':
            t.kind = kPhase;
            break;
          case 'S':
            t.kind = kStrength;
            break;
          default:
            t.kind = kNone;
            break;
        }
        types[system].push_back(t);
      }
    }
  }

  // The values of one satellite line (RINEX 2: with its continuation lines)
  // into `o`; false when a continuation line is no observation line (it is
  // left for the next read).
  bool ReadValues(std::string_view line, std::size_t column, const std::vector<TypeRead>& list,
                  QcObservation* o) {
    best.assign(3 * QC_MAX_BANDS, LAST_RANK + 1);
    const bool rinex3 = file.version > 2;
    std::string_view current = line;
    std::size_t field = 0;
    for (const TypeRead& type : list) {
      if (!rinex3 && field == V2_VALUES_PER_LINE) {
        if (!reader.Next(&current)) return false;
        if (!IsRinex2ObservationLine(current)) {
          reader.Unread();
          return false;
        }
        column = 0;
        field = 0;
      }
      const std::size_t at = column;
      column += VALUE_STEP;
      ++field;
      if (type.kind == kNone || at >= current.size()) continue;
      const double value = rinex::ParseRinexNumber(current, at, VALUE_WIDTH);
      if (value == 0 || !std::isfinite(value)) continue;
      const auto slot = static_cast<std::size_t>(type.slot);
      int& kept = best[(type.kind - 1) * QC_MAX_BANDS + slot];
      if (type.rank >= kept) continue;
      kept = type.rank;
      switch (type.kind) {
        case kCode:
          o->code[slot] = value;
          o->codeNumber[slot] = type.codeNumber;
          break;
        case kPhase: {
          o->phase[slot] = value;
          const char lli = at + VALUE_WIDTH < current.size() ? current[at + VALUE_WIDTH] : ' ';
          o->lli[slot] = lli >= '0' && lli <= '9' ? static_cast<std::uint8_t>((lli - '0') & 3) : 0;
          break;
        }
        default:
          o->snr[slot] = value >= 255 ? 255 : value > 0 ? static_cast<std::uint8_t>(value) : 0;
          break;
      }
    }
    return true;
  }
};

QcRinexObservations::QcRinexObservations(std::FILE* file)
    : m_state(std::make_unique<State>(file)) {}

QcRinexObservations::~QcRinexObservations() = default;

const core::Status& QcRinexObservations::status() const { return m_state->text->status(); }

bool QcRinexObservations::ReadHeader() {
  if (!m_state->rewound) return false;
  core::CStaPos scratch;
  core::FileRun scratch_run;
  if (rinex::ReadRinexHeader(scratch, scratch_run, m_state->reader, m_state->file) != 'O') {
    return false;
  }
  m_state->BuildTypes();
  return true;
}

const std::array<std::array<char, QC_MAX_BANDS>, 6>& QcRinexObservations::bands() const {
  return m_state->bands;
}

bool QcRinexObservations::Next(core::GnssTime* time, std::vector<QcObservation>* observations) {
  State& s = *m_state;
  const bool rinex3 = s.file.version > 2;
  std::string_view line;
  while (s.reader.Next(&line)) {
    const rinex::EpochLine epoch = rinex::ReadObsEpochLine(s.reader, line, s.file);
    if (epoch.count < 1) continue;
    const bool observed = epoch.flag <= 2;
    observations->clear();
    for (int j = 0; j < epoch.count; ++j) {
      if (!s.reader.Next(&line)) break;
      // Fewer lines than announced: the next epoch starts here.
      if (rinex3 ? (!line.empty() && line[0] == '>') : IsRinex2EpochLine(line)) {
        s.reader.Unread();
        break;
      }
      // Event records and the cycles of a slip record are read over.
      if (!observed) continue;
      QcObservation o;
      std::size_t list = 0;
      std::size_t column = 0;
      if (rinex3) {
        const auto letter =
            std::find(core::SYSTEM_LETTERS.begin(), core::SYSTEM_LETTERS.end(), line[0]);
        if (letter == core::SYSTEM_LETTERS.end()) continue;
        list = static_cast<std::size_t>(letter - core::SYSTEM_LETTERS.begin());
        o.sat = static_cast<std::uint8_t>(rinex::ParseSatelliteId(Field(line, 0, 3)));
        column = 3;
      } else {
        if (!IsRinex2ObservationLine(line)) break;  // damage ends the epoch
        if (j < core::MAX_EPOCH_SATELLITES) o.sat = epoch.sats[static_cast<std::size_t>(j)];
        const int system = core::SatelliteSystem(o.sat);
        list = static_cast<std::size_t>(std::max(0, core::SystemIndex(system)));
      }
      const bool whole = s.ReadValues(line, column, s.types[list], &o);
      if (o.sat != 0 && observations->size() < core::MAX_EPOCH_SATELLITES) {
        observations->push_back(o);
      }
      if (!whole) break;
    }
    if (epoch.flag == CYCLE_SLIP_FLAG || observations->empty()) continue;
    time->time = epoch.epoch.time.time;
    time->sec = epoch.epoch.time.sec;
    return true;
  }
  return false;
}

}  // namespace morvex::conversion
