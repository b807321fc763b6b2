#include "core/epoch_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/os_files.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace morvex::core {

namespace {

constexpr std::size_t HEADER_BYTES = offsetof(Obs_Data, sat);
// Blocks after the reserved one grow with the list up to this size, so the
// part of a block not yet written (address space only) stays small.
constexpr std::size_t MIN_BLOCK_BYTES = std::size_t{1} << 21;
constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{1} << 21;
constexpr std::size_t MAX_BLOCK_BYTES = std::size_t{1} << 26;

}  // namespace

std::size_t CompactRecordBytes(std::int32_t n) {
  const std::int32_t used = n < 0 ? 0 : (n > MAX_EPOCH_SATELLITES ? MAX_EPOCH_SATELLITES : n);
  return HEADER_BYTES + sizeof(Obs_Sat) * static_cast<std::size_t>(used);
}

void EpochList::FreeBlock::operator()(unsigned char* block) const { FreeAligned(block); }

bool EpochList::AddBlock(std::size_t bytes) {
  // Whole huge pages: a list of hundreds of megabytes would otherwise spend
  // most of its time in the page faults of its first writes. The memory is
  // not initialised, so pages are taken only where records are written.
  const std::size_t size = (bytes + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
  void* block = AllocateAligned(HUGE_PAGE_BYTES, size);
  if (block == nullptr) return false;
#ifdef MADV_HUGEPAGE
  madvise(block, size, MADV_HUGEPAGE);
#endif
  m_blocks.emplace_back(static_cast<unsigned char*>(block));
  m_blockSize = size;
  m_blockUsed = 0;
  return true;
}

unsigned char* EpochList::Room(std::size_t bytes) {
  if (m_blocks.empty() || m_blockSize - m_blockUsed < bytes) {
    if (!AddBlock(std::max(bytes, std::clamp(m_bytes, MIN_BLOCK_BYTES, MAX_BLOCK_BYTES)))) {
      throw std::bad_alloc();
    }
  }
  return m_blocks.back().get() + m_blockUsed;
}

void EpochList::Reserve(std::size_t bytes) {
  if (m_blocks.empty() || m_blockSize - m_blockUsed < bytes) AddBlock(bytes);  // may not be made
}

void EpochList::BeginRecord(const Obs_Epoch& epoch) {
  // Room for the largest record, so that entries never move.
  m_pending = Room(OBS_DATA_SIZE);
  std::memcpy(m_pending + offsetof(Obs_Data, epoch), &epoch, sizeof epoch);
  m_pendingCount = 0;
}

bool EpochList::AddEntry(const Obs_Sat& entry) {
  if (m_pending == nullptr || m_pendingCount >= MAX_EPOCH_SATELLITES) return false;
  std::memcpy(m_pending + CompactRecordBytes(m_pendingCount), &entry, sizeof entry);
  ++m_pendingCount;
  return true;
}

void EpochList::CommitRecord() {
  if (m_pending == nullptr) return;
  const std::int32_t n = m_pendingCount;
  std::memcpy(m_pending + offsetof(Obs_Data, n), &n, sizeof n);
  const std::size_t stored = CompactRecordBytes(n);
  m_records.push_back(m_pending);
  m_blockUsed += stored;
  m_bytes += stored;
  m_pending = nullptr;
  m_pendingCount = 0;
}

void EpochList::Append(const Obs_Data& record) {
  const std::size_t stored = CompactRecordBytes(record.n);
  unsigned char* at = Room(stored);
  std::memcpy(at, &record, stored);
  // A count outside 0..64 is stored as what it holds.
  const std::int32_t n = static_cast<std::int32_t>((stored - HEADER_BYTES) / sizeof(Obs_Sat));
  std::memcpy(at + offsetof(Obs_Data, n), &n, sizeof n);
  m_records.push_back(at);
  m_blockUsed += stored;
  m_bytes += stored;
  m_pending = nullptr;
}

void EpochList::clear() {
  m_records.clear();
  m_blocks.clear();
  m_blockSize = m_blockUsed = m_bytes = 0;
  m_pending = nullptr;
  m_pendingCount = 0;
}

void EpochList::Get(std::size_t index, Obs_Data* record) const {
  const unsigned char* stored = m_records[index];
  std::int32_t n = 0;
  std::memcpy(&n, stored + offsetof(Obs_Data, n), sizeof n);
  const std::size_t bytes = CompactRecordBytes(n);
  auto* out = reinterpret_cast<unsigned char*>(record);
  std::memcpy(out, stored, bytes);
  std::memset(out + bytes, 0, OBS_DATA_SIZE - bytes);
}

Obs_Data EpochList::operator[](std::size_t index) const {
  Obs_Data record;
  Get(index, &record);
  return record;
}

}  // namespace morvex::core
