// One RINEX output file. Text is gathered in a large buffer and written in big
// blocks to a temporary file beside the final name ("<name>.Ab3xYz.part",
// created exclusively, so that two conversions of one input never share it,
// and locked until it is published or removed, so that a later conversion
// removes it only once no living process holds it);
// Finish writes out and closes it, Publish gives it the final name. A failed or
// cancelled conversion never leaves half a file under a RINEX name, and the
// files of one input can be published together once all are complete. Every
// "\n" of the formats becomes CR LF here.
//
// The text may reach the file through stages (rinex/byte_sink.h): as Compact
// RINEX, gzipped, or both; the writers see the same interface either way.
//
// The first write error (a full disk included) is kept with the system's
// reason; later writes do nothing. Owned by one writer on one thread.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "core/status.h"
#include "rinex/byte_sink.h"
#include "rinex/number_format.h"

namespace morvex::rinex {

// How the text reaches the file. The default writes it as it is.
struct OutputEncoding {
  bool compactRinex = false;  // observation files only: Compact RINEX
  bool gzip = false;
  int gzipThreads = 0;  // helpers deflating beside the writer's thread
  std::string program;  // "CRINEX PROG / DATE" of Compact RINEX
  std::string date;
};

class TextWriter {
 public:
  static constexpr std::size_t BUFFER_BYTES = 1 << 20;
  // Of the temporary file: "<name>.Ab3xYz.part".
  static constexpr std::string_view TEMPORARY_SUFFIX = ".part";

  TextWriter() = default;
  ~TextWriter();  // abandons an uncommitted file
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Creates a new temporary file for `final_path`; nothing existing is touched.
  core::Status Open(const std::filesystem::path& final_path, const OutputEncoding& encoding = {});

  // Room for at least `bytes` more characters at the returned pointer; hand the
  // end of what was written to Advance. `bytes` must not exceed BUFFER_BYTES.
  char* Reserve(std::size_t bytes);
  void Advance(char* end) { m_used = static_cast<std::size_t>(end - m_buffer.data()); }

  void Write(std::string_view text);
  // Finished lines (their line ends already CR LF), written as they are; a
  // large block goes out without passing through the buffer.
  void WriteBlock(std::string_view text);
  // Text whose lines end in "\n"; each becomes CR LF.
  void WriteLines(std::string_view text);
  void EndLine() { Write("\r\n"); }

  // The field writers of number_format.h, with room reserved for any value.
  void Fixed(double value, int width, int precision, bool zero_pad = false) {
    Advance(PutFixed(Reserve(FIELD_MAX_CHARS), value, width, precision, zero_pad));
  }
  void Exponent(double value, int width, int precision, bool upper = false) {
    Advance(PutExponent(Reserve(FIELD_MAX_CHARS), value, width, precision, upper));
  }
  void Int(long long value, int width, bool zero_pad = false) {
    Advance(PutInt(Reserve(FIELD_MAX_CHARS), value, width, zero_pad));
  }
  // "%-W.Ms" / "%W.Ms"; max_chars < 0 for no limit.
  void Text(std::string_view text, int width, int max_chars = -1, bool left = true);
  void Spaces(int count) {
    Advance(PutSpaces(Reserve(static_cast<std::size_t>(count > 0 ? count : 0)), count));
  }

  bool ok() const { return m_status.ok(); }
  bool IsOpen() const { return m_file != nullptr; }
  // Finished and waiting to be published.
  bool IsFinished() const { return m_file == nullptr && !m_temporary.empty() && m_status.ok(); }
  const core::Status& status() const { return m_status; }
  const std::filesystem::path& final_path() const { return m_final; }
  const std::filesystem::path& temporary_path() const { return m_temporary; }

  // Writes what is buffered and closes the temporary file; on failure it is
  // removed. The final name is not touched yet.
  core::Status Finish();
  // Renames the finished temporary file to the final name.
  core::Status Publish();
  // The caller has renamed the finished temporary file itself (a set of files
  // published together, core::CommitFiles): nothing is left to remove.
  void Disown();
  // Finish and Publish.
  core::Status Commit();
  // Closes and removes the temporary file; the final name is not touched.
  void Abandon();

 private:
  void Flush();
  // Sends bytes to the file, in order after everything sent before.
  void Emit(const char* data, std::size_t size);
  void Fail(const char* action, int error_number);
  void DropStages();
  void ReleaseLock();

  std::FILE* m_file = nullptr;
  // A second descriptor of the temporary file: it keeps the file's lock
  // (core::CreateUniqueFile) from the close in Finish until the file is
  // published or removed.
  int m_lockFd = -1;
  // The stages in front of the file, the last one first in line; empty for
  // plain text.
  std::vector<std::unique_ptr<ByteSink>> m_stages;
  std::filesystem::path m_final;
  std::filesystem::path m_temporary;
  // Not cleared when made: a small file (a navigation file, a report)
  // touches only the pages it fills.
  std::vector<char, core::UninitializedAllocator<char>> m_buffer;
  std::size_t m_used = 0;
  core::Status m_status;
};

}  // namespace morvex::rinex
