/*
 * Restores Compact RINEX text to RINEX observation text as a ByteSource. Read takes restored bytes
 * from m_out and refills it through Produce, one piece at a time. Produce moves through kVersion,
 * kProgram, kHeader and kBody. Header lines go through HeaderLine and TypesLine, which record the
 * observation type counts the body needs. Each body line goes to Epoch, which restores the epoch
 * line, then calls ClockLine and SatelliteData once per listed satellite, or hands events to
 * Event. Satellite arcs and flags, the clock arc and the last epoch line carry over between
 * epochs, and Error ends the text with the line number.
 */
#include "rinex/reader/compact_source.h"

#include <algorithm>
#include <cstring>

namespace morvex::rinex {

namespace {

// Bytes asked of the compact source per read, and the buffer's size; it is far above
// MAX_COMPACT_LINE, so a buffer holding one partial line always has room to read more.
constexpr std::size_t INPUT_CHUNK = 256 * 1024;
// RINEX header labels start at this 0-based column; HasLabel searches only from here on.
constexpr std::size_t LABEL_COLUMN = 60;
// Highest order an arc may declare ("9&..."); an arc or the clock keeps order+1 terms.
constexpr int MAX_ORDER = 9;
constexpr int MAX_SATELLITES = 999;
// Columns of the epoch line: RINEX 2 " yy mm dd hh mm ss.sssssss  f nnn" and
// its satellites from column 32; RINEX 3 "> yyyy ... f nnn", satellites (in
// the compact form only) from column 41.
constexpr std::size_t FLAG_COLUMN_2 = 28;
constexpr std::size_t FLAG_COLUMN_3 = 31;
constexpr std::size_t SATELLITES_COLUMN_2 = 32;
constexpr std::size_t SATELLITES_COLUMN_3 = 41;
constexpr std::size_t CLOCK_COLUMN_2 = 68;
constexpr std::size_t CLOCK_COLUMN_3 = 41;
constexpr std::size_t SATELLITES_PER_LINE_2 = 12;
constexpr std::size_t VALUES_PER_LINE_2 = 5;
// A restored value fills 14 columns (F14.3) and is followed by its two flag characters, 16 columns
// per observation type.
constexpr std::size_t VALUE_WIDTH = 14;
// Identifiers told apart as CRX2RNX tells them apart, by their text: the
// system (a blank in RINEX 2, or a letter), a blank or digit, a digit.
constexpr std::size_t SATELLITE_KEYS = 27 * 11 * 10;
// At most 18 digits: every such number and the sums checked below fit in 64 bits.
constexpr std::size_t MAX_DIGITS = 18;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// True when `label` appears anywhere from column 60 on; a line of 60 or fewer characters has no
// label.
bool HasLabel(std::string_view line, std::string_view label) {
  return line.size() > LABEL_COLUMN && line.find(label, LABEL_COLUMN) != std::string_view::npos;
}

// A number of digits and blanks ("  12"); -1 when the text holds anything else
// or no digit.
int SmallNumber(std::string_view text) {
  // -1 means no digit yet: "  12" gives 12, while "12 " gives -1 because a blank after a digit
  // ends the number, and "" or "   " give -1.
  int value = -1;
  for (const char c : text) {
    if (c == ' ') {
      if (value >= 0) return -1;  // "1 2"
      continue;
    }
    // The cap checked before each new digit keeps the value below 1,000,000, so the int never
    // overflows.
    if (c < '0' || c > '9' || value > 99999) return -1;
    value = (value < 0 ? 0 : value * 10) + (c - '0');
  }
  return value;
}

// An integer of up to MAX_DIGITS digits with an optional "-".
bool ParseInteger(std::string_view text, std::int64_t* value) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  // A lone "-" or an empty text is false; 18 digits stay below 2^63, so v * 10 + digit cannot
  // overflow, and the sign is applied last ("-172" gives -172).
  if (text.empty() || text.size() > MAX_DIGITS) return false;
  std::int64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = negative ? -v : v;
  return true;
}

// `value` in units of 10^-decimals, right-aligned in `width` columns the way
// CRX2RNX writes it: no zero before the point (".828", "-.172"). False when
// it needs more columns.
bool FormatFixed(std::int64_t value, int decimals, std::size_t width, char* out) {
  // Room for the 20 digits of a 64-bit magnitude, the point and the sign.
  char digits[24];
  std::size_t n = 0;
  const bool negative = value < 0;
  // The magnitude as unsigned, so that the most negative value is no overflow.
  std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                     : static_cast<std::uint64_t>(value);
  // Digits are built from the right: exactly `decimals` fraction digits, the point, then integer
  // digits only while some remain. With 3 decimals, 828 gives ".828", 12345 gives "12.345" and 0
  // gives ".000".
  for (int i = 0; i < decimals; ++i) {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  digits[n++] = '.';
  while (magnitude > 0) {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  if (negative) digits[n++] = '-';
  // The characters are reversed into the right end of the field with blanks before them; `out`
  // must hold `width` characters.
  if (n > width) return false;
  std::memset(out, ' ', width - n);
  for (std::size_t i = 0; i < n; ++i) out[width - 1 - i] = digits[i];
  return true;
}

// The character difference of the compact form applied to `text`: a blank
// keeps the character, "&" makes it a blank, any other character replaces
// it; the text grows to the difference's length.
void ApplyDifference(std::string& text, std::string_view difference) {
  // Characters past the difference's end stay as they are; for example, "abc" with the difference
  // " X&d" becomes "aX d".
  if (text.size() < difference.size()) text.resize(difference.size(), ' ');
  for (std::size_t i = 0; i < difference.size(); ++i) {
    const char c = difference[i];
    if (c == ' ') continue;
    text[i] = c == '&' ? ' ' : c;
  }
}

// Maps a three-character identifier to a slot below SATELLITE_KEYS. The system is 0 for a blank or
// 1..26 for A..Z, the tens digit is 0 for a blank or 1..10 for a digit, and the last digit
// follows; anything else gives -1. "G05" gives (7*11+1)*10+5 = 785, "G 5" gives 775 and " 12"
// gives 22. `id` must hold three characters.
int SatelliteKey(std::string_view id) {
  int system = 0;
  if (id[0] >= 'A' && id[0] <= 'Z') {
    system = id[0] - 'A' + 1;
  } else if (id[0] != ' ') {
    return -1;
  }
  int tens = 0;
  if (id[1] >= '0' && id[1] <= '9') {
    tens = id[1] - '0' + 1;
  } else if (id[1] != ' ') {
    return -1;
  }
  if (id[2] < '0' || id[2] > '9') return -1;
  return (system * 11 + tens) * 10 + (id[2] - '0');
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// value + addend, false when it overflows.
bool AddChecked(std::int64_t value, std::int64_t addend, std::int64_t* sum) {
  return !__builtin_add_overflow(value, addend, sum);
}

}  // namespace

// One difference arc: differences[0] is the restored value and differences[1..order] are its
// differences of rising order, all updated by RestoreValue.
struct CompactRinexSource::Arc {
  std::int64_t differences[MAX_ORDER + 1];
  int order = 0;  // 0: no arc (the last value was blank, or none yet)
  int count = 0;  // differences received since the arc began, up to order
};

// What a satellite carries from one data epoch to the next: one arc per observation type, and the
// flags text (two characters per type) that the next flag difference is applied to.
struct CompactRinexSource::Satellite {
  std::uint64_t lastSeen = 0;  // serial of the last epoch that listed it
  std::string flags;
  std::vector<Arc> arcs;
};

// One empty slot per possible identifier key, so a Satellite is made only when SatelliteData first
// meets its key; every system starts with -1 types, meaning none declared.
CompactRinexSource::CompactRinexSource(std::unique_ptr<ByteSource> compact)
    : m_compact(std::move(compact)), m_buffer(new char[INPUT_CHUNK]), m_satellites(SATELLITE_KEYS) {
  m_types3.fill(-1);
}

CompactRinexSource::~CompactRinexSource() = default;

std::size_t CompactRinexSource::RemainingFileBytes() const {
  // Restored text is two to four times the compact text; a hint only.
  constexpr std::size_t TYPICAL_RATIO = 3;
  return m_compact->RemainingFileBytes() * TYPICAL_RATIO;
}

// Setting m_ended stops NextLine and Read, so the first error is the last thing reported; the line
// number is that of the last line NextLine counted.
void CompactRinexSource::Error(const std::string& reason) {
  Fail("Compact RINEX line " + std::to_string(m_lineNumber) + ": " + reason);
  m_ended = true;
}

// Yields the next line without its "\n" and a trailing "\r". The view points into m_buffer and
// holds only until the next call, which may move or overwrite the buffer, so callers copy what
// they keep. `scanned` skips bytes already searched after a refill.
bool CompactRinexSource::NextLine(std::string_view* line) {
  if (m_ended) return false;
  std::size_t scanned = m_pos;
  for (;;) {
    const void* newline = std::memchr(m_buffer.get() + scanned, '\n', m_end - scanned);
    std::size_t end = 0;
    if (newline != nullptr) {
      end = static_cast<std::size_t>(static_cast<const char*>(newline) - m_buffer.get());
    } else if (m_inputEnded) {
      // The last line may lack a newline; input that ends right after a newline ends cleanly, with
      // the status untouched.
      if (m_pos == m_end) return false;
      end = m_end;
    } else {
      // A partial line already past the limit can never be accepted, so it fails before more is
      // read.
      if (m_end - m_pos > MAX_COMPACT_LINE) {
        ++m_lineNumber;
        Error("longer than " + std::to_string(MAX_COMPACT_LINE) +
              " characters, which no Compact RINEX line is");
        return false;
      }
      // Moves the partial line to the buffer's start; because it is at most MAX_COMPACT_LINE long,
      // the read below always has room.
      if (m_pos > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
      }
      scanned = m_end;
      const std::size_t got = m_compact->Read(m_buffer.get() + m_end, INPUT_CHUNK - m_end);
      // A read of zero marks the end; the next pass then takes an unterminated last line or
      // reports the end.
      if (got == 0) {
        m_inputEnded = true;
        if (!m_compact->status().ok()) {
          Fail(m_compact->status().message());
          m_ended = true;
          return false;
        }
      }
      m_end += got;
      continue;
    }
    ++m_lineNumber;
    std::string_view found(m_buffer.get() + m_pos, end - m_pos);
    // Steps past the newline, or stays at m_end for a last line that had none.
    m_pos = end < m_end ? end + 1 : end;
    if (!found.empty() && found.back() == '\r') found.remove_suffix(1);
    if (found.size() > MAX_COMPACT_LINE) {
      Error("longer than " + std::to_string(MAX_COMPACT_LINE) +
            " characters, which no Compact RINEX line is");
      return false;
    }
    *line = found;
    return true;
  }
}

void CompactRinexSource::EmitLine(std::string_view text) {
  // CRX2RNX gives every line without its trailing blanks, header lines and
  // the records of events too.
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  m_out.append(text);
  m_out.push_back('\n');
}

// Copies restored text until `size` bytes are given or the text ends. Each time m_out is empty,
// one Produce call refills it, and that call may add many lines. A return below `size` means the
// end, and status() tells whether an error caused it.
std::size_t CompactRinexSource::Read(char* into, std::size_t size) {
  std::size_t given = 0;
  while (given < size) {
    if (m_outPos == m_out.size()) {
      m_out.clear();
      m_outPos = 0;
      if (m_ended || !Produce()) {
        // What an error cut short (an epoch without all its satellites) is
        // never handed out.
        m_out.clear();
        m_ended = true;
        break;
      }
      continue;
    }
    const std::size_t n = std::min(size - given, m_out.size() - m_outPos);
    std::memcpy(into + given, m_out.data() + m_outPos, n);
    m_outPos += n;
    given += n;
  }
  return given;
}

// Restores the next piece (a header line, an epoch with its satellites, an
// event with its records) into m_out; false at the end or on an error.
bool CompactRinexSource::Produce() {
  std::string_view line;
  if (!NextLine(&line)) {
    // Input ending in the body is the normal end; ending in an earlier part is an error unless
    // NextLine already reported one.
    if (m_status.ok() && m_part != Part::kBody) {
      Error("the file ends before \"END OF HEADER\"");
    }
    return false;
  }
  switch (m_part) {
    case Part::kVersion: {
      if (!HasLabel(line, "CRINEX VERS   / TYPE")) {
        Error("no \"CRINEX VERS   / TYPE\" line: not Compact RINEX");
        return false;
      }
      // The CRINEX version sits in the first 20 columns; neither CRINEX line is written to the
      // restored text.
      const std::string_view version = Trim(line.substr(0, 20));
      if (version == "1.0") {
        m_version = 1;
      } else if (version == "3.0") {
        m_version = 3;
      } else {
        Error("Compact RINEX version " + Quoted(version) + " is not read (1.0 and 3.0 are)");
        return false;
      }
      m_part = Part::kProgram;
      return true;
    }
    case Part::kProgram:
      if (!HasLabel(line, "CRINEX PROG / DATE")) {
        Error("the second line is not \"CRINEX PROG / DATE\"");
        return false;
      }
      m_part = Part::kHeader;
      return true;
    case Part::kHeader:
      return HeaderLine(line);
    case Part::kBody:
      return Epoch(line);
  }
  return false;
}

// Each header line is passed on with only its trailing blanks removed. The version line must fit
// the CRINEX version (1.0 with major 2, 3.0 with major 3 or more), and column 20 must be 'O'. "END
// OF HEADER" switches to the body, provided a version line came before it.
bool CompactRinexSource::HeaderLine(std::string_view line) {
  if (HasLabel(line, "RINEX VERSION / TYPE")) {
    // The major version is the digit before the point of "     3.04".
    const std::string_view version = Trim(line.substr(0, 9));
    const int major = version.empty() ? -1 : SmallNumber(version.substr(0, 1));
    // "     3.04" in CRINEX 3.0 gives major 3 and passes; in CRINEX 1.0 it fails, as does a
    // non-digit first character, which gives -1.
    if ((m_version == 1) != (major == 2) || major < 2) {
      Error("RINEX version " + Quoted(Trim(line.substr(0, 9))) + " in Compact RINEX " +
            (m_version == 1 ? "1.0" : "3.0") + ", which holds RINEX " +
            (m_version == 1 ? "2" : "3 and 4") + " only");
      return false;
    }
    if (line.size() <= 20 || line[20] != 'O') {
      Error("Compact RINEX holds observation files only, this header names type " +
            Quoted(line.size() > 20 ? line.substr(20, 1) : std::string_view()));
      return false;
    }
    m_rinexVersionSeen = true;
  }
  TypesLine(line);
  if (!m_status.ok()) return false;
  EmitLine(line);
  if (HasLabel(line, "END OF HEADER")) {
    if (!m_rinexVersionSeen) {
      Error("the header has no \"RINEX VERSION / TYPE\" line");
      return false;
    }
    m_part = Part::kBody;
  }
  return true;
}

// The observation types of a header line (also of the header records of an
// event); only their number matters here.
void CompactRinexSource::TypesLine(std::string_view line) {
  // RINEX 2 has one count for the whole file in columns 0 to 5; a later line, such as an event's
  // header record, replaces it.
  if (m_version == 1 && HasLabel(line, "# / TYPES OF OBSERV")) {
    const std::string_view count = line.substr(0, 6);
    if (Trim(count).empty()) return;  // a continuation line
    const int types = SmallNumber(count);
    if (types < 0 || types > MAX_COMPACT_TYPES) {
      Error("observation type count " + Quoted(Trim(count)) + " (at most " +
            std::to_string(MAX_COMPACT_TYPES) + " are read)");
      return;
    }
    m_types2 = types;
  } else if (m_version == 3 && HasLabel(line, "SYS / # / OBS TYPES")) {
    // HasLabel has ensured the line is longer than 60, so column 0 exists; the system letter is
    // there and its count is in columns 3 to 5, kept per letter.
    if (line[0] == ' ') return;  // a continuation line
    const int types = SmallNumber(line.substr(3, 3));
    if (line[0] < 'A' || line[0] > 'Z' || types < 0 || types > MAX_COMPACT_TYPES) {
      Error("system " + Quoted(line.substr(0, 1)) + " with observation type count " +
            Quoted(Trim(line.substr(3, 3))) + " (a letter and at most " +
            std::to_string(MAX_COMPACT_TYPES) + " types are read)");
      return;
    }
    m_types3[static_cast<std::size_t>(line[0] - 'A')] = types;
  }
}

// A line starting with the whole marker replaces the epoch line; any other line is a character
// difference to m_epoch, the last data epoch line, which events never change. Flags 2 to 5 go to
// Event. Data epochs read the clock line, write the RINEX epoch line or lines, then restore each
// listed satellite's data line in list order.
bool CompactRinexSource::Epoch(std::string_view line) {
  const char whole = m_version == 1 ? '&' : '>';
  // The working line lives in m_line, which Event emits as the event's line and SatelliteData
  // later reuses as scratch.
  std::string& epoch = m_line;
  if (!line.empty() && line[0] == whole) {
    epoch.assign(line);
    // In 1.0 the "&" stands where the RINEX 2 epoch line has its leading blank.
    if (m_version == 1) epoch[0] = ' ';
    // A whole epoch line starts every satellite afresh.
    m_serial += 2;
  } else {
    if (!m_haveEpoch) {
      Error("an epoch line given as a difference, with no whole epoch line before it");
      return false;
    }
    epoch = m_epoch;
    ApplyDifference(epoch, line);
  }
  const std::size_t flagColumn = m_version == 1 ? FLAG_COLUMN_2 : FLAG_COLUMN_3;
  const std::size_t satellitesColumn = m_version == 1 ? SATELLITES_COLUMN_2 : SATELLITES_COLUMN_3;
  if (epoch.size() > satellitesColumn + 3 * MAX_SATELLITES) {
    Error("an epoch line of " + std::to_string(epoch.size()) + " characters (more than " +
          std::to_string(MAX_SATELLITES) + " satellites)");
    return false;
  }
  if (epoch.size() < flagColumn + 4) {
    Error("an epoch line without epoch flag and satellite count");
    return false;
  }
  const char flagChar = epoch[flagColumn];
  // A blank flag means 0; any other non-digit gives a value outside 0..6 and fails below.
  const int flag = flagChar == ' ' ? 0 : flagChar - '0';
  const int count = SmallNumber(std::string_view(epoch).substr(flagColumn + 1, 3));
  if (flag < 0 || flag > 6 || count < 0) {
    Error("epoch flag " + Quoted(std::string_view(&flagChar, 1)) + " and count " +
          Quoted(std::string_view(epoch).substr(flagColumn + 1, 3)) +
          " are not numbers of an epoch");
    return false;
  }
  // Events return before m_serial and m_epoch change, so they break no arc; for them, count is the
  // number of special records.
  if (flag >= 2 && flag <= 5) return Event(flag, count);

  // Each identifier takes three characters, so 10 satellites in RINEX 2 end at column 32+30 = 62.
  const std::size_t listEnd = satellitesColumn + 3 * static_cast<std::size_t>(count);
  if (epoch.size() < listEnd) {
    Error("the epoch line lists fewer satellites than its count of " + std::to_string(count));
    return false;
  }
  m_epoch = epoch;
  m_haveEpoch = true;
  // After a whole line m_serial has risen by 3, so lastSeen + 1 never matches and every satellite
  // restarts its arcs; after a difference line it rises by 1, which continues the satellites of
  // the previous data epoch.
  ++m_serial;

  bool hasClock = false;
  std::int64_t clock = 0;
  if (!ClockLine(&hasClock, &clock)) return false;

  // The epoch line as RINEX has it.
  const std::string_view restored(m_epoch);
  const std::string_view ids = restored.substr(satellitesColumn, listEnd - satellitesColumn);
  std::string& out = m_event;  // scratch
  // The RINEX 2 epoch line holds at most 12 identifiers and the clock in F12.9 at column 68. More
  // identifiers go on lines indented to column 32, 12 per line, so 30 satellites give lines of 12,
  // 12 and 6.
  if (m_version == 1) {
    out.assign(restored.substr(0, satellitesColumn));
    out.append(ids.substr(0, std::min(ids.size(), 3 * SATELLITES_PER_LINE_2)));
    if (hasClock) {
      out.resize(CLOCK_COLUMN_2, ' ');
      // This resize only makes room; FormatFixed writes all 12 columns. The clock integer counts
      // units of the field's last decimal, 10^-9 here and 10^-12 in RINEX 3.
      out.resize(CLOCK_COLUMN_2 + 12);
      if (!FormatFixed(clock, 9, 12, out.data() + CLOCK_COLUMN_2)) {
        Error("a receiver clock offset that does not fit its field (F12.9)");
        return false;
      }
    }
    EmitLine(out);
    for (std::size_t at = 3 * SATELLITES_PER_LINE_2; at < ids.size();
         at += 3 * SATELLITES_PER_LINE_2) {
      out.assign(satellitesColumn, ' ');
      out.append(ids.substr(at, 3 * SATELLITES_PER_LINE_2));
      EmitLine(out);
    }
  } else {
    // The RINEX 3 and 4 epoch line ends at column 41: the compact form's satellite list there is
    // dropped and the clock goes in its place, in F15.12.
    out.assign(restored.substr(0, CLOCK_COLUMN_3));
    if (hasClock) {
      out.resize(CLOCK_COLUMN_3 + 15, ' ');
      if (!FormatFixed(clock, 12, 15, out.data() + CLOCK_COLUMN_3)) {
        Error("a receiver clock offset that does not fit its field (F15.12)");
        return false;
      }
    }
    EmitLine(out);
  }

  for (int i = 0; i < count; ++i) {
    const std::string_view id = ids.substr(3 * static_cast<std::size_t>(i), 3);
    if (!SatelliteData(id, i)) return false;
  }
  return true;
}

// Writes the event's epoch line, then copies `count` records unchanged; a flag 4 event holds
// header records, whose type lines update the counts used by later data lines.
bool CompactRinexSource::Event(int flag, int count) {
  std::string out = m_line;
  EmitLine(out);
  for (int i = 0; i < count; ++i) {
    std::string_view record;
    if (!NextLine(&record)) {
      if (m_status.ok()) Error("the file ends inside the records of an event");
      return false;
    }
    // Header records of an event may change the observation types.
    if (flag == 4) {
      TypesLine(record);
      if (!m_status.ok()) return false;
    }
    EmitLine(record);
  }
  return true;
}

// Restores the receiver clock as an arc. An empty line means no clock and ends the arc, "k&v"
// starts an arc of order k at v, and a plain number is the newest highest difference. With order
// 2, "2&100" gives 100, "5" gives 105, "3" gives 113 (first difference 8) and "1" gives 122.
bool CompactRinexSource::ClockLine(bool* present, std::int64_t* clock) {
  std::string_view line;
  if (!NextLine(&line)) {
    if (m_status.ok()) Error("the file ends after an epoch line, before its clock line");
    return false;
  }
  if (line.empty()) {
    m_clockOrder = 0;
    *present = false;
    return true;
  }
  std::int64_t value = 0;
  if (line.size() >= 2 && line[1] == '&') {
    const int order = line[0] - '0';
    if (order < 1 || order > MAX_ORDER || !ParseInteger(line.substr(2), &value)) {
      Error("the clock line " + Quoted(line) + " is not an order 1 to 9 and a number");
      return false;
    }
    m_clockOrder = order;
    m_clockCount = 0;
    m_clock[0] = value;
  } else {
    if (!ParseInteger(line, &value)) {
      Error("the clock line " + Quoted(line) + " is not a number");
      return false;
    }
    if (m_clockOrder == 0) {
      Error("a clock difference with no clock offset before it");
      return false;
    }
    // The level grows until `order` differences have arrived and then stays; each level is added
    // into the one below it, down to the value.
    if (m_clockCount < m_clockOrder) ++m_clockCount;
    const int level = m_clockCount;
    m_clock[level] = value;
    for (int j = level - 1; j >= 0; --j) {
      if (!AddChecked(m_clock[j], m_clock[j + 1], &m_clock[j])) {
        Error("the clock differences overflow");
        return false;
      }
    }
  }
  *present = true;
  *clock = m_clock[0];
  return true;
}

// Follows the same arc rule as ClockLine for one observation of one satellite; values are in
// thousandths, so "3&24513789" starts an arc at 24513.789.
bool CompactRinexSource::RestoreValue(Arc& arc, std::string_view token, int field,
                                      std::string_view id, std::int64_t* value) {
  std::int64_t v = 0;
  if (token.size() >= 2 && token[1] == '&') {
    const int order = token[0] - '0';
    if (order < 1 || order > MAX_ORDER || !ParseInteger(token.substr(2), &v)) {
      Error("field " + std::to_string(field + 1) + " of " + std::string(id) + " " + Quoted(token) +
            " is not an order 1 to 9 and a number");
      return false;
    }
    arc.order = order;
    arc.count = 0;
    arc.differences[0] = v;
  } else {
    if (!ParseInteger(token, &v)) {
      Error("field " + std::to_string(field + 1) + " of " + std::string(id) + " " + Quoted(token) +
            " is not a number");
      return false;
    }
    if (arc.order == 0) {
      Error("field " + std::to_string(field + 1) + " of " + std::string(id) +
            " is a difference with no value before it");
      return false;
    }
    if (arc.count < arc.order) ++arc.count;
    const int level = arc.count;
    arc.differences[level] = v;
    for (int j = level - 1; j >= 0; --j) {
      if (!AddChecked(arc.differences[j], arc.differences[j + 1], &arc.differences[j])) {
        Error("the differences of field " + std::to_string(field + 1) + " of " + std::string(id) +
              " overflow");
        return false;
      }
    }
  }
  *value = arc.differences[0];
  return true;
}

// Types come from m_types2 or the letter's m_types3 entry. Arcs and flags continue only if the
// satellite was listed in the previous data epoch with the same type count; otherwise they
// restart, so each value must begin with a "k&" start.
bool CompactRinexSource::SatelliteData(std::string_view id, int number) {
  std::string_view line;
  if (!NextLine(&line)) {
    if (m_status.ok()) {
      Error("the file ends inside an epoch, before the data of satellite " +
            std::to_string(number + 1) + " (" + std::string(id) + ")");
    }
    return false;
  }
  const int key = SatelliteKey(id);
  if (key < 0) {
    Error("the satellite identifier " + Quoted(id) + " of the epoch line is not valid");
    return false;
  }
  int types = m_types2;
  if (m_version == 3) {
    types = id[0] >= 'A' && id[0] <= 'Z' ? m_types3[static_cast<std::size_t>(id[0] - 'A')] : -1;
  }
  if (types < 0) {
    Error("the header lists no observation types for satellite " + std::string(id));
    return false;
  }
  std::unique_ptr<Satellite>& slot = m_satellites[static_cast<std::size_t>(key)];
  if (!slot) slot = std::make_unique<Satellite>();
  Satellite& sat = *slot;
  // A lastSeen equal to the serial means this epoch has already listed the identifier.
  if (sat.lastSeen == m_serial) {
    Error("satellite " + std::string(id) + " is listed twice in one epoch");
    return false;
  }
  const bool continued = sat.lastSeen + 1 == m_serial;
  sat.lastSeen = m_serial;
  const auto typeCount = static_cast<std::size_t>(types);
  if (!continued || sat.arcs.size() != typeCount) {
    sat.arcs.assign(typeCount, Arc{});
    sat.flags.clear();
  }

  // The values, then the flags' difference behind the last value's blank.
  std::int64_t values[MAX_COMPACT_TYPES];
  bool present[MAX_COMPACT_TYPES];
  std::size_t pos = 0;
  // Values are separated by single blanks. An empty token, or a line that runs out early, is a
  // blank value and ends that field's arc. With three types, "3&100  2&5 1" gives a first value, a
  // blank second field, a third value and "1" as the flags difference.
  for (std::size_t k = 0; k < typeCount; ++k) {
    if (pos > line.size()) {
      present[k] = false;
      sat.arcs[k].order = 0;
      continue;
    }
    std::size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view token = line.substr(pos, end - pos);
    pos = end + 1;
    if (token.empty()) {
      present[k] = false;
      sat.arcs[k].order = 0;
      continue;
    }
    present[k] = true;
    if (!RestoreValue(sat.arcs[k], token, static_cast<int>(k), id, &values[k])) return false;
  }
  // Whatever follows the last value's separator is the flags difference, at most two characters
  // per type.
  if (pos < line.size()) {
    const std::string_view flags = line.substr(pos);
    if (flags.size() > 2 * typeCount) {
      Error("satellite " + std::string(id) + " has " + std::to_string(flags.size()) +
            " flag characters for " + std::to_string(typeCount) + " observation types");
      return false;
    }
    ApplyDifference(sat.flags, flags);
  }
  if (m_version == 1) {
    // Compact RINEX 1.0 has no flags for a blank value.
    for (std::size_t k = 0; k < typeCount && 2 * k < sat.flags.size(); ++k) {
      if (present[k]) continue;
      sat.flags[2 * k] = ' ';
      if (2 * k + 1 < sat.flags.size()) sat.flags[2 * k + 1] = ' ';
    }
  }

  // In RINEX 3 the line starts with the identifier. Each type then gets a 14-column value (blank
  // if absent) and its two flag characters. RINEX 2 wraps after every five types, so 7 types give
  // a line of 5 and a line of 2.
  std::string& out = m_line;
  out.clear();
  if (m_version == 3) out.assign(id);
  for (std::size_t k = 0; k < typeCount; ++k) {
    const std::size_t at = out.size();
    out.resize(at + VALUE_WIDTH + 2, ' ');
    if (present[k] && !FormatFixed(values[k], 3, VALUE_WIDTH, out.data() + at)) {
      Error("a value of satellite " + std::string(id) + " does not fit its field (F14.3)");
      return false;
    }
    if (2 * k < sat.flags.size()) out[at + VALUE_WIDTH] = sat.flags[2 * k];
    if (2 * k + 1 < sat.flags.size()) out[at + VALUE_WIDTH + 1] = sat.flags[2 * k + 1];
    if (m_version == 1 && (k + 1) % VALUES_PER_LINE_2 == 0 && k + 1 < typeCount) {
      EmitLine(out);
      out.clear();
    }
  }
  EmitLine(out);
  return true;
}

}  // namespace morvex::rinex
