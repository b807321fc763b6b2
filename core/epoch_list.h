// Epochs held in memory in their compact form: each record as the bytes of
// its Obs_Data up to the last entry in use (64 + 136 * n bytes), the same form
// the temporary epoch file stores. A day of 1 Hz data with 30 satellites thus
// takes about 360 MB instead of the 760 MB of full 8768-byte records.
//
// Records are built in place (BeginRecord, AddEntry, CommitRecord) and live in
// large blocks that never move, so the list never copies what it holds when
// it grows. Reading gives the full record back, byte for byte, the unused
// entries zero.
//
// Owned by one conversion context; not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "core/records.h"

namespace morvex::core {

class EpochList {
 public:
  EpochList() = default;
  EpochList(const EpochList&) = delete;
  EpochList& operator=(const EpochList&) = delete;
  EpochList(EpochList&&) = default;
  EpochList& operator=(EpochList&&) = default;

  // Makes room for about `bytes` of records in one block, so that a list whose
  // size is known in advance is built without further allocations. Address
  // space only: memory is taken as records are written. A reservation the
  // system refuses is not made (the list then grows block by block).
  void Reserve(std::size_t bytes);

  // Starts a record with this epoch header and no entries; a record begun and
  // not committed is dropped by the next BeginRecord.
  void BeginRecord(const Obs_Epoch& epoch);
  // Adds an entry to the record begun; false (nothing added) once it holds
  // MAX_EPOCH_SATELLITES entries.
  bool AddEntry(const Obs_Sat& entry);
  // Entries of the record begun.
  int PendingEntries() const { return m_pendingCount; }
  // Appends the record begun to the list.
  void CommitRecord();

  // Appends a copy of a full record (its first n entries).
  void Append(const Obs_Data& record);

  std::size_t size() const { return m_records.size(); }
  bool empty() const { return m_records.empty(); }
  void clear();
  // Bytes of the records held (their compact size).
  std::size_t bytes() const { return m_bytes; }

  // The full record `index` (< size()).
  Obs_Data operator[](std::size_t index) const;
  Obs_Data front() const { return (*this)[0]; }
  Obs_Data back() const { return (*this)[size() - 1]; }
  // Restores record `index` into *record without building a temporary.
  void Get(std::size_t index, Obs_Data* record) const;

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Obs_Data;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Obs_Data;

    const_iterator(const EpochList* list, std::size_t index) : m_list(list), m_index(index) {}
    Obs_Data operator*() const { return (*m_list)[m_index]; }
    const_iterator& operator++() {
      ++m_index;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

   private:
    const EpochList* m_list;
    std::size_t m_index;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  unsigned char* Room(std::size_t bytes);
  bool AddBlock(std::size_t bytes);

  struct FreeBlock {
    void operator()(unsigned char* block) const;
  };
  std::vector<std::unique_ptr<unsigned char, FreeBlock>> m_blocks;
  std::size_t m_blockSize = 0;  // of the last block
  std::size_t m_blockUsed = 0;  // bytes of the last block in committed records
  std::vector<const unsigned char*> m_records;
  std::size_t m_bytes = 0;
  unsigned char* m_pending = nullptr;  // the record begun, in the last block
  int m_pendingCount = 0;
};

// Stored bytes of a record with `n` entries in use (n is clamped to 0..64).
std::size_t CompactRecordBytes(std::int32_t n);

}  // namespace morvex::core
