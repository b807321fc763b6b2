// Compact RINEX (the Hatanaka compression of RINEX observation files), written
// from Y. Hatanaka, "A Compression Format and Tools for GNSS Observation
// Data", Bulletin of the Geographical Survey Institute 55 (2008), and its
// format descriptions: Compact RINEX 1.0 for RINEX 2 files, 3.0 for RINEX 3.
//
// The encoder is a stage behind the text writer: it reads the RINEX text the
// writers produce, line by line, and passes the compact form on, so every
// writer (and any preformatted block) goes through it unchanged.
//
// The compact file is
// - "CRINEX VERS   / TYPE" ("1.0" or "3.0", "COMPACT RINEX FORMAT") and
//   "CRINEX PROG / DATE" (program, "dd-Mon-yy hh:mm"), then the RINEX header
//   unchanged up to "END OF HEADER";
// - per epoch with flag 0 or 1: the epoch line, a clock line and one data
//   line per satellite.
//   * Epoch line: RINEX 3 its first 41 columns, RINEX 2 its first 32, then
//     the satellites' identifiers joined (RINEX 2 continuation lines and the
//     RINEX 3 satellite records give them). It is written as the character
//     difference to the previous epoch's line: an unchanged character becomes
//     a blank, a character changed to a blank becomes "&", trailing blanks are
//     left out. The first epoch, and the first after an event, is written
//     whole instead: RINEX 3 as it stands (it begins with ">"), RINEX 2 with
//     "&" in place of its first column. A changed satellite list is thus
//     carried by the same difference.
//   * Clock line: the receiver clock offset; empty, since Morvex writes none
//     (an epoch that carries one is refused rather than lost).
//   * Data line: per observation type of the satellite's system, separated by
//     one blank, the value in thousandths (F14.3 without its point) as a
//     difference of up to order 3: the first value of an arc is "3&" and the
//     value, the next ones the first, second and from then on third
//     difference of the values of the arc. A blank value is an empty field
//     and ends the arc. A jump of about 1e7 (a difference whose digits above
//     the last five pass 100000) starts a new arc, as RNX2CRX, the reference
//     encoder, does, so that both give the same file. After the values, one
//     blank and
//     the loss-of-lock and signal-strength characters of all types (two per
//     type), written as the character difference to the satellite's previous
//     ones, trailing blanks left out; with no change the line ends with its
//     last value.
//   * A satellite that was not in the previous epoch, and every satellite
//     after a whole epoch line, starts all its arcs afresh. Its flags are
//     written in full in Compact RINEX 3.0, a blank as "&"; 1.0 writes them as
//     the difference to blanks.
//   * Compact RINEX 1.0 gives a blank field no flags (its reader clears them);
//     a flag without its value, which 1.0 cannot hold, fails the file.
// - an event (flag 2 to 5): the epoch line whole (as above), then its special
//   records unchanged; no clock line. The next epoch line is written whole.
// Lines end in CR LF like every file Morvex writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "rinex/byte_sink.h"

namespace morvex::rinex {

// Highest order of the differences (the "3" of "3&").
constexpr int COMPACT_DIFFERENCE_ORDER = 3;

// "dd-Mon-yy hh:mm" of a header date text "yyyymmdd hhmmss ..." (the run
// date); the text itself, cut to 20 characters, when it is not of that form.
std::string CompactRinexDate(std::string_view run_date);

class CompactRinexEncoder : public ByteSink {
 public:
  // `next` must outlive the encoder; `what` names the file in messages.
  CompactRinexEncoder(ByteSink& next, std::string what, std::string program, std::string date);
  ~CompactRinexEncoder() override;
  CompactRinexEncoder(const CompactRinexEncoder&) = delete;
  CompactRinexEncoder& operator=(const CompactRinexEncoder&) = delete;

  void Write(std::string_view bytes) override;
  void Finish() override;
  const core::Status& status() const override;

 private:
  struct Arc;
  struct Satellite;

  // Text gathered without clearing memory first: space is reserved for the
  // longest piece, written through a pointer and then committed.
  class Text {
   public:
    char* Reserve(std::size_t bytes);
    void Commit(char* end) { m_size = static_cast<std::size_t>(end - m_data.get()); }
    void Append(std::string_view text);
    std::string_view View() const { return {m_data.get(), m_size}; }
    std::size_t size() const { return m_size; }
    void Clear() { m_size = 0; }

   private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
  };

  void Line(std::string_view line);
  void HeaderLine(std::string_view line);
  void EpochLine(std::string_view line);
  // One satellite's record: RINEX 3 its line, RINEX 2 its lines joined.
  void SatelliteRecord(std::string_view id, std::string_view fields, int types);
  void WriteEpoch();
  void WriteDataLine(Satellite& sat, std::string_view id, std::string_view fields, int types);
  void Put(std::string_view text);
  void EndLine();
  void Fail(const std::string& reason);
  Satellite* Find(std::string_view id);

  enum class Part { kVersion, kHeader, kEpoch, kEpochIds, kSatellites, kSpecial, kBroken };

  ByteSink& m_next;
  std::string m_what;
  std::string m_program;
  std::string m_date;
  core::Status m_status;
  bool m_finished = false;

  std::string m_partial;  // the start of a line not yet ended
  Text m_out;             // compact text not yet passed on
  std::int64_t m_lineNumber = 0;

  Part m_part = Part::kVersion;
  bool m_rinex3 = false;
  int m_rinex2Types = 0;
  int m_rinex3Types[26] = {};  // by system letter A..Z

  // The epoch being read: its line, the identifiers, and the data lines of
  // the satellites read so far, which follow the epoch line once the list of
  // satellites is complete.
  std::string m_epoch;
  std::string m_ids;
  Text m_data;
  std::string m_row;                 // RINEX 2: the lines of the satellite being read, joined
  std::size_t m_satellitesRead = 0;  // RINEX 2: of the identifiers of the epoch line
  int m_count = 0;                   // satellites or special records announced
  int m_pending = 0;                 // lines still to come
  int m_linesPerSatellite = 1;

  std::string m_previousEpoch;  // the last epoch text written, for the difference
  bool m_wholeEpoch = true;     // the next epoch line is written whole
  std::uint64_t m_epochSerial = 0;
  std::vector<Satellite> m_satellites;     // by system letter and number
  std::string m_flags;                     // scratch
  std::string m_written;                   // scratch
  std::string m_padded;                    // scratch: a cut line padded to its last type
  std::vector<std::size_t> m_blankFields;  // scratch: blank fields of a Compact RINEX 1.0 line
};

}  // namespace morvex::rinex
