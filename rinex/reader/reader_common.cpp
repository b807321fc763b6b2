#include "rinex/reader/reader_common.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "gnss/time.h"

namespace morvex::rinex {

namespace {

constexpr std::size_t LABEL_COLUMN = 60;
// Longest number text looked at; RINEX fields are at most 19 columns wide.
constexpr std::size_t NUMBER_TEXT_MAX = 64;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Reads one number from the start of `text` (no leading blanks). Sets *used to
// the characters read; false when nothing is readable. Locale-independent.
bool ReadNumber(std::string_view text, double* value, std::size_t* used) {
  char buffer[NUMBER_TEXT_MAX + 1];
  const std::size_t length = text.size() < NUMBER_TEXT_MAX ? text.size() : NUMBER_TEXT_MAX;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    buffer[i] = (c == 'D' || c == 'd') ? 'E' : c;
  }
  buffer[length] = '\0';
  const char* begin = buffer;
  const char* end = buffer + length;
  bool negative = false;
  // from_chars takes no leading "+"; a "-" is handled here too so that the
  // overflow sign below is known.
  if (begin < end && (*begin == '+' || *begin == '-')) {
    negative = *begin == '-';
    ++begin;
    if (begin < end && (*begin == '+' || *begin == '-')) return false;
  }
  double parsed = 0.0;
  const auto result = std::from_chars(begin, end, parsed, std::chars_format::general);
  if (result.ptr == begin) return false;
  if (result.ec == std::errc::result_out_of_range) {
    // Too small reads as 0, too large as infinity (never a plausible value).
    const auto length = static_cast<std::size_t>(result.ptr - begin);
    const char* e = static_cast<const char*>(std::memchr(begin, 'E', length));
    if (e == nullptr) e = static_cast<const char*>(std::memchr(begin, 'e', length));
    const bool tiny = e != nullptr && e + 1 < result.ptr && e[1] == '-';
    parsed = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (result.ec != std::errc()) {
    return false;
  }
  *value = negative ? -parsed : parsed;
  *used = static_cast<std::size_t>(result.ptr - buffer);
  return true;
}

// The common shape of a field, [sign] digits [. digits] with at most 19
// digits, read without the general parser. The value is exact: an integer
// below 2^53 and a power of ten up to 10^19 are both doubles, and one
// correctly rounded division gives the correctly rounded quotient, which is
// what the general parser gives. *used is the characters read; false when
// the text needs the general parser (no digit, an exponent, too many digits).
bool ReadPlainNumber(std::string_view text, double* value, std::size_t* used) {
  static constexpr double POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                             1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                             1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  constexpr int MAX_DIGITS = 19;
  constexpr std::uint64_t MAX_EXACT = std::uint64_t{1} << 53;
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  std::uint64_t mantissa = 0;
  int digits = 0;
  int decimals = 0;
  for (; p < end && IsDigit(*p); ++p) {
    if (++digits > MAX_DIGITS) return false;
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
  }
  if (p < end && *p == '.') {
    for (++p; p < end && IsDigit(*p); ++p) {
      if (++digits > MAX_DIGITS) return false;
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
      ++decimals;
    }
  }
  if (digits == 0 || mantissa > MAX_EXACT) return false;
  if (p < end && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')) return false;
  double v = static_cast<double>(mantissa);
  if (decimals > 0) v /= POWERS_OF_TEN[decimals];
  *value = negative ? -v : v;
  *used = static_cast<std::size_t>(p - text.data());
  return true;
}

}  // namespace

bool LineReader::Next(std::string_view* line) {
  if (m_unread) {
    m_unread = false;
    *line = m_last;
    return m_haveLast;
  }
  m_haveLast = false;
  std::string_view found;
  std::size_t scanned = m_pos;  // bytes before this hold no '\n' of the line
  for (;;) {
    const char* base = m_buffer.data();
    const void* newline = std::memchr(base + scanned, '\n', m_end - scanned);
    if (newline != nullptr) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(newline) - base);
      found = std::string_view(base + m_pos, at - m_pos);
      m_pos = at + 1;
      break;
    }
    if (m_eof) {
      if (m_pos >= m_end) return false;
      found = std::string_view(base + m_pos, m_end - m_pos);
      m_pos = m_end;
      break;
    }
    // Move the start of the line to the front and read on behind it.
    if (m_pos > 0) {
      std::memmove(m_buffer.data(), base + m_pos, m_end - m_pos);
      m_end -= m_pos;
      m_pos = 0;
    }
    scanned = m_end;
    if (m_end == m_buffer.size()) {
      // A line longer than the whole buffer: its head is kept (one byte past
      // the limit, so that the '\r' test below works as for any line), the
      // rest is read over up to the line's end.
      m_long.assign(m_buffer.data(), RINEX_LINE_MAX + 1);
      m_pos = m_end = 0;
      for (;;) {
        m_end = m_source->Read(m_buffer.data(), m_buffer.size());
        if (m_end == 0) {
          m_eof = true;
          break;
        }
        const void* end = std::memchr(m_buffer.data(), '\n', m_end);
        if (end != nullptr) {
          m_pos = static_cast<std::size_t>(static_cast<const char*>(end) - m_buffer.data()) + 1;
          break;
        }
      }
      found = m_long;
      break;
    }
    const std::size_t got = m_source->Read(m_buffer.data() + m_end, m_buffer.size() - m_end);
    if (got == 0) m_eof = true;
    m_end += got;
  }
  if (found.size() > RINEX_LINE_MAX + 1) found = found.substr(0, RINEX_LINE_MAX + 1);
  if (!found.empty() && found.back() == '\r') found.remove_suffix(1);
  if (found.size() > RINEX_LINE_MAX) found = found.substr(0, RINEX_LINE_MAX);
  m_last = found;
  m_haveLast = true;
  *line = found;
  return true;
}

bool LineReader::Next(std::string* line) {
  std::string_view view;
  if (!Next(&view)) return false;
  line->assign(view.data(), view.size());
  return true;
}

std::size_t LineReader::RemainingFileBytes() const { return m_source->RemainingFileBytes(); }

std::string_view Field(std::string_view line, std::size_t column, std::size_t width) {
  if (column >= line.size()) return {};
  return line.substr(column, width);
}

bool HasLabel(std::string_view line, std::string_view label) {
  return line.size() > LABEL_COLUMN && line.find(label, LABEL_COLUMN) != std::string_view::npos;
}

double ParseRinexNumber(std::string_view line, std::size_t column, std::size_t width) {
  std::string_view text = Field(line, column, width);
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  double value = 0.0;
  std::size_t used = 0;
  if (ReadPlainNumber(text, &value, &used)) return value;
  if (!ReadNumber(text, &value, &used)) return 0.0;
  return value;
}

bool ParseRinexNumberStrict(std::string_view line, std::size_t column, std::size_t width,
                            double* value) {
  const std::string_view text = TrimBlanks(Field(line, column, width));
  *value = 0.0;
  if (text.empty()) return true;
  std::size_t used = 0;
  if (ReadPlainNumber(text, value, &used)) return used == text.size();
  return ReadNumber(text, value, &used) && used == text.size();
}

int ParseRinexInt(std::string_view line, std::size_t column, std::size_t width) {
  const double value = ParseRinexNumber(line, column, width);
  if (!std::isfinite(value)) return 0;
  if (value > 1e9) return 1000000000;
  if (value < -1e9) return -1000000000;
  return static_cast<int>(value);
}

bool ParseRinexTime(std::string_view line, std::size_t column, std::size_t width,
                    core::Obs_Epoch* epoch) {
  std::string_view text = Field(line, column, width);
  double v[6] = {};
  for (double& number : v) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    std::size_t used = 0;
    if (!ReadNumber(text, &number, &used)) return false;
    text.remove_prefix(used);
    // Each number must stand on its own: "12x" or "1.5-3" is not a date field.
    if (!text.empty() && !IsBlank(text.front())) return false;
    if (!std::isfinite(number)) return false;
  }
  double year = std::trunc(v[0]);
  if (year >= 0 && year < 100) year += year < 80 ? 2000 : 1900;
  // Limits that keep garbage out of the calendar arithmetic; a leap second
  // may read 60.x.
  if (year < 1900 || year > 2999) return false;
  if (v[1] < 1 || v[1] >= 13 || v[2] < 1 || v[2] >= 32) return false;
  if (v[3] < 0 || v[3] >= 24 || v[4] < 0 || v[4] >= 60) return false;
  if (v[5] < 0 || v[5] >= 61) return false;
  epoch->year = static_cast<std::int32_t>(year);
  epoch->month = static_cast<std::int32_t>(v[1]);
  epoch->day = static_cast<std::int32_t>(v[2]);
  epoch->hour = static_cast<std::int32_t>(v[3]);
  epoch->minute = static_cast<std::int32_t>(v[4]);
  epoch->second = v[5];
  const core::GnssTime time = gnss::CalendarToTime(
      {year, std::trunc(v[1]), std::trunc(v[2]), std::trunc(v[3]), std::trunc(v[4]), v[5]});
  // Field by field: the packed record's members must not be bound to references.
  epoch->time.time = time.time;
  epoch->time.sec = time.sec;
  return true;
}

std::string CopyTrimmed(std::string_view text, std::size_t width) {
  text = text.substr(0, width);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

int ParseSatelliteId(std::string_view id) {
  id = TrimBlanks(id);
  if (id.empty()) return 0;
  int system = core::SYS_NONE;
  std::string_view digits = id;
  const bool plain = IsDigit(id.front());
  if (!plain) {
    system = core::SystemOfLetter(id.front());
    if (system == core::SYS_NONE) return 0;
    digits = TrimBlanks(id.substr(1));
  }
  if (digits.empty() || digits.size() > 3) return 0;
  int number = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return 0;
    number = number * 10 + (c - '0');
  }
  // A number without a letter is a GPS PRN, or an SBAS PRN as such.
  if (plain) {
    const int gps = core::SatelliteNumber(number, core::SYS_GPS);
    return gps != 0 ? gps : core::SatelliteNumber(number, core::SYS_SBAS);
  }
  return core::SatelliteOfIdNumber(number, system);
}

int FindCodeNumber(char band, char attribute) {
  const char text[2] = {band, attribute};
  return core::FindObsCode(std::string_view(text, 2));
}

std::string ToRinex3Type(std::string_view type) {
  struct Mapping {
    std::string_view from;
    std::string_view to;
  };
  static constexpr Mapping MAPPINGS[] = {
      {"P2", "C2P"}, {"C1", "C1C"}, {"C2", "C2C"}, {"CA", "C1C"}, {"LA", "L1C"},
      {"DA", "D1C"}, {"SA", "S1C"}, {"CB", "C1S"}, {"LB", "L1S"}, {"DB", "D1S"},
      {"SB", "S1S"}, {"CC", "C2C"}, {"CD", "C2C"}, {"LC", "L2C"}, {"LD", "L2C"},
      {"DC", "D2C"}, {"DD", "D2C"}, {"SC", "S2C"}, {"SD", "S2C"},
  };
  for (const Mapping& m : MAPPINGS) {
    if (type == m.from) return std::string(m.to);
  }
  return std::string(type);
}

std::string_view CodePriority(char band) {
  switch (band) {
    case '1':
      return "CPYWMNSLEABXZ";
    case '2':
      return "CPYWMNDSLX";
    case '5':
      return "IQX";
    case '7':
      return "IQX";
    case '6':
      return "ABCXZSL";
    case '8':
      return "IQX";
    default:
      return {};
  }
}

}  // namespace morvex::rinex
