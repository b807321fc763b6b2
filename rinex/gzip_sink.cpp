#include "rinex/gzip_sink.h"

#include <algorithm>
#include <exception>

#if MORVEX_HAVE_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>

#include <climits>
#endif

namespace morvex::rinex {

namespace {

// Blocks in flight before the caller deflates one itself: memory for a few
// blocks buys the helpers the slack to keep up with a caller that writes in
// bursts.
constexpr std::size_t MAX_QUEUED_BLOCKS = 8;

#if !MORVEX_HAVE_LIBDEFLATE
// zlib's window bits plus 16: a gzip header and trailer instead of zlib's own.
constexpr int GZIP_WINDOW_BITS = 15 + 16;
constexpr int MEMORY_LEVEL = 8;  // zlib's default
#endif

// Room for a member, not cleared first: only the pages the member fills are
// ever touched.
struct MemberBuffer {
  std::unique_ptr<char[]> data;
  std::size_t capacity = 0;
  char* Room(std::size_t bytes) {
    if (capacity < bytes) {
      data = std::make_unique_for_overwrite<char[]>(bytes);
      capacity = bytes;
    }
    return data.get();
  }
};

}  // namespace

// Makes whole gzip members; one per thread, as neither library's state may
// be shared.
class GzipSink::Compressor {
 public:
  explicit Compressor(int level) {
#if MORVEX_HAVE_LIBDEFLATE
    m_compressor = libdeflate_alloc_compressor(level);
#else
    m_ready = deflateInit2(&m_z, level, Z_DEFLATED, GZIP_WINDOW_BITS, MEMORY_LEVEL,
                           Z_DEFAULT_STRATEGY) == Z_OK;
#endif
  }
  ~Compressor() {
#if MORVEX_HAVE_LIBDEFLATE
    if (m_compressor != nullptr) libdeflate_free_compressor(m_compressor);
#else
    if (m_ready) deflateEnd(&m_z);
#endif
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // The gzip member of `text` (at most BLOCK_BYTES) at the start of
  // `member`, which grows as needed; its size, 0 when the library could not
  // make it (no memory for its state). A member is never empty.
  std::size_t Compress(const std::vector<char>& text, MemberBuffer& member) {
#if MORVEX_HAVE_LIBDEFLATE
    if (m_compressor == nullptr) return 0;
    char* out = member.Room(libdeflate_gzip_compress_bound(m_compressor, text.size()));
    return libdeflate_gzip_compress(m_compressor, text.data(), text.size(), out, member.capacity);
#else
    if (!m_ready || deflateReset(&m_z) != Z_OK) return 0;
    char* out = member.Room(deflateBound(&m_z, static_cast<uLong>(text.size())));
    m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    m_z.avail_in = static_cast<uInt>(text.size());
    m_z.next_out = reinterpret_cast<Bytef*>(out);
    m_z.avail_out = static_cast<uInt>(member.capacity);
    if (deflate(&m_z, Z_FINISH) != Z_STREAM_END) return 0;
    return member.capacity - m_z.avail_out;
#endif
  }

 private:
#if MORVEX_HAVE_LIBDEFLATE
  libdeflate_compressor* m_compressor = nullptr;
#else
  z_stream m_z{};
  bool m_ready = false;
#endif
};

struct GzipSink::Block {
  enum class State { kQueued, kCompressing, kDone };
  State state = State::kQueued;
  std::vector<char> text;
  MemberBuffer member;  // its first memberBytes
  std::size_t memberBytes = 0;
  std::exception_ptr error;  // what compressing it threw on a helper
};

// Blocks are used again once passed on: their memory is then already mapped.
std::unique_ptr<GzipSink::Block> GzipSink::NewBlock() {
  std::unique_ptr<Block> block;
  if (m_spare.empty()) {
    block = std::make_unique<Block>();
    block->text.reserve(BLOCK_BYTES);
  } else {
    block = std::move(m_spare.back());
    m_spare.pop_back();
    block->state = Block::State::kQueued;
    block->text.clear();
    block->memberBytes = 0;
    block->error = nullptr;
  }
  return block;
}

const char* GzipSink::DeflateLibrary() {
#if MORVEX_HAVE_LIBDEFLATE
  return "libdeflate";
#else
  return "zlib";
#endif
}

GzipSink::GzipSink(ByteSink& next, std::string what, int level, int threads)
    : m_next(next), m_what(std::move(what)), m_level(level), m_threads(std::max(threads, 0)) {}

GzipSink::~GzipSink() {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  for (std::thread& helper : m_helpers) helper.join();
}

const core::Status& GzipSink::status() const { return m_status.ok() ? m_next.status() : m_status; }

void GzipSink::Fail(const char* reason) {
  if (m_status.ok()) m_status = core::Status::Error("Cannot compress " + m_what + ": " + reason);
}

void GzipSink::Write(std::string_view bytes) {
  if (!ok() || m_finished) return;
  while (!bytes.empty()) {
    if (m_filling == nullptr) m_filling = NewBlock();
    std::vector<char>& text = m_filling->text;
    const std::size_t take = std::min(bytes.size(), BLOCK_BYTES - text.size());
    text.insert(text.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    bytes.remove_prefix(take);
    if (text.size() == BLOCK_BYTES) {
      Submit();
      if (!ok()) return;
    }
  }
}

void GzipSink::Finish() {
  if (!ok() || m_finished) return;
  m_finished = true;
  // An empty text still makes a gzip file: one empty member.
  if (m_filling != nullptr || (!m_wroteMember && m_blocks.empty())) {
    if (m_filling == nullptr) m_filling = NewBlock();
    Submit();
  }
  Drain(0);
  if (ok()) m_next.Finish();
}

void GzipSink::Compress(Block& block, Compressor& compressor) {
  block.memberBytes = compressor.Compress(block.text, block.member);
}

void GzipSink::Pass(Block& block) {
  if (block.error) std::rethrow_exception(block.error);
  if (block.memberBytes == 0) {
    Fail("no memory to deflate");
    return;
  }
  if (ok()) m_next.Write(std::string_view(block.member.data.get(), block.memberBytes));
  m_wroteMember = true;
}

void GzipSink::Submit() {
  std::unique_ptr<Block> block = std::move(m_filling);
  if (m_own == nullptr) m_own = std::make_unique<Compressor>(m_level);
  if (m_threads == 0) {
    Compress(*block, *m_own);
    Pass(*block);
    m_spare.push_back(std::move(block));
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Helpers start with the first full block: a short file never starts one.
    while (static_cast<int>(m_helpers.size()) < m_threads)
      m_helpers.emplace_back([this] { Help(); });
    m_blocks.push_back(std::move(block));
  }
  m_changed.notify_all();
  // The caller deflates only when the helpers fall this far behind: until
  // then its time goes to the text only it can make.
  Drain(MAX_QUEUED_BLOCKS);
}

void GzipSink::Drain(std::size_t limit) {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    while (!m_blocks.empty() && m_blocks.front()->state == Block::State::kDone) {
      std::unique_ptr<Block> done = std::move(m_blocks.front());
      m_blocks.pop_front();
      lock.unlock();
      Pass(*done);
      m_spare.push_back(std::move(done));
      lock.lock();
    }
    if (m_blocks.size() <= limit) return;
    // Too many in flight: deflate a block no helper has taken yet, here,
    // rather than wait idle; else wait for the oldest.
    const auto queued = std::find_if(m_blocks.begin(), m_blocks.end(), [](const auto& b) {
      return b->state == Block::State::kQueued;
    });
    if (queued != m_blocks.end()) {
      Block& block = **queued;
      block.state = Block::State::kCompressing;
      lock.unlock();
      Compress(block, *m_own);
      lock.lock();
      block.state = Block::State::kDone;
      continue;
    }
    m_changed.wait(lock, [this] { return m_blocks.front()->state == Block::State::kDone; });
  }
}

void GzipSink::Help() {
  std::unique_ptr<Compressor> compressor;
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    std::deque<std::unique_ptr<Block>>::iterator queued;
    m_changed.wait(lock, [this, &queued] {
      queued = std::find_if(m_blocks.begin(), m_blocks.end(),
                            [](const auto& b) { return b->state == Block::State::kQueued; });
      return m_stop || queued != m_blocks.end();
    });
    if (m_stop) return;
    Block& block = **queued;
    block.state = Block::State::kCompressing;
    lock.unlock();
    try {
      if (compressor == nullptr) compressor = std::make_unique<Compressor>(m_level);
      Compress(block, *compressor);
    } catch (...) {
      block.error = std::current_exception();
    }
    lock.lock();
    block.state = Block::State::kDone;
    m_changed.notify_all();
  }
}

}  // namespace morvex::rinex
