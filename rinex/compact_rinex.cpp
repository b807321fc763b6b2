#include "rinex/compact_rinex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace morvex::rinex {

namespace {

constexpr std::size_t OUT_BYTES = 256 * 1024;
constexpr std::size_t LABEL_COLUMN = 60;
// RINEX 3 epoch line: columns 1-41 before the receiver clock offset
// (RINEX 3.04 table A3; the same in 3.00 to 3.05).
constexpr std::size_t RINEX3_EPOCH_COLUMNS = 41;
// RINEX 2 epoch line: columns 1-32 before the satellite list, twelve
// identifiers to a line, the clock offset from column 69 (RINEX 2.11 table A2).
constexpr std::size_t RINEX2_EPOCH_COLUMNS = 32;
constexpr int RINEX2_IDS_PER_LINE = 12;
constexpr std::size_t RINEX2_CLOCK_COLUMN = 68;
constexpr int RINEX2_VALUES_PER_LINE = 5;
constexpr std::size_t FIELD_WIDTH = 16;  // F14.3, loss of lock, signal strength
constexpr std::size_t VALUE_WIDTH = 14;
constexpr std::string_view BLANK_VALUE = "              ";
static_assert(BLANK_VALUE.size() == VALUE_WIDTH);
constexpr int SATELLITE_SLOTS = 26 * 100;  // system letter A..Z, number 0..99
constexpr int MAX_TYPES = 999;             // the three digits of the type count
constexpr int EVENT_FLAG_FIRST = 2;
constexpr int EVENT_FLAG_LAST = 5;
// A value taken apart at its last five digits (thousandths), and the largest
// difference of the digits above them that an arc goes on with.
constexpr std::int64_t UPPER_SPLIT = 100000;
constexpr std::int64_t MAX_UPPER_DIFFERENCE = 100000;

bool Blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

std::string_view Columns(std::string_view line, std::size_t from, std::size_t count) {
  if (from >= line.size()) return {};
  return line.substr(from, count);
}

// A right-aligned integer field; -1 when it holds anything else (blank: 0).
int FieldInt(std::string_view field) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  if (field.empty()) return 0;
  int value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size() || value < 0) return -1;
  return value;
}

bool HasLabel(std::string_view line, std::string_view label) {
  return line.size() >= LABEL_COLUMN + label.size() &&
         line.substr(LABEL_COLUMN, label.size()) == label;
}

// The character difference of `now` to `old` at `out` (room for the longer
// of the two), trailing blanks left out; the end of what was written.
char* PutDifference(char* out, std::string_view old, std::string_view now) {
  char* const start = out;
  char* kept = out;  // just past the last character that is not a blank
  const std::size_t n = std::max(old.size(), now.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char o = i < old.size() ? old[i] : ' ';
    const char c = i < now.size() ? now[i] : ' ';
    *out++ = c == o ? ' ' : (c == ' ' ? '&' : c);
    if (out[-1] != ' ') kept = out;
  }
  return kept > start ? kept : start;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

constexpr std::size_t INT_CHARS = 20;  // an int64 with its sign

char* PutInt(char* out, std::int64_t value) {
  return std::to_chars(out, out + INT_CHARS, value).ptr;
}

// The 14 value columns of an F14.3 field (not blank) as thousandths: blanks,
// at most one "-", digits up to column 10, the point, three digits. False
// when they hold anything else. One character at a time.
bool ParseThousandthsByCharacter(const char* field, std::int64_t* value) {
  constexpr int POINT = static_cast<int>(VALUE_WIDTH) - 4;
  int i = 0;
  while (field[i] == ' ') ++i;
  const bool negative = field[i] == '-';
  if (negative) ++i;
  if (i >= POINT || field[POINT] != '.') return false;
  std::int64_t v = 0;
  for (; i < static_cast<int>(VALUE_WIDTH); ++i) {
    if (i == POINT) continue;
    const unsigned digit = static_cast<unsigned char>(field[i]) - unsigned{'0'};
    if (digit > 9) return false;
    v = v * 10 + digit;
  }
  *value = negative ? -v : v;
  return true;
}

constexpr std::uint64_t EveryByte(unsigned char c) { return 0x0101010101010101ull * c; }

// 0x80 in each byte of `x` that is zero, nothing elsewhere.
constexpr std::uint64_t ZeroBytes(std::uint64_t x) {
  constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((x & LOW7) + LOW7) | x | LOW7);
}

// Eight digit values (0 to 9), the first byte the most significant, as a
// number: pairs, then fours, then the eight, each by one multiplication.
constexpr std::uint64_t EightDigits(std::uint64_t d) {
  d = d * 10 + (d >> 8);
  return (((d & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
          (((d >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
         32;
}

// The same as ParseThousandthsByCharacter, with columns 3 to 10 taken as
// one word: where each byte is a blank, "-" or a digit comes from a few
// operations on the word, and the digits' value from three multiplications.
// A day of 1 Hz data has about forty million fields.
bool ParseThousandths(const char* field, std::int64_t* value) {
  if constexpr (std::endian::native != std::endian::little) {
    return ParseThousandthsByCharacter(field, value);
  } else {
    std::uint64_t x;
    std::memcpy(&x, field + 2, sizeof x);  // columns 3-10, column 3 in the low byte
    const std::uint64_t blank = ZeroBytes(x ^ EveryByte(' '));
    const std::uint64_t minus = ZeroBytes(x ^ EveryByte('-'));
    const std::uint64_t low = x & EveryByte(0x0F);
    const std::uint64_t digit =
        ZeroBytes((x & EveryByte(0xF0)) ^ EveryByte('0')) & ~((low + EveryByte(6)) << 3);
    // Every byte a blank, "-" or digit, and column 10 a digit.
    if ((blank | minus | digit) != EveryByte(0x80) || (digit >> 63) == 0) return false;
    // The digits run from the first one to column 10.
    const int first = std::countr_zero(digit) / 8;
    const std::uint64_t run = ~std::uint64_t{0} << (first * 8);
    if (digit != (run & EveryByte(0x80))) return false;
    std::uint64_t lead = 0;  // the digits of columns 1 and 2
    bool negative = false;
    if (first > 0) {
      // Before the digits: blanks, and "-" only right before them.
      if (field[0] != ' ' || field[1] != ' ') return false;
      const std::uint64_t sign = 0x80ull << ((first - 1) * 8);
      if ((minus & ~sign) != 0) return false;
      negative = minus != 0;
    } else {
      const unsigned c0 = static_cast<unsigned char>(field[0]);
      const unsigned c1 = static_cast<unsigned char>(field[1]);
      if (c1 - '0' <= 9) {
        if (c0 - '0' <= 9) {
          lead = (c0 - '0') * 10 + (c1 - '0');
        } else if (c0 == '-' || c0 == ' ') {
          negative = c0 == '-';
          lead = c1 - '0';
        } else {
          return false;
        }
      } else if ((c1 != '-' && c1 != ' ') || c0 != ' ') {
        return false;
      } else {
        negative = c1 == '-';
      }
    }
    const unsigned f0 = static_cast<unsigned char>(field[11]) - unsigned{'0'};
    const unsigned f1 = static_cast<unsigned char>(field[12]) - unsigned{'0'};
    const unsigned f2 = static_cast<unsigned char>(field[13]) - unsigned{'0'};
    if (field[10] != '.' || f0 > 9 || f1 > 9 || f2 > 9) return false;
    const std::uint64_t whole = lead * 100000000ull + EightDigits(low & run);
    const auto v = static_cast<std::int64_t>(whole * 1000 + f0 * 100 + f1 * 10 + f2);
    *value = negative ? -v : v;
    return true;
  }
}

}  // namespace

namespace {

// The values of an arc as its last value and its last first and second
// differences: what the differences up to the third order need.
struct Series {
  std::int64_t value = 0;
  std::int64_t first = 0;
  std::int64_t second = 0;

  // The difference of `order` (1 to 3) that `next` makes; *after is the
  // series with `next` added. Differences an order needs come from the values
  // before; the others are filled in and never read.
  std::int64_t Next(std::int64_t next, int order, Series* after) const {
    after->value = next;
    after->first = next - value;
    after->second = after->first - first;
    if (order == 1) return after->first;
    if (order == 2) return after->second;
    return after->second - second;
  }
};

}  // namespace

// One observation type of one satellite. Each value is also followed split at
// its last five digits: RNX2CRX, the reference encoder, starts a new arc when
// the difference of the digits above them passes 100000 (a jump of about 1e7
// after a cycle slip), and the same choice gives the same file.
struct CompactRinexEncoder::Arc {
  int count = 0;  // values in the arc so far, counted up to the order + 1
  Series whole;
  Series upper;  // the values' digits above the last five (truncated)
};

struct CompactRinexEncoder::Satellite {
  std::uint64_t lastEpoch = 0;  // serial of the last epoch that had it; 0 never
  std::vector<Arc> arcs;
  std::string flags;
};

std::string CompactRinexDate(std::string_view run_date) {
  static constexpr std::array<const char*, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  auto digits = [&run_date](std::size_t from, std::size_t count, int* value) {
    if (from + count > run_date.size()) return false;
    int v = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (run_date[i] < '0' || run_date[i] > '9') return false;
      v = v * 10 + (run_date[i] - '0');
    }
    *value = v;
    return true;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  if (!digits(0, 4, &year) || !digits(4, 2, &month) || !digits(6, 2, &day) ||
      run_date.size() < 13 || run_date[8] != ' ' || !digits(9, 2, &hour) ||
      !digits(11, 2, &minute) || month < 1 || month > 12) {
    return std::string(run_date.substr(0, 20));
  }
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%s-%02d %02d:%02d", day % 100, MONTHS[month - 1],
                year % 100, hour % 100, minute % 100);
  return text;
}

CompactRinexEncoder::CompactRinexEncoder(ByteSink& next, std::string what, std::string program,
                                         std::string date)
    : m_next(next),
      m_what(std::move(what)),
      m_program(std::move(program)),
      m_date(std::move(date)) {
  m_out.Reserve(OUT_BYTES + 64 * 1024);
}

CompactRinexEncoder::~CompactRinexEncoder() = default;

const core::Status& CompactRinexEncoder::status() const {
  return m_status.ok() ? m_next.status() : m_status;
}

void CompactRinexEncoder::Fail(const std::string& reason) {
  if (m_status.ok()) {
    m_status = core::Status::Error("Cannot write " + m_what + " as Compact RINEX: " + reason +
                                   " (line " + std::to_string(m_lineNumber) + ")");
  }
  m_part = Part::kBroken;
}

char* CompactRinexEncoder::Text::Reserve(std::size_t bytes) {
  if (m_capacity - m_size < bytes) {
    const std::size_t capacity = std::max(2 * m_capacity, m_size + bytes);
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (m_size > 0) std::memcpy(data.get(), m_data.get(), m_size);
    m_data = std::move(data);
    m_capacity = capacity;
  }
  return m_data.get() + m_size;
}

void CompactRinexEncoder::Text::Append(std::string_view text) {
  char* out = Reserve(text.size());
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  Commit(out + text.size());
}

void CompactRinexEncoder::Put(std::string_view text) { m_out.Append(text); }

void CompactRinexEncoder::EndLine() {
  m_out.Append("\r\n");
  if (m_out.size() >= OUT_BYTES) {
    m_next.Write(m_out.View());
    m_out.Clear();
  }
}

void CompactRinexEncoder::Write(std::string_view bytes) {
  if (!ok() || m_finished) return;
  while (!bytes.empty() && m_part != Part::kBroken) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      m_partial.append(bytes);
      return;
    }
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    if (!m_partial.empty()) {
      m_partial.append(line);
      line = m_partial;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++m_lineNumber;
    Line(line);
    m_partial.clear();
  }
}

void CompactRinexEncoder::Finish() {
  if (!ok() || m_finished) return;
  m_finished = true;
  if (!m_partial.empty()) {
    std::string last;
    last.swap(m_partial);
    if (last.back() == '\r') last.pop_back();
    ++m_lineNumber;
    Line(last);
  }
  if (m_part == Part::kVersion || m_part == Part::kHeader) {
    Fail("the observation header is incomplete");
  } else if (m_part != Part::kEpoch && m_part != Part::kBroken) {
    Fail("the file ends within an epoch");
  }
  if (!ok()) return;
  if (m_out.size() > 0) m_next.Write(m_out.View());
  m_out.Clear();
  if (ok()) m_next.Finish();
}

void CompactRinexEncoder::Line(std::string_view line) {
  switch (m_part) {
    case Part::kVersion: {
      // Only an observation file has a compact form.
      if (line.size() <= 20 || line[20] != 'O' || !HasLabel(line, "RINEX VERSION / TYPE")) {
        Fail("the file is no RINEX observation file");
        return;
      }
      const double version = std::atof(std::string(line.substr(0, 9)).c_str());
      m_rinex3 = version >= 3.0;
      // Compact RINEX 1.0 for RINEX 2, 3.0 for RINEX 3 (Hatanaka 2008).
      std::string first = m_rinex3 ? "3.0" : "1.0";
      first.resize(20, ' ');
      first += "COMPACT RINEX FORMAT";
      first.resize(60, ' ');
      Put(first);
      Put("CRINEX VERS   / TYPE");
      EndLine();
      std::string second = m_program.substr(0, 40);
      second.resize(40, ' ');
      second += m_date.substr(0, 20);
      second.resize(60, ' ');
      Put(second);
      Put("CRINEX PROG / DATE");
      EndLine();
      m_part = Part::kHeader;
      HeaderLine(line);
      return;
    }
    case Part::kHeader:
      HeaderLine(line);
      return;
    case Part::kEpoch:
      EpochLine(line);
      return;
    case Part::kEpochIds: {
      const int have = static_cast<int>(m_ids.size() / 3);
      const int take = std::min(RINEX2_IDS_PER_LINE, m_count - have);
      std::string_view ids =
          Columns(line, RINEX2_EPOCH_COLUMNS, static_cast<std::size_t>(3 * take));
      m_ids.append(ids);
      m_ids.resize(static_cast<std::size_t>(3 * (have + take)), ' ');
      if (--m_pending > 0) return;
      m_pending = m_count * m_linesPerSatellite;
      m_part = Part::kSatellites;
      if (m_pending == 0) WriteEpoch();
      return;
    }
    case Part::kSatellites: {
      if (m_rinex3) {
        // The identifier, then the fields; the list of the epoch line grows.
        std::string_view id = Columns(line, 0, 3);
        const std::size_t at = m_ids.size();
        m_ids.append(id);
        m_ids.resize(at + 3, ' ');
        const char letter = line.empty() ? ' ' : line[0];
        const int types = letter >= 'A' && letter <= 'Z' ? m_rinex3Types[letter - 'A'] : 0;
        SatelliteRecord(std::string_view(m_ids).substr(at, 3),
                        Columns(line, 3, std::string_view::npos), types);
      } else {
        // A satellite's lines, each of five fields, joined into one row.
        const std::size_t lines = m_row.size() / (RINEX2_VALUES_PER_LINE * FIELD_WIDTH);
        m_row.append(line);
        m_row.resize((lines + 1) * RINEX2_VALUES_PER_LINE * FIELD_WIDTH, ' ');
        if (static_cast<int>(lines + 1) == m_linesPerSatellite) {
          SatelliteRecord(std::string_view(m_ids).substr(3 * m_satellitesRead++, 3), m_row,
                          m_rinex2Types);
          m_row.clear();
        }
      }
      if (m_part == Part::kSatellites && --m_pending == 0) WriteEpoch();
      return;
    }
    case Part::kSpecial:
      Put(line);
      EndLine();
      if (--m_pending == 0) m_part = Part::kEpoch;
      return;
    case Part::kBroken:
      return;
  }
}

void CompactRinexEncoder::HeaderLine(std::string_view line) {
  Put(line);
  EndLine();
  if (!m_rinex3 && HasLabel(line, "# / TYPES OF OBSERV")) {
    // Continuation lines leave the count blank.
    const std::string_view count = Columns(line, 0, 6);
    if (!Blank(count)) m_rinex2Types = FieldInt(count);
    if (m_rinex2Types < 0 || m_rinex2Types > MAX_TYPES) Fail("the count of types is no number");
  } else if (m_rinex3 && HasLabel(line, "SYS / # / OBS TYPES")) {
    if (line[0] != ' ') {
      if (line[0] < 'A' || line[0] > 'Z') {
        Fail("unknown system letter");
        return;
      }
      const int count = FieldInt(Columns(line, 3, 3));
      if (count < 0) {
        Fail("the count of types is no number");
        return;
      }
      m_rinex3Types[line[0] - 'A'] = count;
    }
  } else if (HasLabel(line, "END OF HEADER")) {
    m_part = Part::kEpoch;
  }
}

void CompactRinexEncoder::EpochLine(std::string_view line) {
  const std::size_t flag_column = m_rinex3 ? 31 : 28;
  const std::string_view flag_text = Columns(line, flag_column, 1);
  const int count = FieldInt(Columns(line, flag_column + 1, 3));
  if (line.empty() || line.front() != (m_rinex3 ? '>' : ' ') || flag_text.empty() ||
      flag_text[0] < '0' || flag_text[0] > '9' || count < 0) {
    Fail("an epoch line was expected");
    return;
  }
  const int flag = flag_text[0] - '0';
  m_count = count;
  if (flag >= EVENT_FLAG_FIRST && flag <= EVENT_FLAG_LAST) {
    // Written whole, like the first epoch; so is the next epoch after it.
    if (m_rinex3) {
      Put(Trimmed(line));
    } else {
      Put("&");
      Put(Trimmed(line.substr(1)));
    }
    EndLine();
    m_wholeEpoch = true;
    m_pending = count;
    m_part = count > 0 ? Part::kSpecial : Part::kEpoch;
    return;
  }
  if (flag > 1) {
    Fail("epoch flag " + std::to_string(flag) + " is not written compactly");
    return;
  }
  m_epoch.assign(line);
  m_ids.clear();
  m_row.clear();
  m_satellitesRead = 0;
  m_data.Clear();
  // The satellites' lines are encoded as they come: an epoch after a whole
  // epoch line continues no arc (two steps of the serial), the others those
  // of the satellites of the epoch before.
  if (m_wholeEpoch) ++m_epochSerial;
  ++m_epochSerial;
  if (m_rinex3) {
    if (!Blank(Columns(line, RINEX3_EPOCH_COLUMNS, std::string_view::npos))) {
      Fail("receiver clock offsets are not written compactly");
      return;
    }
    m_pending = count;
    m_part = Part::kSatellites;
    if (count == 0) WriteEpoch();
    return;
  }
  if (m_rinex2Types <= 0 && count > 0) {
    Fail("satellites without observation types");
    return;
  }
  m_linesPerSatellite = (m_rinex2Types + RINEX2_VALUES_PER_LINE - 1) / RINEX2_VALUES_PER_LINE;
  const int on_line = std::min(RINEX2_IDS_PER_LINE, count);
  m_ids.assign(Columns(line, RINEX2_EPOCH_COLUMNS, static_cast<std::size_t>(3 * on_line)));
  m_ids.resize(static_cast<std::size_t>(3 * on_line), ' ');
  // Nothing may follow the identifiers: the clock offset has no compact form here.
  if (!Blank(Columns(line, RINEX2_EPOCH_COLUMNS + static_cast<std::size_t>(3 * on_line),
                     std::string_view::npos))) {
    Fail("receiver clock offsets are not written compactly");
    return;
  }
  m_pending = (count + RINEX2_IDS_PER_LINE - 1) / RINEX2_IDS_PER_LINE - 1;
  if (m_pending > 0) {
    m_part = Part::kEpochIds;
    return;
  }
  m_pending = count * m_linesPerSatellite;
  m_part = Part::kSatellites;
  if (m_pending == 0) WriteEpoch();
}

CompactRinexEncoder::Satellite* CompactRinexEncoder::Find(std::string_view id) {
  char letter = id.size() > 0 ? id[0] : ' ';
  if (letter == ' ' && !m_rinex3) letter = 'G';  // RINEX 2: a blank system is GPS
  const char tens = id.size() > 1 ? id[1] : ' ';
  const char units = id.size() > 2 ? id[2] : ' ';
  if (letter < 'A' || letter > 'Z' || (tens != ' ' && (tens < '0' || tens > '9')) || units < '0' ||
      units > '9') {
    return nullptr;
  }
  const int number = (tens == ' ' ? 0 : tens - '0') * 10 + (units - '0');
  if (m_satellites.empty()) m_satellites.resize(SATELLITE_SLOTS);
  return &m_satellites[static_cast<std::size_t>((letter - 'A') * 100 + number)];
}

void CompactRinexEncoder::SatelliteRecord(std::string_view id, std::string_view fields, int types) {
  Satellite* sat = Find(id);
  if (sat == nullptr || types <= 0) {
    Fail("satellite \"" + std::string(id) + "\" has no observation types");
    return;
  }
  WriteDataLine(*sat, id, fields, types);
}

void CompactRinexEncoder::WriteEpoch() {
  std::string text;
  if (m_rinex3) {
    text.assign(Columns(m_epoch, 0, RINEX3_EPOCH_COLUMNS));
    text.resize(RINEX3_EPOCH_COLUMNS, ' ');
  } else {
    text.assign(Columns(m_epoch, 0, RINEX2_EPOCH_COLUMNS));
    text.resize(RINEX2_EPOCH_COLUMNS, ' ');
  }
  text += m_ids;
  if (m_wholeEpoch) {
    if (m_rinex3) {
      Put(Trimmed(text));
    } else {
      Put("&");
      Put(Trimmed(std::string_view(text).substr(1)));
    }
  } else {
    char* out = m_out.Reserve(std::max(text.size(), m_previousEpoch.size()));
    m_out.Commit(PutDifference(out, m_previousEpoch, text));
  }
  EndLine();
  EndLine();  // the clock line: no receiver clock offset
  m_previousEpoch.swap(text);
  m_wholeEpoch = false;
  m_out.Append(m_data.View());
  m_data.Clear();
  m_part = Part::kEpoch;
}

void CompactRinexEncoder::WriteDataLine(Satellite& sat, std::string_view id,
                                        std::string_view fields, int types) {
  const std::size_t n = static_cast<std::size_t>(types);
  const bool restart = sat.lastEpoch + 1 != m_epochSerial || sat.arcs.size() != n;
  if (restart) {
    // Not in the previous epoch (or after a whole epoch line): every arc
    // starts afresh, and so do the flags.
    sat.arcs.assign(n, Arc{});
    sat.flags.assign(2 * n, ' ');
  }
  sat.lastEpoch = m_epochSerial;
  // A line cut after its last value reads as blanks to its last type.
  if (fields.size() < n * FIELD_WIDTH) {
    m_padded.assign(fields);
    m_padded.resize(n * FIELD_WIDTH, ' ');
    fields = m_padded;
  }
  // Per type a blank, "3&" and a value; the flags; the line end.
  char* const line_start = m_data.Reserve(n * (INT_CHARS + 3) + 2 * n + 3);
  char* out = line_start;
  m_flags.resize(2 * n);
  m_blankFields.clear();
  for (std::size_t j = 0; j < n; ++j) {
    if (j > 0) *out++ = ' ';
    const char* field = fields.data() + j * FIELD_WIDTH;
    m_flags[2 * j] = field[VALUE_WIDTH];
    m_flags[2 * j + 1] = field[VALUE_WIDTH + 1];
    Arc& arc = sat.arcs[j];
    if (std::memcmp(field, BLANK_VALUE.data(), VALUE_WIDTH) == 0) {
      arc.count = 0;  // a blank ends the arc
      if (!m_rinex3) {
        // Compact RINEX 1.0 gives a blank field no flags: its reader clears
        // them, and a flag there would be lost (RNX2CRX refuses it too).
        if (m_flags[2 * j] != ' ' || m_flags[2 * j + 1] != ' ') {
          Fail("satellite \"" + std::string(id) +
               "\" has a flag without its value, which Compact RINEX 1.0 cannot hold");
          return;
        }
        m_blankFields.push_back(j);
      }
      continue;
    }
    std::int64_t value = 0;
    if (!ParseThousandths(field, &value)) {
      // Built by appends: GCC 12 at -O3 takes `"\"" + std::string(...)` for an
      // overlapping copy (-Wrestrict) and fails builds with -Werror.
      std::string message = "\"";
      message.append(field, VALUE_WIDTH);
      message += "\" is no F14.3 value";
      Fail(message);
      return;
    }
    if (arc.count > 0) {
      // Differences of order 1, 2, 3 as the arc grows (Hatanaka 2008).
      const int order = std::min(arc.count, COMPACT_DIFFERENCE_ORDER);
      Series whole;
      Series upper;
      const std::int64_t difference = arc.whole.Next(value, order, &whole);
      const std::int64_t upper_difference = arc.upper.Next(value / UPPER_SPLIT, order, &upper);
      if (upper_difference <= MAX_UPPER_DIFFERENCE && upper_difference >= -MAX_UPPER_DIFFERENCE) {
        out = PutInt(out, difference);
        arc.whole = whole;
        arc.upper = upper;
        if (arc.count <= COMPACT_DIFFERENCE_ORDER) ++arc.count;
        continue;
      }
    }
    *out++ = static_cast<char>('0' + COMPACT_DIFFERENCE_ORDER);
    *out++ = '&';
    out = PutInt(out, value);
    arc.count = 1;
    arc.whole = Series{value, 0, 0};
    arc.upper = Series{value / UPPER_SPLIT, 0, 0};
  }
  char* const flags_start = out;
  *out++ = ' ';
  if (restart && m_rinex3) {
    // Compact RINEX 3.0 gives a starting satellite every flag, a blank as "&"
    // (its reader has no earlier flags to keep); 1.0 starts from blanks.
    for (const char c : m_flags) *out++ = c == ' ' ? '&' : c;
  } else if (m_blankFields.empty()) {
    if (m_flags != sat.flags) out = PutDifference(out, sat.flags, m_flags);
  } else {
    // Compact RINEX 1.0: the flags of a blank field count as unchanged; both
    // sides then hold blanks for them.
    m_written.assign(m_flags);
    for (const std::size_t j : m_blankFields) {
      m_written[2 * j] = sat.flags[2 * j];
      m_written[2 * j + 1] = sat.flags[2 * j + 1];
    }
    out = PutDifference(out, sat.flags, m_written);
  }
  if (out == flags_start + 1) {
    // No flag changed: the line ends with its last value.
    out = flags_start;
    while (out > line_start && out[-1] == ' ') --out;
  }
  sat.flags.swap(m_flags);
  *out++ = '\r';
  *out++ = '\n';
  m_data.Commit(out);
}

}  // namespace morvex::rinex
