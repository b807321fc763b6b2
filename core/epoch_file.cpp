#include "core/epoch_file.h"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "core/files.h"
#include "core/os_files.h"
#include "core/path_text.h"

namespace morvex::core {

namespace {

constexpr std::size_t BUFFER_BYTES = 1 << 20;
// Records are read back through a window of the file of this size, taken
// from the system in one call each time the reader passes its end.
constexpr std::size_t WINDOW_BYTES = 1 << 20;
// Records are gathered in chunks of this size before they are written.
constexpr std::size_t CHUNK_BYTES = 1 << 20;
// Chunks the helper thread may hold, the one it writes included; the caller
// waits for it beyond that, so memory stays bounded however fast it appends.
constexpr std::size_t QUEUED_CHUNKS = 2;
constexpr std::size_t HEADER_BYTES = offsetof(Obs_Data, sat);
// After the header, one byte tells how the entries are stored: what an entry
// carries (`sat` up to the end of `d`, 71 bytes) or, when any of its reserved
// bytes is set, the whole 136-byte entry. The reserved bytes are zero in every
// record the decoders make, and leaving them out halves the bytes of a day's
// file that go through the page cache twice.
constexpr std::size_t PREFIX_BYTES = HEADER_BYTES + 1;
constexpr unsigned char ENTRIES_SLIM = 0;
constexpr unsigned char ENTRIES_FULL = 1;
constexpr std::size_t SLIM_FIRST = offsetof(Obs_Sat, sat);
constexpr std::size_t SLIM_END = offsetof(Obs_Sat, reserved2);
constexpr std::size_t SLIM_ENTRY_BYTES = SLIM_END - SLIM_FIRST;
static_assert(SLIM_ENTRY_BYTES == sizeof(ObsEntry));
static_assert(CHUNK_BYTES >= PREFIX_BYTES + sizeof(Obs_Sat) * MAX_EPOCH_SATELLITES);
static_assert(WINDOW_BYTES >= PREFIX_BYTES + sizeof(Obs_Sat) * MAX_EPOCH_SATELLITES);

std::size_t UsedEntries(std::int32_t n) {
  return static_cast<std::size_t>(n < 0 ? 0
                                        : (n > MAX_EPOCH_SATELLITES ? MAX_EPOCH_SATELLITES : n));
}

// Stored size of a record with `n` entries in use in the given form.
std::size_t StoredBytes(std::int32_t n, unsigned char form) {
  return PREFIX_BYTES +
         UsedEntries(n) * (form == ENTRIES_SLIM ? SLIM_ENTRY_BYTES : sizeof(Obs_Sat));
}

bool AllZero(const unsigned char* bytes, std::size_t count) {
  unsigned char any = 0;
  for (std::size_t i = 0; i < count; ++i) any |= bytes[i];
  return any == 0;
}

}  // namespace

// Writes chunks to the file in the order queued, on a thread of its own, each
// at its own offset straight from the chunk (the stream's buffer would copy
// every byte once more). A failed write is kept and every later chunk
// dropped: the file is lost anyway, and the caller learns of it at its next
// hand-off or at Finish.
class EpochFile::BackgroundWriter {
 public:
  explicit BackgroundWriter(int descriptor)
      : m_descriptor(descriptor), m_thread([this] { Run(); }) {}
  ~BackgroundWriter() { Finish(true); }
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Queues the first `bytes` of `chunk`, to go at `offset` of the file, and
  // gives it back as a buffer of CHUNK_BYTES to fill next. Returns the error
  // of a failed write seen so far, 0 if none.
  int Write(UninitializedBytes& chunk, std::size_t bytes, std::int64_t offset) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_queue.size() + (m_busy ? 1 : 0) < QUEUED_CHUNKS; });
    m_queue.push_back({std::move(chunk), bytes, offset});
    if (m_free.empty()) {
      chunk.resize(CHUNK_BYTES);
    } else {
      chunk = std::move(m_free.back());
      m_free.pop_back();
    }
    const int error = m_error;
    lock.unlock();
    m_changed.notify_all();
    return error;
  }

  // Waits until the chunks queued are written (with `discard`, only the one
  // being written) and ends the thread. Returns the error of the first failed
  // write, 0 if none.
  int Finish(bool discard = false) {
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
      if (discard) m_queue.clear();
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
    return m_error;
  }

 private:
  struct Queued {
    UninitializedBytes chunk;
    std::size_t bytes;
    std::int64_t offset;
  };

  // Writes all of `bytes` at `offset`; the system's error, 0 if none.
  int WriteAt(const unsigned char* data, std::size_t bytes, std::int64_t offset) const {
    std::size_t done = 0;
    while (done < bytes) {
      const std::int64_t wrote = core::WriteAt(m_descriptor, data + done, bytes - done,
                                               offset + static_cast<std::int64_t>(done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return wrote < 0 && errno != 0 ? errno : EIO;
      done += static_cast<std::size_t>(wrote);
    }
    return 0;
  }

  void Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
      if (m_queue.empty()) return;  // stopped with nothing left
      Queued queued = std::move(m_queue.front());
      m_queue.pop_front();
      m_busy = true;  // counts against the bound while it is written
      const bool skip = m_error != 0;
      lock.unlock();
      const int error = skip ? 0 : WriteAt(queued.chunk.data(), queued.bytes, queued.offset);
      lock.lock();
      if (error != 0) m_error = error;
      m_free.push_back(std::move(queued.chunk));
      m_busy = false;
      m_changed.notify_all();
    }
  }

  const int m_descriptor;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Queued> m_queue;
  std::vector<UninitializedBytes> m_free;
  bool m_busy = false;
  bool m_stop = false;
  int m_error = 0;
  std::thread m_thread;  // last: it starts once the members above exist
};

std::string PathError(const std::string& path, int error_number) {
  return path + ": " + ErrorText(error_number);
}

EpochFile::EpochFile() = default;
EpochFile::~EpochFile() { CloseAndRemove(); }

Status EpochFile::Open(const std::filesystem::path& path) {
  CloseAndRemove();
  m_path = path;
  errno = 0;
  m_file = OpenFile(path, "wb+");
  if (m_file == nullptr) {
    const int err = errno != 0 ? errno : EIO;
    m_path.clear();
    return Status::Error("Cannot create the temporary epoch file " +
                         PathError(PathToUtf8(path), err));
  }
  Reset();
  return Status::Ok();
}

Status EpochFile::CreateUnique(const std::filesystem::path& name, int* error_number) {
  CloseAndRemove();
  std::string stem = PathToUtf8(name);
  std::string suffix = PathToUtf8(name.extension());
  stem.resize(stem.size() - suffix.size());
  std::FILE* file = nullptr;
  Status created = CreateUniqueFile(stem, suffix, &file, &m_path, error_number);
  if (!created.ok()) {
    m_path.clear();
    return Status::Error("Cannot create the temporary epoch file " + created.message());
  }
  m_file = file;
  Reset();
  return Status::Ok();
}

void EpochFile::Reset() {
  // None of these is read before it is written; left uninitialised, the
  // pages of a buffer that a file never uses are never touched.
  if (m_buffer == nullptr) m_buffer = std::make_unique_for_overwrite<char[]>(BUFFER_BYTES);
  m_record.resize(PREFIX_BYTES + sizeof(Obs_Sat) * MAX_EPOCH_SATELLITES);
  m_chunk.resize(CHUNK_BYTES);
  m_chunkUsed = 0;
  m_window.resize(WINDOW_BYTES);
  m_windowOffset = 0;
  m_windowBytes = 0;
  std::setvbuf(m_file, m_buffer.get(), _IOFBF, BUFFER_BYTES);
  m_count = 0;
  m_endOffset = m_lastOffset = m_readIndex = m_readOffset = 0;
  m_writing = false;
  m_failed = false;
  m_error = 0;
}

void EpochFile::CloseAndRemove() {
  // The file goes: what is still queued need not be written.
  if (m_writer != nullptr) m_writer->Finish(true);
  m_writer.reset();
  m_chunkUsed = 0;
  // Removed while still open: its lock (CreateUnique) is held until it is
  // gone, so no other conversion ever finds it unlocked.
  if (!m_path.empty()) {
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
    m_path.clear();
  }
  if (m_file != nullptr) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  m_count = 0;
}

Status EpochFile::Append(const Obs_Data& record) {
  if (m_file == nullptr) return Status::Error("temporary epoch file is not open");
  if (!m_writing) {
    if (fseeko(m_file, static_cast<off_t>(m_endOffset), SEEK_SET) != 0) m_failed = true;
    m_writing = true;
  }
  const auto* from = reinterpret_cast<const unsigned char*>(&record);
  const std::size_t used = UsedEntries(record.n);
  unsigned char form = ENTRIES_SLIM;
  for (std::size_t i = 0; i < used && form == ENTRIES_SLIM; ++i) {
    const unsigned char* entry = from + HEADER_BYTES + i * sizeof(Obs_Sat);
    if (!AllZero(entry, SLIM_FIRST) || !AllZero(entry + SLIM_END, sizeof(Obs_Sat) - SLIM_END)) {
      form = ENTRIES_FULL;
    }
  }
  const std::size_t bytes = StoredBytes(record.n, form);
  // On the helper's side a record is stored straight into the chunk, which is
  // never smaller than a record; inline it goes through the stream's buffer.
  if (m_background && !m_failed && m_chunk.size() - m_chunkUsed < bytes) HandOffChunk();
  unsigned char* to = m_background ? m_chunk.data() + m_chunkUsed : m_record.data();
  if (!m_failed) {
    std::memcpy(to, from, HEADER_BYTES);
    to[HEADER_BYTES] = form;
    if (form == ENTRIES_SLIM) {
      for (std::size_t i = 0; i < used; ++i) {
        std::memcpy(to + PREFIX_BYTES + i * SLIM_ENTRY_BYTES,
                    from + HEADER_BYTES + i * sizeof(Obs_Sat) + SLIM_FIRST, SLIM_ENTRY_BYTES);
      }
    } else {
      std::memcpy(to + PREFIX_BYTES, from + HEADER_BYTES, used * sizeof(Obs_Sat));
    }
    if (m_background) {
      m_chunkUsed += bytes;
    } else {
      errno = 0;
      if (std::fwrite(to, bytes, 1, m_file) != 1) {
        m_failed = true;
        m_error = errno != 0 ? errno : EIO;
      }
    }
  }
  if (m_failed) {
    return Status::Error("Cannot write the temporary epoch file " +
                         PathError(PathToUtf8(m_path), m_error != 0 ? m_error : EIO));
  }
  m_lastOffset = m_endOffset;
  m_endOffset += static_cast<std::int64_t>(bytes);
  ++m_count;
  return Status::Ok();
}

void EpochFile::HandOffChunk() {
  if (m_chunkUsed == 0) return;
  if (m_writer == nullptr) m_writer = std::make_unique<BackgroundWriter>(fileno(m_file));
  // The chunk holds the records appended last.
  const int error =
      m_writer->Write(m_chunk, m_chunkUsed, m_endOffset - static_cast<std::int64_t>(m_chunkUsed));
  if (error != 0) {
    m_failed = true;
    m_error = error;
  }
  m_chunkUsed = 0;
}

Status EpochFile::FinishWriting() {
  if (m_file == nullptr) return Status::Error("temporary epoch file is not open");
  if (FlushWrites()) return Status::Ok();
  return Status::Error("Cannot write the temporary epoch file " +
                       PathError(PathToUtf8(m_path), m_error != 0 ? m_error : EIO));
}

bool EpochFile::FlushWrites() {
  if (m_writing) {
    m_writing = false;
    if (!m_failed) HandOffChunk();
    m_chunkUsed = 0;
    if (m_writer != nullptr) {
      const int error = m_writer->Finish();
      m_writer.reset();
      if (error != 0 && !m_failed) {
        m_failed = true;
        m_error = error;
      }
    }
    errno = 0;
    if (std::fflush(m_file) != 0) {
      m_failed = true;
      m_error = errno != 0 ? errno : EIO;
    }
  }
  return !m_failed;
}

bool EpochFile::Seek(std::int64_t index) {
  if (m_file == nullptr || index < 0 || index > m_count || !FlushWrites()) return false;
  std::int64_t offset = 0;
  std::int64_t at = 0;
  if (index == m_count) {
    offset = m_endOffset;
    at = m_count;
  } else if (index == m_count - 1) {
    offset = m_lastOffset;
    at = index;
  } else if (index >= m_readIndex) {
    offset = m_readOffset;
    at = m_readIndex;
  }
  // Walk the stored lengths from the nearest known record.
  while (at < index) {
    const unsigned char* prefix = Window(offset, PREFIX_BYTES);
    if (prefix == nullptr) return false;
    std::int32_t n = 0;
    std::memcpy(&n, prefix + offsetof(Obs_Data, n), sizeof n);
    offset += static_cast<std::int64_t>(StoredBytes(n, prefix[HEADER_BYTES]));
    ++at;
  }
  m_readIndex = index;
  m_readOffset = offset;
  return true;
}

const unsigned char* EpochFile::Window(std::int64_t offset, std::size_t count) {
  const std::int64_t end = offset + static_cast<std::int64_t>(count);
  if (offset >= m_windowOffset &&
      end <= m_windowOffset + static_cast<std::int64_t>(m_windowBytes)) {
    return m_window.data() + (offset - m_windowOffset);
  }
  if (count > m_window.size()) return nullptr;
  // Records never change once written, so the window is only ever refilled,
  // never invalidated; the file's stream is not involved (its position is
  // the writer's).
  m_windowOffset = offset;
  m_windowBytes = 0;
  const int descriptor = fileno(m_file);
  while (m_windowBytes < count) {
    const std::int64_t got =
        core::ReadAt(descriptor, m_window.data() + m_windowBytes, m_window.size() - m_windowBytes,
                     offset + static_cast<std::int64_t>(m_windowBytes));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;  // the file is shorter than its records say
      return nullptr;
    }
    m_windowBytes += static_cast<std::size_t>(got);
  }
  return m_window.data();
}

const unsigned char* EpochFile::NextRecord(std::int32_t* n, unsigned char* form,
                                           std::size_t* bytes) {
  if (m_file == nullptr || !FlushWrites() || m_readIndex >= m_count) return nullptr;
  const unsigned char* prefix = Window(m_readOffset, PREFIX_BYTES);
  if (prefix == nullptr) return nullptr;
  *form = prefix[HEADER_BYTES];
  if (*form != ENTRIES_SLIM && *form != ENTRIES_FULL) {
    errno = EIO;
    return nullptr;
  }
  std::memcpy(n, prefix + offsetof(Obs_Data, n), sizeof *n);
  *bytes = StoredBytes(*n, *form);
  return Window(m_readOffset, *bytes);
}

bool EpochFile::ReadNext(Obs_Data* record) {
  std::int32_t n = 0;
  unsigned char form = 0;
  std::size_t stored_bytes = 0;
  const unsigned char* stored = NextRecord(&n, &form, &stored_bytes);
  if (stored == nullptr) return false;
  auto* bytes = reinterpret_cast<unsigned char*>(record);
  std::memcpy(bytes, stored, HEADER_BYTES);
  const std::size_t used = UsedEntries(n);
  const std::size_t entry_bytes = stored_bytes - PREFIX_BYTES;
  stored += PREFIX_BYTES;
  if (form == ENTRIES_FULL) {
    std::memcpy(bytes + HEADER_BYTES, stored, entry_bytes);
    std::memset(bytes + HEADER_BYTES + entry_bytes, 0, OBS_DATA_SIZE - HEADER_BYTES - entry_bytes);
  } else {
    // Each byte is written once: the reserved bytes around each entry's
    // stored part, then the entries not in use.
    unsigned char* entry = bytes + HEADER_BYTES;
    for (std::size_t i = 0; i < used; ++i, entry += sizeof(Obs_Sat)) {
      std::memset(entry, 0, SLIM_FIRST);
      std::memcpy(entry + SLIM_FIRST, stored + i * SLIM_ENTRY_BYTES, SLIM_ENTRY_BYTES);
      std::memset(entry + SLIM_END, 0, sizeof(Obs_Sat) - SLIM_END);
    }
    std::memset(entry, 0, OBS_DATA_SIZE - HEADER_BYTES - used * sizeof(Obs_Sat));
  }
  ++m_readIndex;
  m_readOffset += static_cast<std::int64_t>(stored_bytes);
  return true;
}

bool EpochFile::ReadNextEntries(Obs_Epoch* epoch, ObsEntries* entries) {
  std::int32_t n = 0;
  unsigned char form = 0;
  std::size_t stored_bytes = 0;
  const unsigned char* stored = NextRecord(&n, &form, &stored_bytes);
  if (stored == nullptr) return false;
  std::memcpy(epoch, stored + offsetof(Obs_Data, epoch), sizeof *epoch);
  const std::size_t used = UsedEntries(n);
  const std::size_t first = entries->size();
  entries->resize(first + used);  // every byte is written below
  auto* to = reinterpret_cast<unsigned char*>(entries->data() + first);
  stored += PREFIX_BYTES;
  if (form == ENTRIES_SLIM) {
    std::memcpy(to, stored, used * sizeof(ObsEntry));  // stored as the entries are held
  } else {
    for (std::size_t i = 0; i < used; ++i) {
      std::memcpy(to + i * sizeof(ObsEntry), stored + i * sizeof(Obs_Sat) + SLIM_FIRST,
                  sizeof(ObsEntry));
    }
  }
  ++m_readIndex;
  m_readOffset += static_cast<std::int64_t>(stored_bytes);
  return true;
}

bool EpochFile::ReadAt(std::int64_t index, Obs_Data* record) {
  return Seek(index) && ReadNext(record);
}

std::filesystem::path TemporaryEpochPath(const std::filesystem::path& input) {
  const std::string text = PathToUtf8(input);
  const std::string name = PathToUtf8(input.filename());
  if (name.find('.') == std::string::npos) return {};
  return PathFromUtf8(text.substr(0, text.rfind('.')) + ".tmpObs");
}

}  // namespace morvex::core
