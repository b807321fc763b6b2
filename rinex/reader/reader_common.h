// Pieces shared by the RINEX observation and navigation readers: a bounded
// line reader, the fixed-column field parsers, satellite identifiers and the
// observation-code helpers. Columns are counted from 0 throughout.
//
// Nothing here keeps state between calls except LineReader, which belongs to
// the one file it reads and does not own that file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "rinex/reader/text_source.h"

namespace morvex::rinex {

// Longest line kept; the rest of a longer line is read over.
constexpr std::size_t RINEX_LINE_MAX = 1023;
// Observation types kept per system list.
constexpr std::size_t MAX_OBS_TYPES = 31;

// Reads text lines from an open file, or from the text of a source (gzip,
// Compact RINEX: rinex/reader/text_source.h), in large blocks. A line ends at '\n'; its
// line-end characters ("\n", "\r\n") are not part of the line. Bytes past
// RINEX_LINE_MAX are dropped up to the end of that line, so no input can grow
// a line without bound.
class LineReader {
 public:
  explicit LineReader(std::FILE* file)
      : m_ownSource(std::make_unique<FileByteSource>(file)), m_source(m_ownSource.get()) {}
  // `source` is not owned and must outlive the reader.
  explicit LineReader(ByteSource& source) : m_source(&source) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // False at the end of the file (nothing read).
  bool Next(std::string* line);
  // The same without a copy: the view stays valid until the next call of
  // Next (a view given again after Unread included).
  bool Next(std::string_view* line);
  // The next Next() gives the last line again (one line of look-back).
  void Unread() { m_unread = true; }
  // Bytes of the file not yet read into the reader (0 when unknown).
  std::size_t RemainingFileBytes() const;

 private:
  static constexpr std::size_t BUFFER_BYTES = 65536;

  std::unique_ptr<ByteSource> m_ownSource;
  ByteSource* m_source;
  std::vector<char> m_buffer = std::vector<char>(BUFFER_BYTES);
  std::size_t m_pos = 0;
  std::size_t m_end = 0;
  bool m_eof = false;
  bool m_unread = false;
  bool m_haveLast = false;
  std::string_view m_last;
  std::string m_long;  // the kept head of a line longer than the buffer
};

// The time system of a file's epochs: that of its "TIME OF FIRST OBS" line,
// else of the system its version line names. Epochs in GLONASS time are read
// as UTC and moved to GPS time; the others are kept as written.
enum class RinexTimeSystem { kGps, kGlonass, kGalileo, kQzss, kBeidou };

// What the reader knows about the file it is reading; fresh for every file.
struct RinexFileState {
  int version = 2;             // integer part of the version number
  char type = ' ';             // 'O', 'N', 'G', ... ; blank until the version line
  int system = core::SYS_GPS;  // from column 40 of the version line
  RinexTimeSystem timeSystem = RinexTimeSystem::kGps;
  // One list per system of SYSTEM_ORDER; RINEX 2 uses the first for all.
  std::array<std::vector<std::string>, 6> types;
};

// The text of columns [column, column + width) that the line has; empty when
// the line is shorter.
std::string_view Field(std::string_view line, std::size_t column, std::size_t width);

// True when `label` stands in the line from column 60 on.
bool HasLabel(std::string_view line, std::string_view label);

// One floating-point number from a fixed field: "D" and "d" exponents are read
// as "E"; a blank or unreadable field gives 0. The text "nan" or "inf", or a
// number too large for a double, gives a value that is not finite, so callers
// can drop the record it belongs to.
double ParseRinexNumber(std::string_view line, std::size_t column, std::size_t width);

// The same for a field that must hold one number and nothing else: false when
// the field has characters besides blanks and one number ("12x", "***", "1 2",
// letters), which ParseRinexNumber would read as a part or as 0.
bool ParseRinexNumberStrict(std::string_view line, std::size_t column, std::size_t width,
                            double* value);

// Integer part of a number field, 0 when not finite and clamped to +-1e9 so
// that garbage never overflows an int.
int ParseRinexInt(std::string_view line, std::size_t column, std::size_t width);

// Six numbers (year, month, day, hour, minute, second) from a field into the
// calendar fields and `time` of the epoch header; week and tow are left as
// they are. Two-digit years below 80 are 20yy, others 19yy. False when fewer
// than six numbers are there or they do not form a date.
bool ParseRinexTime(std::string_view line, std::size_t column, std::size_t width,
                    core::Obs_Epoch* epoch);

// At most `width` characters of the text with trailing blanks removed.
std::string CopyTrimmed(std::string_view text, std::size_t width);

// Satellite number of a RINEX identifier ("G05", "R24", "S20", " 7", "12"),
// 0 when it names no satellite. QZSS "J01" is PRN 193, SBAS "S20" PRN 120.
int ParseSatelliteId(std::string_view id);

// Number of a band digit and attribute letter in the observation code table,
// 0 when the pair is not there.
int FindCodeNumber(char band, char attribute);

// RINEX 2 observation type to its three-character RINEX 3 form; types without
// a fixed mapping ("L1", "P1", ...) come back unchanged.
std::string ToRinex3Type(std::string_view type);

// Attribute letters of a band digit in order of preference; empty for bands
// without one.
std::string_view CodePriority(char band);

}  // namespace morvex::rinex
