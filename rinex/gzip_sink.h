// A gzip file (RFC 1952) written as it is made: what is written comes out
// compressed to the next stage, so no uncompressed copy ever reaches the disk.
//
// The text is cut into blocks of BLOCK_BYTES, and each block becomes a gzip
// member of its own; concatenated members are one valid gzip file (gzip -d
// and zcat read them as one stream). Independent members let helper threads
// deflate several blocks at once, on both cores, while the caller goes on
// formatting and encoding the next text; the members reach the next stage in
// order, from the caller's thread. Blocks are cut at fixed offsets of the
// text, so the same text always gives the same bytes, however it is handed
// over and whichever thread deflates which block. The gzip headers carry no
// name and a zero time stamp.
//
// Deflate is libdeflate's where the build has it (about four times faster
// than zlib's at the same level, for a file 1 % larger), zlib's otherwise.
//
// Owned by one text writer: Write and Finish come from one thread. What a
// helper throws (out of memory) is thrown again there.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/status.h"
#include "rinex/byte_sink.h"

namespace morvex::rinex {

class GzipSink : public ByteSink {
 public:
  // The level of the gzip command.
  static constexpr int DEFAULT_LEVEL = 6;
  // Text per member: large enough that the context lost at each cut costs
  // well under a tenth of a percent, small enough that a few blocks in
  // flight keep memory low.
  static constexpr std::size_t BLOCK_BYTES = 2 << 20;

  // `next` must outlive this stage; `what` names the file in messages.
  // `threads` helpers deflate beside the caller (0: the caller does it all).
  GzipSink(ByteSink& next, std::string what, int level = DEFAULT_LEVEL, int threads = 0);
  ~GzipSink() override;
  GzipSink(const GzipSink&) = delete;
  GzipSink& operator=(const GzipSink&) = delete;

  void Write(std::string_view bytes) override;
  void Finish() override;
  const core::Status& status() const override;

  // The library that deflates: "libdeflate" or "zlib".
  static const char* DeflateLibrary();

 private:
  class Compressor;
  struct Block;

  std::unique_ptr<Block> NewBlock();
  // Queues the block being filled (or compresses it at once without helpers).
  void Submit();
  // Passes on the members at the head of the queue that are ready, and goes
  // on (deflating a queued block itself, or waiting) until at most `limit`
  // blocks are in flight.
  void Drain(std::size_t limit);
  void Compress(Block& block, Compressor& compressor);
  void Help();
  void Pass(Block& block);
  void Fail(const char* reason);

  ByteSink& m_next;
  std::string m_what;
  const int m_level;
  const int m_threads;
  bool m_finished = false;
  bool m_wroteMember = false;
  core::Status m_status;

  std::unique_ptr<Block> m_filling;
  std::vector<std::unique_ptr<Block>> m_spare;  // passed on, to be filled again
  std::unique_ptr<Compressor> m_own;            // the caller's

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::unique_ptr<Block>> m_blocks;  // in order; the oldest is passed on next
  bool m_stop = false;
  std::vector<std::thread> m_helpers;  // started with the first full block
};

}  // namespace morvex::rinex
