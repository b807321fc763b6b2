#include "rinex/reader/gzip_source.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>

namespace morvex::rinex {

namespace {

constexpr std::size_t INPUT_CHUNK = 256 * 1024;
// zlib's window bits for a gzip wrapper (header, CRC-32 and length checked).
constexpr int GZIP_WINDOW_BITS = 16 + MAX_WBITS;
constexpr unsigned char GZIP_MAGIC_0 = 0x1f;
constexpr unsigned char GZIP_MAGIC_1 = 0x8b;

}  // namespace

struct GzipByteSource::Stream {
  z_stream z{};
  bool ready = false;
};

GzipByteSource::GzipByteSource(std::unique_ptr<ByteSource> compressed)
    : m_compressed(std::move(compressed)), m_stream(std::make_unique<Stream>()) {
  m_input.reset(new char[INPUT_CHUNK]);
  if (inflateInit2(&m_stream->z, GZIP_WINDOW_BITS) != Z_OK) {
    Fail("Cannot start reading gzip data: out of memory");
    m_done = true;
    return;
  }
  m_stream->ready = true;
}

GzipByteSource::~GzipByteSource() {
  if (m_stream->ready) inflateEnd(&m_stream->z);
}

std::size_t GzipByteSource::RemainingFileBytes() const {
  // The text is several times the compressed size; a hint only.
  constexpr std::size_t TYPICAL_RATIO = 4;
  return m_compressed->RemainingFileBytes() * TYPICAL_RATIO;
}

bool GzipByteSource::Refill() {
  z_stream& z = m_stream->z;
  if (z.avail_in > 0 || m_inputEnded) return z.avail_in > 0;
  const std::size_t got = m_compressed->Read(m_input.get(), INPUT_CHUNK);
  if (got == 0) {
    m_inputEnded = true;
    if (!m_compressed->status().ok()) Fail(m_compressed->status().message());
    return false;
  }
  z.next_in = reinterpret_cast<Bytef*>(m_input.get());
  z.avail_in = static_cast<uInt>(got);
  return true;
}

std::size_t GzipByteSource::Read(char* into, std::size_t size) {
  if (m_done || size == 0) return 0;
  z_stream& z = m_stream->z;
  const std::size_t wanted = std::min<std::size_t>(size, UINT_MAX);
  z.next_out = reinterpret_cast<Bytef*>(into);
  z.avail_out = static_cast<uInt>(wanted);
  // Each pass either consumes input, produces output or ends: the input is
  // finite, so the loop is too.
  while (z.avail_out > 0) {
    if (!Refill()) {
      if (!m_status.ok()) {
        m_done = true;
        break;
      }
      if (m_inMember) {
        Fail("The gzip data end inside member " + std::to_string(m_member) +
             ": the file is cut short");
      }
      m_done = true;
      break;
    }
    if (!m_inMember) {
      // Between members: another member, or the end. Archives sometimes pad
      // a file with zero bytes; anything else is not gzip data.
      const auto* next = reinterpret_cast<const unsigned char*>(z.next_in);
      if (next[0] == 0) {
        while (z.avail_in > 0 && *z.next_in == 0) {
          ++z.next_in;
          --z.avail_in;
        }
        continue;
      }
      if (next[0] != GZIP_MAGIC_0 || (z.avail_in > 1 && next[1] != GZIP_MAGIC_1)) {
        Fail("Bytes after gzip member " + std::to_string(m_member) +
             " are not gzip data: the file is damaged");
        m_done = true;
        break;
      }
      if (m_member > 0 && inflateReset(&z) != Z_OK) {
        Fail("Cannot go on reading gzip data");
        m_done = true;
        break;
      }
      m_inMember = true;
      ++m_member;
    }
    const int result = inflate(&z, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      m_inMember = false;
      continue;
    }
    if (result == Z_OK) continue;
    // No progress with input and room for output would loop for ever.
    if (result == Z_BUF_ERROR && z.avail_in == 0) continue;
    const std::string detail = z.msg != nullptr ? z.msg : "zlib error " + std::to_string(result);
    Fail("The gzip data of member " + std::to_string(m_member) + " are damaged (" + detail + ")");
    m_done = true;
    break;
  }
  return wanted - z.avail_out;
}

}  // namespace morvex::rinex
