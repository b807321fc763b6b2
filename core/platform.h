// The few ways a conversion talks to whoever runs it: progress counts, the
// refusal of a whole file, and a cancel request it polls at its check points.
// All three are used from the conversion's own thread only; a front end that
// shows them on another thread must marshal them itself.
#pragma once

#include <atomic>
#include <string_view>

namespace morvex::core {

// Column of the file list a progress count belongs to.
constexpr int PROGRESS_DECODING = 1;
constexpr int PROGRESS_WRITING = 2;

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // column: PROGRESS_DECODING while decoding, PROGRESS_WRITING while the
  // observation file is written; count: epochs so far.
  virtual void EpochProgress(int column, long count) = 0;
};

class RefusalReport {
 public:
  virtual ~RefusalReport() = default;
  // A whole file is refused with one of the fixed texts.
  virtual void Refuse(std::string_view message) = 0;
};

// Set from any thread; read by the conversion at its check points.
class CancelToken {
 public:
  void Cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
  bool IsCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
  void Reset() { m_cancelled.store(false, std::memory_order_relaxed); }

 private:
  std::atomic<bool> m_cancelled{false};
};

}  // namespace morvex::core
