/*
 * Writes one output file through a temporary file. Open creates the file and keeps a second
 * descriptor as its lock. Text gathers in m_buffer through Write, Reserve/Advance and the field
 * writers, and Flush hands the buffered bytes to Emit. Emit sends them straight to the file or
 * into the first encoding stage. Finish flushes, finishes the stages and closes the file, removing
 * it on any failure; Publish renames it to the final name, or the caller renames it and calls
 * Disown. Abandon, which the destructor and Open also run, removes whatever is left.
 */
#include "rinex/text_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/files.h"
#include "core/os_files.h"
#include "core/path_text.h"
#include "rinex/compact_rinex.h"
#include "rinex/gzip_sink.h"

namespace morvex::rinex {

namespace {

// The last stage: the temporary file itself.
class FileSink : public ByteSink {
 public:
  FileSink(std::FILE* file, std::string what) : m_file(file), m_what(std::move(what)) {}
  void Write(std::string_view bytes) override {
    // After the first failure nothing more is written. errno is cleared first so a stale value is
    // not reported, and EIO is used when fwrite sets none.
    if (!m_status.ok() || bytes.empty()) return;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
      m_status =
          core::Status::Error("Cannot write " + core::PathError(m_what, errno != 0 ? errno : EIO));
    }
  }
  void Finish() override {}  // the text writer flushes and closes the file
  const core::Status& status() const override { return m_status; }

 private:
  std::FILE* m_file;
  std::string m_what;
  core::Status m_status;
};

}  // namespace

TextWriter::~TextWriter() { Abandon(); }

core::Status TextWriter::Open(const std::filesystem::path& final_path,
                              const OutputEncoding& encoding) {
  // Reopening a writer discards any unfinished earlier file before the new one is made.
  Abandon();
  m_final = final_path;
  m_status = core::Status::Ok();
  m_used = 0;
  int error_number = 0;
  if (!core::CreateUniqueFile(core::PathToUtf8(final_path), std::string(TEMPORARY_SUFFIX), &m_file,
                              &m_temporary, &error_number)
           .ok()) {
    m_file = nullptr;
    m_temporary.clear();
    Fail("create", error_number);
    return m_status;
  }
  // The duplicate keeps the lock after the fclose in Finish until Publish, Disown or Abandon
  // releases it.
  m_lockFd = core::DuplicateDescriptor(fileno(m_file));
  // The buffer below is the only one: blocks go to the system unchanged.
  std::setvbuf(m_file, nullptr, _IONBF, 0);
  m_buffer.resize(BUFFER_BYTES);
  if (encoding.gzip || encoding.compactRinex) {
    const std::string what = core::PathToUtf8(final_path);
    // Stages are pushed from the file outward, each writing into the one pushed before it. With
    // both flags, text is first encoded to Compact RINEX, then gzipped, then written.
    m_stages.push_back(std::make_unique<FileSink>(m_file, what));
    if (encoding.gzip) {
      m_stages.push_back(std::make_unique<GzipSink>(*m_stages.back(), what, GzipSink::DEFAULT_LEVEL,
                                                    encoding.gzipThreads));
    }
    if (encoding.compactRinex) {
      m_stages.push_back(std::make_unique<CompactRinexEncoder>(*m_stages.back(), what,
                                                               encoding.program, encoding.date));
    }
    // Only the outermost stage's status is checked after construction.
    if (!m_stages.back()->ok()) m_status = m_stages.back()->status();
  }
  return m_status;
}

void TextWriter::DropStages() {
  // The first in line goes first: each stage refers to the one behind it.
  while (!m_stages.empty()) m_stages.pop_back();
}

void TextWriter::Fail(const char* action, int error_number) {
  if (!m_status.ok()) return;
  m_status = core::Status::Error(
      std::string("Cannot ") + action + " " +
      core::PathError(core::PathToUtf8(m_final), error_number != 0 ? error_number : EIO));
}

void TextWriter::Emit(const char* data, std::size_t size) {
  if (size == 0) return;
  // Once m_status holds an error, or with no file, the bytes are dropped.
  if (m_file != nullptr && m_status.ok()) {
    if (!m_stages.empty()) {
      ByteSink& first = *m_stages.back();
      first.Write(std::string_view(data, size));
      if (!first.ok()) m_status = first.status();
    } else {
      errno = 0;
      if (std::fwrite(data, 1, size, m_file) != size) Fail("write", errno);
    }
  }
  // After a failure the text is dropped: the file will not be committed.
}

void TextWriter::Flush() {
  Emit(m_buffer.data(), m_used);
  m_used = 0;
}

char* TextWriter::Reserve(std::size_t bytes) {
  // Flushes only when the free room is short. With 1,048,570 of 1,048,576 bytes used, reserving 40
  // flushes first, and the returned pointer is then at the buffer's start.
  if (m_buffer.size() - m_used < bytes) Flush();
  if (m_buffer.size() < bytes) m_buffer.resize(bytes);  // only for a misuse; stays safe
  return m_buffer.data() + m_used;
}

void TextWriter::Write(std::string_view text) {
  while (!text.empty()) {
    // Text of any length passes through the buffer in pieces of the remaining room, in order.
    if (m_used == m_buffer.size()) Flush();
    const std::size_t room = m_buffer.size() - m_used;
    const std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(m_buffer.data() + m_used, text.data(), n);
    m_used += n;
    text.remove_prefix(n);
  }
}

void TextWriter::WriteBlock(std::string_view text) {
  // A text under a quarter of the buffer (262,144 bytes) is copied. A larger one flushes the
  // buffered text first, so order is kept, then goes out without a copy.
  if (text.size() < m_buffer.size() / 4) {
    Write(text);
    return;
  }
  Flush();
  Emit(text.data(), text.size());
}

void TextWriter::WriteLines(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // A last piece with no "\n" is written without a line end.
    if (end == std::string_view::npos) {
      Write(text);
      return;
    }
    Write(text.substr(0, end));
    EndLine();
    text.remove_prefix(end + 1);
  }
}

void TextWriter::Text(std::string_view text, int width, int max_chars, bool left) {
  std::size_t length = text.size();
  if (max_chars >= 0 && length > static_cast<std::size_t>(max_chars)) {
    length = static_cast<std::size_t>(max_chars);
  }
  // An upper bound on what PutText writes: the kept characters plus the width. A 60-character name
  // with width 60 reserves 120.
  const std::size_t room = length + static_cast<std::size_t>(width > 0 ? width : 0);
  if (room <= BUFFER_BYTES) {
    Advance(PutText(Reserve(room), text, width, max_chars, left));
    return;
  }
  // A text longer than the buffer (never a RINEX field) goes out in pieces.
  const int pad = width - static_cast<int>(length);
  if (!left) Spaces(pad);
  Write(text.substr(0, length));
  if (left) Spaces(pad);
}

core::Status TextWriter::Finish() {
  if (m_file == nullptr) {
    if (m_status.ok()) m_status = core::Status::Error("Cannot write " + core::PathToUtf8(m_final));
    return m_status;
  }
  Flush();
  // Stages are finished only when nothing has failed, and before DropStages destroys them and the
  // file is flushed.
  if (m_status.ok() && !m_stages.empty()) {
    ByteSink& first = *m_stages.back();
    first.Finish();
    if (!first.ok()) m_status = first.status();
  }
  DropStages();
  errno = 0;
  // fflush and ferror catch errors the unbuffered writes left unreported; a failed fclose below
  // also fails the file.
  if (m_status.ok() && (std::fflush(m_file) != 0 || std::ferror(m_file) != 0)) Fail("write", errno);
  errno = 0;
  const int closed = std::fclose(m_file);
  m_file = nullptr;
  if (closed != 0) Fail("write", errno);
  // On failure the temporary file is removed before the lock is released. The cleared path makes
  // IsFinished false.
  if (!m_status.ok()) {
    std::error_code ignored;
    std::filesystem::remove(m_temporary, ignored);
    m_temporary.clear();
    ReleaseLock();
  }
  return m_status;
}

core::Status TextWriter::Publish() {
  // Only a closed file with its temporary path still kept and no error can be published.
  if (!IsFinished()) {
    if (m_status.ok()) m_status = core::Status::Error("Cannot write " + core::PathToUtf8(m_final));
    return m_status;
  }
  std::error_code error;
  std::filesystem::rename(m_temporary, m_final, error);
  // A failed rename removes the temporary file; either way Disown then clears the path and lock,
  // so a later Abandon removes nothing.
  if (error) {
    Fail("write", error.value());
    std::filesystem::remove(m_temporary, error);
  }
  Disown();
  return m_status;
}

void TextWriter::Disown() {
  m_temporary.clear();
  ReleaseLock();
}

void TextWriter::ReleaseLock() {
  if (m_lockFd >= 0) close(m_lockFd);
  m_lockFd = -1;
}

core::Status TextWriter::Commit() {
  // Publish runs only after Finish succeeds.
  core::Status finished = Finish();
  if (!finished.ok()) return finished;
  return Publish();
}

void TextWriter::Abandon() {
  // Each step checks what is left, so a call after Publish, Disown or an earlier Abandon only
  // resets m_used.
  DropStages();
  if (m_file != nullptr) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  if (!m_temporary.empty()) {
    std::error_code ignored;
    std::filesystem::remove(m_temporary, ignored);
    m_temporary.clear();
  }
  ReleaseLock();  // only once the file is gone: it is never seen unlocked
  m_used = 0;
}

}  // namespace morvex::rinex
