/*
 * Turns Compact RINEX 1.0 or 3.0 text back into RINEX. Lines splits the input at CR LF and counts
 * lines for error messages. Decoder::Run checks the two CRINEX lines, copies the header while
 * noting the number of observation types, then decodes one epoch at a time until the text ends.
 * Epoch lines are rebuilt against the last whole or restored line, and each satellite's values are
 * rebuilt from its per-type Arc state. Any break of the format throws Broken, which
 * DecodeCompactRinex turns into an empty result and a message carrying the line reached.
 */
#include "tests/support/compact_rinex_decoder.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

namespace morvex::testing {

namespace {

// The only exception DecodeCompactRinex catches; each structural check throws it with a short
// reason.
struct Broken : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Difference state of one observation type of one satellite: the last restored value and the
// differences needed to rebuild the next one.
struct Arc {
  int order = 0;  // the "M" of "M&": 0 while no arc runs
  int count = 0;  // values so far
  std::int64_t value = 0;
  std::int64_t differences[10] = {};  // last difference of order 1..M-1
};

// lastEpoch is compared with the decoder's epoch counter to tell whether the satellite continues
// from the previous epoch; flags holds the last restored flag characters, two per type.
struct Satellite {
  long long lastEpoch = -1;
  std::vector<Arc> arcs;
  std::string flags;
};

class Lines {
 public:
  explicit Lines(std::string_view text) : m_text(text) {}
  bool AtEnd() const { return m_pos >= m_text.size(); }
  std::string_view Next() {
    if (AtEnd()) throw Broken("the file ends early");
    const std::size_t end = m_text.find('\n', m_pos);
    if (end == std::string_view::npos) throw Broken("a line without its end");
    std::string_view line = m_text.substr(m_pos, end - m_pos);
    m_pos = end + 1;
    ++m_number;
    // Every line must end in CR LF; the CR is removed here, so callers see the bare line.
    if (line.empty() || line.back() != '\r') throw Broken("a line ends without CR LF");
    line.remove_suffix(1);
    return line;
  }
  int number() const { return m_number; }

 private:
  std::string_view m_text;
  std::size_t m_pos = 0;
  int m_number = 0;
};

std::string_view Columns(std::string_view line, std::size_t from, std::size_t count) {
  // A start past the end gives an empty view, and a line ending early gives a shorter one, so
  // short lines never throw here.
  return from >= line.size() ? std::string_view() : line.substr(from, count);
}

// A blank field counts as 0; anything other than digits between the blanks throws.
int Count(std::string_view field) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  int value = 0;
  if (field.empty()) return 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) throw Broken("no count");
  return value;
}

std::int64_t Integer(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The explicit empty check keeps an empty field from passing as 0.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    throw Broken("\"" + std::string(text) + "\" is no integer");
  }
  return value;
}

// The reverse of the character difference: blank keeps, "&" blanks.
std::string Apply(std::string reference, std::string_view difference) {
  // The reference is padded with blanks so that a longer difference line can extend it; past the
  // difference's end the reference keeps its old characters.
  if (reference.size() < difference.size()) reference.resize(difference.size(), ' ');
  for (std::size_t i = 0; i < difference.size(); ++i) {
    if (difference[i] == '&') {
      reference[i] = ' ';
    } else if (difference[i] != ' ') {
      reference[i] = difference[i];
    }
  }
  return reference;
}

// F14.3 of thousandths.
std::string Value(std::int64_t thousandths) {
  // Negating in unsigned arithmetic keeps the most negative int64 from overflowing. Example: -1234
  // gives magnitude 1234, digits "1.234", then "-1.234", padded to 14 columns.
  const bool negative = thousandths < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(thousandths)
                                           : static_cast<std::uint64_t>(thousandths);
  std::string digits = std::to_string(magnitude / 1000) + ".";
  const std::uint64_t rest = magnitude % 1000;
  digits += static_cast<char>('0' + rest / 100);
  digits += static_cast<char>('0' + rest / 10 % 10);
  digits += static_cast<char>('0' + rest % 10);
  if (negative) digits.insert(0, "-");
  if (digits.size() < 14) digits.insert(0, 14 - digits.size(), ' ');
  return digits;
}

// "3&12345" starts an arc of order 3 at 12345 and returns that value. Any other field is a
// difference of order min(count, M) and needs a running arc.
std::int64_t Restore(Arc& arc, std::string_view field) {
  const std::size_t amp = field.find('&');
  if (amp != std::string_view::npos) {
    const std::int64_t order = Integer(field.substr(0, amp));
    if (order < 1 || order > 9) throw Broken("bad arc order");
    arc = Arc{};
    arc.order = static_cast<int>(order);
    arc.count = 1;
    arc.value = Integer(field.substr(amp + 1));
    return arc.value;
  }
  if (arc.order == 0) throw Broken("a difference without an arc");
  // The difference of order k = min(count, M); rebuild the lower orders.
  const int k = arc.count < arc.order ? arc.count : arc.order;
  std::int64_t d[11] = {};
  d[k] = Integer(field);
  for (int i = k - 1; i >= 1; --i) d[i] = arc.differences[i] + d[i + 1];
  const std::int64_t value = arc.value + d[1];
  for (int i = 1; i <= k && i < 10; ++i) arc.differences[i] = d[i];
  arc.value = value;
  ++arc.count;
  return value;
}

class Decoder {
 public:
  explicit Decoder(std::string_view compact) : m_lines(compact) {}

  std::string Run() {
    const std::string_view version = m_lines.Next();
    // The version is read from columns 0..2; only "1.0" and "3.0" are accepted, and 3.0 switches
    // every column and layout choice below.
    if (Columns(version, 60, 20) != "CRINEX VERS   / TYPE") throw Broken("no CRINEX VERS line");
    if (Columns(version, 0, 3) == "3.0") {
      m_rinex3 = true;
    } else if (Columns(version, 0, 3) != "1.0") {
      throw Broken("unknown Compact RINEX version");
    }
    if (Columns(m_lines.Next(), 60, 18) != "CRINEX PROG / DATE") throw Broken("no PROG line");
    Header();
    while (!m_lines.AtEnd()) Epoch();
    return m_out;
  }

  int line() const { return m_lines.number(); }

 private:
  void Emit(std::string_view line) {
    m_out.append(line);
    m_out.append("\r\n");
  }

  void Header() {
    for (;;) {
      const std::string_view line = m_lines.Next();
      Emit(line);
      const std::string_view label = Columns(line, 60, 20);
      // Only the first types line carries a count in columns 0..5; continuation lines are blank
      // there and must not reset it.
      if (!m_rinex3 && label.substr(0, 19) == "# / TYPES OF OBSERV" &&
          Columns(line, 0, 6).find_first_not_of(' ') != std::string_view::npos) {
        m_rinex2Types = Count(Columns(line, 0, 6));
      } else if (m_rinex3 && label.substr(0, 19) == "SYS / # / OBS TYPES" && line[0] != ' ') {
        m_types[line[0]] = Count(Columns(line, 3, 3));
      } else if (label.substr(0, 13) == "END OF HEADER") {
        return;
      }
    }
  }

  void Epoch() {
    const std::string_view line = m_lines.Next();
    std::string text;
    // A '>' line in 3.0 or an '&' line in 1.0 is a whole epoch line (1.0's '&' becomes a blank);
    // any other line is a character difference against the last observation epoch line.
    if (m_rinex3 && !line.empty() && line[0] == '>') {
      text = line;
      ++m_epoch;  // a whole line: no satellite continues its arcs across it
    } else if (!m_rinex3 && !line.empty() && line[0] == '&') {
      text = " " + std::string(line.substr(1));
      ++m_epoch;
    } else {
      if (m_reference.empty()) throw Broken("a difference before any whole epoch line");
      text = Apply(m_reference, line);
    }
    // The epoch flag sits at column 31 in RINEX 3 and column 28 in RINEX 2, and the satellite
    // count follows it in three columns.
    const std::size_t flag_column = m_rinex3 ? 31 : 28;
    const std::string_view flag = Columns(text, flag_column, 1);
    if (flag.empty() || flag[0] < '0' || flag[0] > '9') throw Broken("no epoch flag");
    const int n = Count(Columns(text, flag_column + 1, 3));
    // Flags 2 to 5 are copied with their n following lines unchanged; they neither update the
    // reference line nor count as an epoch.
    if (flag[0] >= '2' && flag[0] <= '5') {
      Emit(text);
      for (int i = 0; i < n; ++i) Emit(m_lines.Next());
      return;
    }
    const std::size_t head = m_rinex3 ? 41 : 32;
    // The line is cut or padded to exactly the satellite list, three columns per satellite after
    // the fixed head.
    text.resize(head + 3 * static_cast<std::size_t>(n), ' ');
    m_reference = text;
    // Together with the increment for a whole line, this counter jumps by 2 across a whole epoch
    // line, so no satellite's lastEpoch matches m_epoch - 1 and each satellite restarts.
    ++m_epoch;
    // The line after each epoch line holds the receiver clock offset and must be empty.
    if (!m_lines.Next().empty()) throw Broken("a clock offset, which Morvex never writes");
    const std::string ids = text.substr(head);
    if (m_rinex3) {
      // RINEX 3 names each satellite on its data line, so the epoch line keeps only the 41-column
      // head plus 15 blanks, 56 columns in all.
      Emit(text.substr(0, head) + std::string(15, ' '));
    } else {
      std::string first = text.substr(0, head);
      for (int i = 0; i < n; ++i) {
        // RINEX 2 lists twelve satellites per line; each further line starts with 32 blanks.
        if (i > 0 && i % 12 == 0) {
          Emit(first);
          first = std::string(32, ' ');
        }
        first += ids.substr(static_cast<std::size_t>(3 * i), 3);
      }
      Emit(first);
    }
    for (int i = 0; i < n; ++i) DataLine(ids.substr(static_cast<std::size_t>(3 * i), 3));
  }

  void DataLine(const std::string& id) {
    // m_types[id[0]] inserts 0 for a system absent from the header, which then throws below.
    const int n = m_rinex3 ? m_types[id[0]] : m_rinex2Types;
    if (n <= 0) throw Broken("satellite " + id + " of a system without types");
    auto& sat = m_satellites[id];
    // A satellite missing from the previous counted epoch starts from scratch.
    const bool starting = sat.lastEpoch != m_epoch - 1;
    if (starting) {
      // Every arc must start again with "M&". Compact RINEX 3.0 gives such a
      // satellite all its flags (there are no earlier ones to keep: NUL
      // marks what is not given); 1.0 gives the difference to blanks.
      sat.arcs.assign(static_cast<std::size_t>(n), Arc{});
      sat.flags.assign(2 * static_cast<std::size_t>(n), m_rinex3 ? '\0' : ' ');
    }
    sat.lastEpoch = m_epoch;
    const std::string_view line = m_lines.Next();
    std::size_t pos = 0;
    std::vector<std::string> values(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
      // Fields end at a blank; past the end of the line they are empty.
      if (pos > line.size()) pos = line.size();
      std::size_t end = line.find(' ', pos);
      if (end == std::string_view::npos) end = line.size();
      const std::string_view field = line.substr(pos, end - pos);
      Arc& arc = sat.arcs[static_cast<std::size_t>(j)];
      // A blank field ends its arc, so the next value of that type must begin with "M&".
      if (field.empty()) {
        arc = Arc{};
        values[static_cast<std::size_t>(j)] = std::string(14, ' ');
      } else {
        values[static_cast<std::size_t>(j)] = Value(Restore(arc, field));
      }
      pos = end + 1;
    }
    // Whatever follows the nth field's blank is the flag difference, applied to the flags kept
    // from the previous epoch.
    const std::string_view flags = pos < line.size() ? line.substr(pos) : std::string_view();
    if (flags.size() > sat.flags.size()) throw Broken("too many flags");
    sat.flags = Apply(sat.flags, flags);
    // A NUL left after applying means a starting satellite in 3.0 did not give all its flags.
    if (sat.flags.find('\0') != std::string::npos) {
      throw Broken("satellite " + id + " starts without all its flags");
    }
    if (!m_rinex3) {
      // Compact RINEX 1.0: a blank field has no flags.
      for (int j = 0; j < n; ++j) {
        if (values[static_cast<std::size_t>(j)] == std::string(14, ' ')) {
          sat.flags.replace(2 * static_cast<std::size_t>(j), 2, "  ");
        }
      }
    }
    // Each value takes 14 columns plus 2 flag columns; RINEX 3 lines begin with the id, while
    // RINEX 2 lines hold five values each.
    std::string out = m_rinex3 ? id : std::string();
    for (int j = 0; j < n; ++j) {
      if (!m_rinex3 && j > 0 && j % 5 == 0) {
        Emit(out);
        out.clear();
      }
      out += values[static_cast<std::size_t>(j)];
      out += sat.flags.substr(2 * static_cast<std::size_t>(j), 2);
    }
    Emit(out);
  }

  Lines m_lines;
  std::string m_out;
  bool m_rinex3 = false;
  int m_rinex2Types = 0;
  std::map<char, int> m_types;
  // The last observation epoch line as rebuilt, which the next difference line is applied to.
  std::string m_reference;
  long long m_epoch = 0;
  std::map<std::string, Satellite> m_satellites;
};

}  // namespace

// error may be null; on failure the message ends with the number of the line at which reading
// stopped.
std::string DecodeCompactRinex(std::string_view compact, std::string* error) {
  Decoder decoder(compact);
  try {
    std::string text = decoder.Run();
    if (error != nullptr) error->clear();
    return text;
  } catch (const Broken& broken) {
    if (error != nullptr) {
      *error = std::string(broken.what()) + " (line " + std::to_string(decoder.line()) + ")";
    }
    return {};
  }
}

}  // namespace morvex::testing
