/*
 * Moves observation epochs from the reader to the TextWriter, either formatting each one at once
 * or, with two threads, through a ring of batches. Each batch moves from free to queued to
 * formatting to formatted and back to free, and all of these changes happen under one mutex. The
 * calling thread fills the slot at m_filling and writes batches in ring order from m_writing. The
 * helper thread and, when there is an observer, the observer thread take slots from their own
 * queues. A slot is filled again only when MakeFree finds it both free and observed.
 */
#include "rinex/epoch_pipeline.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace morvex::rinex {

namespace {

// Batches in flight: one being filled, one being formatted by each thread,
// one formatted and waiting to be written; with an observer, a few more
// that it has still to see while the writer goes on.
constexpr std::size_t BATCHES = 4;
// Two more slots, so the writer can run ahead of an observer that is still reading earlier
// batches.
constexpr std::size_t BATCHES_WITH_OBSERVER = 6;

}  // namespace

EpochPipeline::EpochPipeline(TextWriter& out, const ObservationLayout& layout, bool two_threads,
                             core::EpochObserver* observer)
    : m_out(out), m_layout(layout), m_twoThreads(two_threads), m_observer(observer) {
  // With one thread there are no batches or threads; Keep formats each epoch into the writer
  // directly.
  if (!m_twoThreads) return;
  m_batches.resize(m_observer != nullptr ? BATCHES_WITH_OBSERVER : BATCHES);
  m_helper = std::thread([this] { Help(); });
  if (m_observer != nullptr) m_observerThread = std::thread([this] { ObserveBatches(); });
}

EpochPipeline::~EpochPipeline() {
  // No helper was started with one thread, so there is nothing to stop.
  if (!m_helper.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_queued.notify_all();
  m_toObserve.notify_all();
  m_helper.join();
  if (m_observerThread.joinable()) m_observerThread.join();
}

void EpochPipeline::Add(const core::Obs_Data& record) {
  // Only the entries in use are kept: the formatter reads no entry past n.
  const std::size_t n = static_cast<std::size_t>(
      record.n < 0
          ? 0
          : (record.n > core::MAX_EPOCH_SATELLITES ? core::MAX_EPOCH_SATELLITES : record.n));
  // Resizing to m_kept drops the entries of an epoch that ReadNext read but Keep did not keep, so
  // they never mix with this record's entries.
  core::ObsEntries& entries = FillingEntries();
  entries.resize(m_kept);
  for (std::size_t i = 0; i < n; ++i) entries.push_back(core::EntryOf(record.sat[i]));
  m_read = record.epoch;
  Keep();
}

core::ObsEntries& EpochPipeline::FillingEntries() {
  return m_twoThreads ? m_batches[m_filling].entries : m_oneEntries;
}

const core::Obs_Epoch* EpochPipeline::ReadNext(core::EpochFile& file) {
  core::ObsEntries& entries = FillingEntries();
  entries.resize(m_kept);
  if (!file.ReadNextEntries(&m_read, &entries)) {
    // A read that fails may have appended some entries; cutting back keeps only the entries of
    // kept epochs.
    entries.resize(m_kept);
    return nullptr;
  }
  return &m_read;
}

void EpochPipeline::Keep() {
  if (!m_twoThreads) {
    const std::span<const core::ObsEntry> entries(m_oneEntries);
    if (m_observer != nullptr) m_observer->Observe(m_read, entries);
    m_out.Advance(
        FormatObservationEpoch(m_out.Reserve(MAX_EPOCH_BYTES), m_read, entries, m_layout));
    return;
  }
  Batch& batch = m_batches[m_filling];
  batch.epochs.push_back(m_read);
  // The epoch's entries run from the old m_kept to the end of `entries`; moving m_kept past them
  // marks them as kept.
  batch.starts.push_back(m_kept);
  m_kept = batch.entries.size();
  if (batch.starts.size() == BATCH_EPOCHS) Submit();
}

void EpochPipeline::Submit() {
  const std::size_t slot = m_filling;
  m_batches[slot].entries.resize(m_kept);  // an epoch read last and not kept is not the batch's
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_batches[slot].state = State::kQueued;
    m_queue.push_back(slot);
    if (m_observer != nullptr) {
      m_batches[slot].observed = false;
      m_observing.push_back(slot);
    }
  }
  m_queued.notify_one();
  if (m_observer != nullptr) m_toObserve.notify_one();
  // The ring moves on, and MakeFree blocks until the next slot is written and observed, writing or
  // formatting batches itself while it waits.
  m_filling = (m_filling + 1) % m_batches.size();
  MakeFree(m_filling);
  m_kept = 0;
}

void EpochPipeline::Format(Batch& batch) {
  batch.textSize = 0;
  const std::span<const core::ObsEntry> entries(batch.entries);
  for (std::size_t k = 0; k < batch.starts.size(); ++k) {
    const std::size_t start = batch.starts[k];
    const std::size_t end = k + 1 < batch.starts.size() ? batch.starts[k + 1] : entries.size();
    // Before each epoch, the buffer is grown so that at least MAX_EPOCH_BYTES are free. For
    // example, capacity goes from 0 to MAX_EPOCH_BYTES and, once that space is short, to 3 ×
    // MAX_EPOCH_BYTES, keeping the text already formatted.
    if (batch.textCapacity - batch.textSize < MAX_EPOCH_BYTES) {
      const std::size_t capacity = 2 * batch.textCapacity + MAX_EPOCH_BYTES;
      auto text = std::make_unique_for_overwrite<char[]>(capacity);
      if (batch.textSize > 0) std::memcpy(text.get(), batch.text.get(), batch.textSize);
      batch.text = std::move(text);
      batch.textCapacity = capacity;
    }
    char* out = FormatObservationEpoch(batch.text.get() + batch.textSize, batch.epochs[k],
                                       entries.subspan(start, end - start), m_layout);
    batch.textSize = static_cast<std::size_t>(out - batch.text.get());
  }
}

// Batches are written only from m_writing, so text keeps file order even when a later batch
// finishes formatting first; the lock is released around writing and formatting.
bool EpochPipeline::Step(std::unique_lock<std::mutex>& lock) {
  Batch& oldest = m_batches[m_writing];
  if (oldest.state == State::kFormatted) {
    // What the helper threw while formatting is thrown here, on the thread that owns the writer.
    if (oldest.error) std::rethrow_exception(oldest.error);
    lock.unlock();
    m_out.WriteBlock({oldest.text.get(), oldest.textSize});
    lock.lock();
    oldest.state = State::kFree;
    m_writing = (m_writing + 1) % m_batches.size();
    return true;
  }
  if (!m_queue.empty()) {
    const std::size_t slot = m_queue.front();
    m_queue.pop_front();
    Batch& batch = m_batches[slot];
    batch.state = State::kFormatting;
    lock.unlock();
    Format(batch);
    lock.lock();
    batch.state = State::kFormatted;
    return true;
  }
  if (oldest.state == State::kFree) return false;  // nothing in flight
  // The oldest batch is still being formatted by the helper, which notifies m_progress when it is
  // done.
  m_progress.wait(lock);
  return true;
}

void EpochPipeline::MakeFree(std::size_t slot) {
  Batch& batch = m_batches[slot];
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (batch.state != State::kFree || !batch.observed) {
      // Written but not yet observed: only the observer can free it.
      if (!Step(lock)) m_progress.wait(lock);
    }
    if (m_observerError) std::rethrow_exception(m_observerError);
  }
  // No other thread looks at it now.
  batch.epochs.clear();
  batch.starts.clear();
  batch.entries.clear();
}

void EpochPipeline::Finish() {
  if (!m_twoThreads) return;
  // A partly filled batch is submitted like a full one.
  if (!m_batches[m_filling].starts.empty()) Submit();
  std::unique_lock<std::mutex> lock(m_mutex);
  // Step returns false only when the oldest slot is free, so every submitted batch has been
  // written by then.
  while (Step(lock)) {
  }
  // The writer may finish before the observer, so this waits for every slot to be observed.
  m_progress.wait(lock, [this] {
    return std::all_of(m_batches.begin(), m_batches.end(),
                       [](const Batch& batch) { return batch.observed; });
  });
  if (m_observerError) std::rethrow_exception(m_observerError);
}

void EpochPipeline::Help() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_queued.wait(lock, [this] { return m_stop || !m_queue.empty(); });
    if (m_stop) return;
    const std::size_t slot = m_queue.front();
    m_queue.pop_front();
    Batch& batch = m_batches[slot];
    batch.state = State::kFormatting;
    lock.unlock();
    try {
      Format(batch);
    } catch (...) {
      // The batch is still marked formatted, so Step reaches it in order and throws the stored
      // error there.
      batch.error = std::current_exception();
    }
    lock.lock();
    batch.state = State::kFormatted;
    m_progress.notify_one();
  }
}

void EpochPipeline::ObserveBatches() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_toObserve.wait(lock, [this] { return m_stop || !m_observing.empty(); });
    if (m_stop) return;
    const std::size_t slot = m_observing.front();
    m_observing.pop_front();
    Batch& batch = m_batches[slot];
    // After a first error, later batches are not shown to the observer but are still marked
    // observed, so MakeFree and Finish do not wait forever.
    const bool failed = m_observerError != nullptr;
    lock.unlock();
    std::exception_ptr error;
    if (!failed) {
      try {
        const std::span<const core::ObsEntry> entries(batch.entries);
        for (std::size_t k = 0; k < batch.starts.size(); ++k) {
          const std::size_t start = batch.starts[k];
          const std::size_t end =
              k + 1 < batch.starts.size() ? batch.starts[k + 1] : entries.size();
          m_observer->Observe(batch.epochs[k], entries.subspan(start, end - start));
        }
      } catch (...) {
        error = std::current_exception();
      }
    }
    lock.lock();
    // Only the first error is kept.
    if (error && !m_observerError) m_observerError = error;
    batch.observed = true;
    m_progress.notify_one();
  }
}

}  // namespace morvex::rinex
