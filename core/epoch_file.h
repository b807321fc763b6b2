// The temporary epoch file: decoded epochs are appended here and read back by
// the positioning pass and the RINEX writer, so memory does not grow with the
// length of the input.
//
// Each record is stored as its 64-byte header and the entries in use, each
// without its reserved bytes when they are zero (71 bytes instead of 136): the
// unused entries and the reserved bytes are zero by definition, and a day of
// 1 Hz data would otherwise write three quarters of a gigabyte of zeros.
// Reading restores the full 8768-byte record, byte for byte.
//
// Owned by one conversion; not thread-safe. Every reader seeks for itself.
// With WriteInBackground, full write buffers go to a helper thread that the
// file owns; it ends when the writes are finished (FinishWriting, any read)
// or the file is closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/records.h"
#include "core/status.h"

namespace morvex::core {

class EpochFile {
 public:
  EpochFile();
  ~EpochFile();
  EpochFile(const EpochFile&) = delete;
  EpochFile& operator=(const EpochFile&) = delete;

  // Creates or truncates the file for reading and writing.
  Status Open(const std::filesystem::path& path);
  // Creates a new file beside `name` (".../site.tmpObs" gives
  // ".../site.Ab3xYz.tmpObs") that no other conversion uses, never touching an
  // existing file, and locked while it is open (core::CreateUniqueFile).
  // *error_number, when given, receives the system's error.
  Status CreateUnique(const std::filesystem::path& name, int* error_number = nullptr);
  bool IsOpen() const { return m_file != nullptr; }
  // Closes and deletes the file; safe to call more than once.
  void CloseAndRemove();

  // Before the first Append: gathers the records in 1 MB chunks that a helper
  // thread writes, so the system's copying of ~2 kB per epoch runs beside
  // the caller. Otherwise each record goes through the stream's buffer.
  void WriteInBackground(bool on) { m_background = on; }
  Status Append(const Obs_Data& record);
  // Hands every record appended so far to the system. Appends are buffered,
  // so a write the system refuses (a full disk, a file size limit) may show
  // only here; the error is that of the write.
  Status FinishWriting();
  // Number of records written so far.
  std::int64_t Count() const { return m_count; }

  // Positions the reader before record `index`. The first, the next and the
  // last record are found at once; others by walking the record lengths.
  bool Seek(std::int64_t index);
  bool Rewind() { return Seek(0); }
  // Reads the record at the reader's position and advances; false at the end.
  bool ReadNext(Obs_Data* record);
  // The same record as ReadNext, as its epoch and the values of the entries in
  // use (at most MAX_EPOCH_SATELLITES) appended to `entries`: for a reader
  // that needs only those, without restoring and then copying the full
  // record. After a false return `entries` may hold part of the record.
  bool ReadNextEntries(Obs_Epoch* epoch, ObsEntries* entries);
  bool ReadAt(std::int64_t index, Obs_Data* record);

  const std::filesystem::path& path() const { return m_path; }

 private:
  class BackgroundWriter;

  bool FlushWrites();
  // `count` bytes of the file from `offset` (at most the window's size), read
  // through the window; null when the file ends before them or cannot be
  // read (errno says why).
  const unsigned char* Window(std::int64_t offset, std::size_t count);
  // The record at the reader's position, checked, in the window, with its
  // entry count, form and stored size; null at the end or on a failure.
  const unsigned char* NextRecord(std::int32_t* n, unsigned char* form, std::size_t* bytes);
  // Queues the records gathered in m_chunk for the helper thread.
  void HandOffChunk();
  void Reset();  // fresh state for a newly opened file

  using UninitializedBytes = std::vector<unsigned char, UninitializedAllocator<unsigned char>>;

  std::FILE* m_file = nullptr;
  std::filesystem::path m_path;
  std::unique_ptr<char[]> m_buffer;     // the stream's
  std::vector<unsigned char> m_record;  // one record in its stored form
  UninitializedBytes m_chunk;           // records for the helper, not yet queued
  std::size_t m_chunkUsed = 0;
  bool m_background = false;
  std::unique_ptr<BackgroundWriter> m_writer;  // while writes run in background
  std::int64_t m_count = 0;
  std::int64_t m_endOffset = 0;   // bytes written
  std::int64_t m_lastOffset = 0;  // where the last record starts
  std::int64_t m_readIndex = 0;   // record the reader stands before
  std::int64_t m_readOffset = 0;
  UninitializedBytes m_window;      // bytes of the file read back
  std::int64_t m_windowOffset = 0;  // where they start in the file
  std::size_t m_windowBytes = 0;
  bool m_writing = false;  // appends not yet handed to the system before a read
  bool m_failed = false;
  int m_error = 0;
};

// The temporary file name of an input: the path up to its last "." plus
// ".tmpObs"; empty when the file name has no ".".
std::filesystem::path TemporaryEpochPath(const std::filesystem::path& input);

}  // namespace morvex::core
