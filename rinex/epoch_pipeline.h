// The epochs of an observation file on their way to its text: each record is
// handed to Add in file order and its text reaches the TextWriter in the
// same order, byte for byte what WriteObservationEpoch writes.
//
// With two threads, records are gathered in batches; a helper thread and the
// calling thread format whole batches (whichever is free takes the oldest
// batch waiting) into batch buffers, and the calling thread hands the texts
// to the writer in order. The calling thread thus also reads the records and
// writes the text while the helper formats.
//
// Every epoch kept is also shown to an EpochObserver when one is given, in
// file order: with one thread as it is kept; with two, on a thread of the
// pipeline's own that reads each batch where it lies while it is formatted
// (copying some hundred megabytes of a day's entries for it would cost more
// than looking at them). A batch is filled again only when it is both
// written and observed; Finish returns when the observer has seen every
// epoch.
//
// Add, Finish and the destructor are called from one thread, the one that
// owns the TextWriter; the writer is used from that thread only. What
// formatting or the observer throws on another thread (out of memory) is
// thrown again there.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "core/epoch_file.h"
#include "core/epoch_observer.h"
#include "core/records.h"
#include "rinex/obs_body.h"
#include "rinex/text_writer.h"

namespace morvex::rinex {

class EpochPipeline {
 public:
  // `layout` and `observer` (may be null) must outlive the pipeline.
  EpochPipeline(TextWriter& out, const ObservationLayout& layout, bool two_threads,
                core::EpochObserver* observer = nullptr);
  // Stops the helpers; text not yet handed to the writer is dropped, and
  // epochs not yet observed are not (a cancelled or failed file is abandoned
  // anyway).
  ~EpochPipeline();
  EpochPipeline(const EpochPipeline&) = delete;
  EpochPipeline& operator=(const EpochPipeline&) = delete;

  // The next epoch of the file.
  void Add(const core::Obs_Data& record);
  // Reads the next record of `file` straight into the pipeline, without the
  // full record: its epoch, or null when it cannot be read. The epoch is
  // written only when Keep follows; the next read or Add drops it otherwise.
  // The epoch stays valid until then.
  const core::Obs_Epoch* ReadNext(core::EpochFile& file);
  // Adds the epoch read last as the next epoch of the file.
  void Keep();
  // Hands every epoch added so far to the writer.
  void Finish();

  // Epochs gathered into one batch.
  static constexpr std::size_t BATCH_EPOCHS = 64;

 private:
  enum class State { kFree, kQueued, kFormatting, kFormatted };
  struct Batch {
    State state = State::kFree;
    std::vector<core::Obs_Epoch> epochs;
    std::vector<std::size_t> starts;  // each epoch's first entry in `entries`
    core::ObsEntries entries;         // the entries in use, epoch after epoch
    std::unique_ptr<char[]> text;
    std::size_t textCapacity = 0;
    std::size_t textSize = 0;
    std::exception_ptr error;  // what formatting it threw on the helper
    bool observed = true;      // false from its submission until the observer has seen it
  };

  // Where the next epoch's entries go: the batch being filled, or the one
  // thread's epoch.
  core::ObsEntries& FillingEntries();
  void Submit();
  // Formats one batch (no lock held).
  void Format(Batch& batch);
  // Writes out, formats or waits until `slot` is free.
  void MakeFree(std::size_t slot);
  // One step towards freeing batches, on the calling thread: writes the
  // oldest batch when it is formatted, else formats a queued one itself,
  // else waits. False when nothing is pending.
  bool Step(std::unique_lock<std::mutex>& lock);
  void Help();
  // The observer's thread: shows it each submitted batch, oldest first.
  void ObserveBatches();

  TextWriter& m_out;
  const ObservationLayout& m_layout;
  const bool m_twoThreads;
  core::EpochObserver* const m_observer;

  std::vector<Batch> m_batches;
  std::size_t m_filling = 0;  // batch receiving records
  // The entries of the kept epochs of the batch being filled (or of the one
  // thread's epoch); entries past them belong to an epoch read and not kept.
  std::size_t m_kept = 0;
  core::Obs_Epoch m_read{};       // the epoch read last
  core::ObsEntries m_oneEntries;  // its entries with one thread
  std::size_t m_writing = 0;      // oldest batch not yet written

  std::mutex m_mutex;
  // Each thread waits on its own: the helper for batches to format, the
  // observer for batches to look at, the calling thread for either to finish one.
  std::condition_variable m_queued;
  std::condition_variable m_toObserve;
  std::condition_variable m_progress;
  std::deque<std::size_t> m_queue;      // batches waiting to be formatted, oldest first
  std::deque<std::size_t> m_observing;  // batches waiting for the observer, oldest first
  std::exception_ptr m_observerError;   // what the observer threw; it then sees no more
  bool m_stop = false;
  std::thread m_helper;
  std::thread m_observerThread;
};

}  // namespace morvex::rinex
