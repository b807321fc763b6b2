#include "rinex/gzip_sink.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace morvex::rinex {

namespace {

constexpr std::size_t OUT_BYTES = 256 * 1024;
// zlib's window bits plus 16: a gzip header and trailer instead of zlib's own.
constexpr int GZIP_WINDOW_BITS = 15 + 16;
constexpr int MEMORY_LEVEL = 8;  // zlib's default

}  // namespace

struct GzipSink::Stream {
  z_stream z{};
  bool initialised = false;
};

GzipSink::GzipSink(ByteSink& next, std::string what, int level)
    : m_next(next), m_what(std::move(what)), m_stream(std::make_unique<Stream>()) {
  m_out.resize(OUT_BYTES);
  if (deflateInit2(&m_stream->z, level, Z_DEFLATED, GZIP_WINDOW_BITS, MEMORY_LEVEL,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    Fail("zlib cannot start a stream");
    return;
  }
  m_stream->initialised = true;
}

GzipSink::~GzipSink() {
  if (m_stream->initialised) deflateEnd(&m_stream->z);
}

const core::Status& GzipSink::status() const { return m_status.ok() ? m_next.status() : m_status; }

void GzipSink::Fail(const char* reason) {
  if (m_status.ok()) m_status = core::Status::Error("Cannot compress " + m_what + ": " + reason);
}

bool GzipSink::Deflate(std::string_view bytes, bool finish) {
  z_stream& z = m_stream->z;
  // zlib counts in unsigned int: a larger piece goes in parts.
  do {
    const std::size_t piece = std::min<std::size_t>(bytes.size(), UINT_MAX);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(piece);
    bytes.remove_prefix(piece);
    const int flush = finish && bytes.empty() ? Z_FINISH : Z_NO_FLUSH;
    int result = Z_OK;
    do {
      z.next_out = reinterpret_cast<Bytef*>(m_out.data());
      z.avail_out = static_cast<uInt>(m_out.size());
      result = deflate(&z, flush);
      if (result == Z_STREAM_ERROR) {
        Fail("zlib failed");
        return false;
      }
      const std::size_t made = m_out.size() - z.avail_out;
      if (made > 0) {
        m_next.Write(std::string_view(m_out.data(), made));
        if (!m_next.ok()) return false;
      }
    } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  } while (!bytes.empty());
  return true;
}

void GzipSink::Write(std::string_view bytes) {
  if (!ok() || m_finished || bytes.empty()) return;
  Deflate(bytes, false);
}

void GzipSink::Finish() {
  if (ok() && !m_finished) {
    m_finished = true;
    if (Deflate(std::string_view(), true)) m_next.Finish();
  }
}

}  // namespace morvex::rinex
