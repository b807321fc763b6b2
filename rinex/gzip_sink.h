// A gzip stream (RFC 1952) made with zlib's deflate: what is written comes out
// compressed to the next stage, so no uncompressed copy ever reaches the disk.
// The gzip header carries no name and a zero time stamp, so the same text
// always gives the same bytes.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "rinex/byte_sink.h"

namespace morvex::rinex {

class GzipSink : public ByteSink {
 public:
  // zlib's own default level (6), the level of the gzip command.
  static constexpr int DEFAULT_LEVEL = 6;

  // `next` must outlive this stage; `what` names the file in messages.
  GzipSink(ByteSink& next, std::string what, int level = DEFAULT_LEVEL);
  ~GzipSink() override;
  GzipSink(const GzipSink&) = delete;
  GzipSink& operator=(const GzipSink&) = delete;

  void Write(std::string_view bytes) override;
  void Finish() override;
  const core::Status& status() const override;

 private:
  struct Stream;
  bool Deflate(std::string_view bytes, bool finish);
  void Fail(const char* reason);

  ByteSink& m_next;
  std::string m_what;
  std::unique_ptr<Stream> m_stream;
  std::vector<char> m_out;
  bool m_finished = false;
  core::Status m_status;
};

}  // namespace morvex::rinex
