// gzip data inflated with zlib. A file of several members (as gzip -c a b, or
// Morvex's own block-parallel gzip writes) is one text; a member cut short or
// damaged (bad deflate data, wrong CRC-32 or length) is an error with the
// reason, never the end of the text.
#pragma once

#include <memory>

#include "rinex/reader/text_source.h"

namespace morvex::rinex {

class GzipByteSource : public ByteSource {
 public:
  // Reads the compressed bytes from `compressed`, which it owns.
  explicit GzipByteSource(std::unique_ptr<ByteSource> compressed);
  ~GzipByteSource() override;
  GzipByteSource(const GzipByteSource&) = delete;
  GzipByteSource& operator=(const GzipByteSource&) = delete;

  std::size_t Read(char* into, std::size_t size) override;
  std::size_t RemainingFileBytes() const override;

 private:
  struct Stream;
  bool Refill();

  std::unique_ptr<ByteSource> m_compressed;
  std::unique_ptr<Stream> m_stream;
  std::unique_ptr<char[]> m_input;  // not cleared: always written before it is read
  bool m_inputEnded = false;
  bool m_inMember = false;  // a member has begun and not yet ended
  bool m_done = false;
  long long m_member = 0;  // members begun, for messages
};

}  // namespace morvex::rinex
