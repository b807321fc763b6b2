/*
 * Works out what an open file holds from its first bytes and stacks byte sources so that the
 * readers get plain RINEX text. OpenRinexText reads a head of up to HEAD_BYTES through a
 * FileByteSource and checks its first two bytes. For gzip it wraps the file source, with the head
 * given back by a PrefixedSource, in a GzipByteSource and reads a fresh head of inflated text.
 * That head is then given back in front of the remaining source, and a CompactRinexSource goes on
 * top when its first line carries the Compact RINEX label.
 */
#include "rinex/reader/text_source.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "rinex/reader/compact_source.h"
#include "rinex/reader/gzip_source.h"

namespace morvex::rinex {

namespace {

// Enough of the head for the magic numbers and the first line.
constexpr std::size_t HEAD_BYTES = 4096;
// Header labels start at this zero-based column, after 60 columns of content.
constexpr std::size_t LABEL_COLUMN = 60;
constexpr std::string_view COMPACT_LABEL = "CRINEX VERS   / TYPE";

// Bytes already read from a source, given again before the source's own.
class PrefixedSource : public ByteSource {
 public:
  PrefixedSource(std::string head, std::unique_ptr<ByteSource> rest)
      : m_head(std::move(head)), m_rest(std::move(rest)) {}
  // Head bytes are served first, and one call never returns head bytes and source bytes together,
  // so a short return is not the end of the data.
  std::size_t Read(char* into, std::size_t size) override {
    if (m_pos < m_head.size()) {
      const std::size_t n = std::min(size, m_head.size() - m_pos);
      std::memcpy(into, m_head.data() + m_pos, n);
      m_pos += n;
      return n;
    }
    return m_rest->Read(into, size);
  }
  // Status and the remaining byte count come from the wrapped source; unread head bytes are not
  // counted in RemainingFileBytes.
  const core::Status& status() const override { return m_rest->status(); }
  std::size_t RemainingFileBytes() const override { return m_rest->RemainingFileBytes(); }

 private:
  std::string m_head;
  std::size_t m_pos = 0;
  std::unique_ptr<ByteSource> m_rest;
};

class FailedSource : public ByteSource {
 public:
  explicit FailedSource(std::string reason) { Fail(std::move(reason)); }
  std::size_t Read(char*, std::size_t) override { return 0; }
};

// Up to HEAD_BYTES of the source, fewer only at its end.
std::string ReadHead(ByteSource& source) {
  std::string head(HEAD_BYTES, '\0');
  std::size_t got = 0;
  // A single Read may return fewer bytes than asked; only a return of 0 ends the loop.
  while (got < head.size()) {
    const std::size_t n = source.Read(head.data() + got, head.size() - got);
    if (n == 0) break;
    got += n;
  }
  head.resize(got);
  return head;
}

bool StartsCompactRinex(std::string_view head) {
  // Only the first line is checked; with no newline in the head, the whole head counts as that
  // line. A line of 80 characters with the label in columns 60 to 79 passes, and a line of 79
  // fails.
  const std::string_view first = head.substr(0, head.find('\n'));
  return first.size() >= LABEL_COLUMN + COMPACT_LABEL.size() &&
         first.substr(LABEL_COLUMN, COMPACT_LABEL.size()) == COMPACT_LABEL;
}

}  // namespace

std::size_t FileByteSource::Read(char* into, std::size_t size) {
  if (m_file == nullptr || size == 0) return 0;
  const std::size_t got = std::fread(into, 1, size, m_file);
  // fread returns 0 both at the end of the file and on an error; only ferror marks the failure.
  if (got == 0 && std::ferror(m_file)) Fail("A read error in the file");
  return got;
}

std::size_t FileByteSource::RemainingFileBytes() const {
  if (m_file == nullptr) return 0;
  // Measures by seeking to the end and back to the saved position; any failed tell or seek gives
  // 0, the value for unknown.
  const long at = std::ftell(m_file);
  if (at < 0 || std::fseek(m_file, 0, SEEK_END) != 0) return 0;
  const long size = std::ftell(m_file);
  if (std::fseek(m_file, at, SEEK_SET) != 0 || size < at) return 0;
  return static_cast<std::size_t>(size - at);
}

std::unique_ptr<ByteSource> OpenRinexText(std::FILE* file) {
  std::unique_ptr<ByteSource> source = std::make_unique<FileByteSource>(file);
  std::string head = ReadHead(*source);
  if (head.size() >= 2 && head[0] == '\x1f' && head[1] == '\x9d') {
    return std::make_unique<FailedSource>(
        "The file is compressed with Unix compress (.Z), which Morvex does not read: "
        "uncompress it first (gzip -d reads it)");
  }
  if (head.size() >= 2 && head[0] == '\x1f' && head[1] == '\x8b') {
    // The gzip source reads the compressed head again through PrefixedSource, and the new head is
    // inflated text, so the Compact RINEX check below sees the text inside the gzip.
    source = std::make_unique<GzipByteSource>(
        std::make_unique<PrefixedSource>(std::move(head), std::move(source)));
    head = ReadHead(*source);
  }
  // The head is copied rather than moved because StartsCompactRinex still reads it.
  source = std::make_unique<PrefixedSource>(head, std::move(source));
  if (StartsCompactRinex(head)) source = std::make_unique<CompactRinexSource>(std::move(source));
  return source;
}

}  // namespace morvex::rinex
