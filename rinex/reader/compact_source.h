// Compact RINEX (Hatanaka) restored to the RINEX observation text it was made
// from, line for line as CRX2RNX, the reference restorer, writes it. Written
// from Y. Hatanaka, "A Compression Format and Tools for GNSS Observation
// Data", Bulletin of the Geographical Survey Institute 55 (2008), and the
// format descriptions of Compact RINEX 1.0 (RINEX 2) and 3.0 (RINEX 3 and 4).
//
// The compact form (the encoder in rinex/compact_rinex.h says it in full):
// two CRINEX lines, the RINEX header unchanged, then per epoch the epoch line
// as a character difference to the previous one (written whole after "&" in
// 1.0, ">" in 3.0), a clock line and one data line per satellite: the values
// in thousandths as differences of up to order 9 ("3&" and the value starts
// an arc), then the loss-of-lock and strength characters as a character
// difference. Events (flags 2 to 5) carry their special records unchanged.
//
// Everything the input claims is checked against the format's limits before
// it is used: a difference order outside 1..9, more observation types than
// MAX_COMPACT_TYPES, a satellite count beyond 999 or the identifiers the line
// holds, a line longer than MAX_COMPACT_LINE, a value or clock that does not
// fit its RINEX field, or arithmetic that would overflow stop the text with
// the line number and the reason (status()).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rinex/reader/text_source.h"

namespace morvex::rinex {

// Longest line of compact text read: an epoch line of 999 satellites is 3038
// characters, a data line of 99 types at most about 2500.
constexpr std::size_t MAX_COMPACT_LINE = 16384;
// Observation types per system (RINEX 2: of the file).
constexpr int MAX_COMPACT_TYPES = 99;

class CompactRinexSource : public ByteSource {
 public:
  // Reads the compact text from `compact`, which it owns; its first line is
  // the "CRINEX VERS   / TYPE" line.
  explicit CompactRinexSource(std::unique_ptr<ByteSource> compact);
  ~CompactRinexSource() override;
  CompactRinexSource(const CompactRinexSource&) = delete;
  CompactRinexSource& operator=(const CompactRinexSource&) = delete;

  std::size_t Read(char* into, std::size_t size) override;
  std::size_t RemainingFileBytes() const override;

 private:
  struct Arc;
  struct Satellite;

  bool NextLine(std::string_view* line);
  void Error(const std::string& reason);
  bool Produce();
  bool HeaderLine(std::string_view line);
  void TypesLine(std::string_view line);
  bool Epoch(std::string_view line);
  bool Event(int flag, int count);
  bool ClockLine(bool* present, std::int64_t* clock);
  bool SatelliteData(std::string_view id, int number);
  bool RestoreValue(Arc& arc, std::string_view token, int field, std::string_view id,
                    std::int64_t* value);
  void EmitLine(std::string_view text);

  std::unique_ptr<ByteSource> m_compact;

  // The compact text being read, line by line.
  std::unique_ptr<char[]> m_buffer;  // not cleared: always written before it is read
  std::size_t m_pos = 0;
  std::size_t m_end = 0;
  bool m_inputEnded = false;
  std::int64_t m_lineNumber = 0;

  // The restored text not yet handed out.
  std::string m_out;
  std::size_t m_outPos = 0;
  bool m_ended = false;

  enum class Part { kVersion, kProgram, kHeader, kBody };
  Part m_part = Part::kVersion;
  int m_version = 0;  // 1 or 3
  bool m_rinexVersionSeen = false;
  // Observation types by system letter ('A'..'Z'); RINEX 2 uses m_types2.
  std::array<int, 26> m_types3{};
  int m_types2 = -1;
  char m_typesSystem = ' ';  // RINEX 3: the system whose type lines are being read

  std::string m_epoch;  // the last data epoch line restored
  bool m_haveEpoch = false;
  std::string m_event;  // scratch: an event's epoch line
  // The receiver clock's arc.
  std::int64_t m_clock[10] = {};
  int m_clockOrder = 0;  // 0: no arc
  int m_clockCount = 0;

  std::uint64_t m_serial = 2;  // of the epoch being restored
  // By the identifier's text; made when a satellite first appears.
  std::vector<std::unique_ptr<Satellite>> m_satellites;
  std::string m_line;  // scratch: a line being restored
};

}  // namespace morvex::rinex
