#include "ui/conversion_runner.h"

#include <QMetaObject>
#include <QPointer>
#include <chrono>
#include <exception>

#include "conversion/batch.h"

namespace morvex::ui {

using conversion::ConversionResult;
using conversion::ConversionStatus;

// Adapts the conversion's progress counts to queued updates of one row. The
// decoders count every epoch; the list needs a few updates a second. When
// the writing pass starts, the decoding column gets its last count first, so
// that it does not stand at a count from the middle of decoding.
class ConversionRunner::Progressor : public core::ProgressSink {
 public:
  Progressor(ConversionRunner* runner, int row, int interval_ms)
      : m_runner(runner), m_row(row), m_interval(interval_ms) {}

  void EpochProgress(int column, long count) override {
    if (column != core::PROGRESS_DECODING && column != core::PROGRESS_WRITING) return;
    const std::size_t i = static_cast<std::size_t>(column - 1);
    m_latest[i] = count;
    if (column == core::PROGRESS_WRITING && m_latest[0] != m_shown[0]) {
      Send(core::PROGRESS_DECODING, m_latest[0]);
    }
    const auto now = std::chrono::steady_clock::now();
    if (m_sent[i] && now - m_last[i] < m_interval) return;
    m_sent[i] = true;
    m_last[i] = now;
    Send(column, count);
  }

 private:
  void Send(int column, long count) {
    m_shown[static_cast<std::size_t>(column - 1)] = count;
    m_runner->Post([runner = m_runner, row = m_row, column, count] {
      emit runner->Progress(row, column, static_cast<qlonglong>(count));
    });
  }

  ConversionRunner* m_runner;
  int m_row;
  std::chrono::milliseconds m_interval;
  std::chrono::steady_clock::time_point m_last[2];
  bool m_sent[2] = {false, false};
  long m_latest[2] = {0, 0};
  long m_shown[2] = {0, 0};
};

class ConversionRunner::Refuser : public core::RefusalReport {
 public:
  Refuser(ConversionRunner* runner, int row) : m_runner(runner), m_row(row) {}
  void Refuse(std::string_view message) override {
    const QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    m_runner->PostRefusalAndWait(m_row, text);
    m_refused = true;
  }
  bool refused() const { return m_refused; }

 private:
  ConversionRunner* m_runner;
  int m_row;
  bool m_refused = false;
};

ConversionRunner::ConversionRunner(QObject* parent) : QObject(parent) {}

ConversionRunner::~ConversionRunner() {
  RequestCancel();
  if (m_thread.joinable()) m_thread.join();
}

template <typename F>
void ConversionRunner::Post(F&& f) {
  QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
}

bool ConversionRunner::Start(std::vector<ConversionJob> jobs) {
  if (m_running) return false;
  if (m_thread.joinable()) m_thread.join();  // the last run has posted its end already
  m_cancel.Reset();
  {
    std::lock_guard lock(m_mutex);
    m_waiting = false;
  }
  m_running = true;
  m_thread = std::thread([this, jobs = std::move(jobs)]() mutable { Work(std::move(jobs)); });
  return true;
}

void ConversionRunner::RequestCancel() {
  m_cancel.Cancel();
  std::lock_guard lock(m_mutex);
  m_acknowledged.notify_all();
}

void ConversionRunner::AcknowledgeMessage() {
  std::lock_guard lock(m_mutex);
  m_waiting = false;
  m_acknowledged.notify_all();
}

void ConversionRunner::PostRefusalAndWait(int row, const QString& message) {
  std::unique_lock lock(m_mutex);
  // Set before posting: the answer may come before this thread waits.
  m_waiting = true;
  Post([this, row, message] { emit Refused(row, message); });
  m_acknowledged.wait(lock, [this] { return !m_waiting || m_cancel.IsCancelled(); });
  m_waiting = false;
}

ConversionResult ConversionRunner::ConvertOne(const std::filesystem::path& path,
                                              core::ConversionSettings& settings,
                                              const conversion::ConversionHooks& hooks) {
  return conversion::ConvertFileOfRun(path, settings, hooks);
}

void ConversionRunner::Work(std::vector<ConversionJob> jobs) {
  // The files of one press of Convert are one run: with long names a later
  // file never replaces the set an earlier one wrote.
  core::RunOutputs run_outputs;
  for (ConversionJob& job : jobs) {
    if (m_cancel.IsCancelled()) break;
    Post([this, row = job.row] { emit FileStarted(row); });
    Progressor progress(this, job.row, m_progressIntervalMs);
    Refuser refusal(this, job.row);
    conversion::ConversionHooks hooks;
    hooks.progress = &progress;
    hooks.refusal = &refusal;
    hooks.cancel = &m_cancel;
    hooks.outputDir = job.outputDir;
    hooks.runOutputs = &run_outputs;
    const ConversionResult result = ConvertOne(job.path, job.settings, hooks);
    Post([this, row = job.row, result, settings = job.settings] {
      emit FileFinished(row, result, settings);
    });
    // A file that could not be read or written is reported like a refusal.
    if (result.status == ConversionStatus::kFailed && !refusal.refused()) {
      PostRefusalAndWait(job.row, QString::fromStdString(result.message));
    }
  }
  const bool cancelled = m_cancel.IsCancelled();
  Post([this, cancelled] { OnWorkerDone(cancelled); });
}

void ConversionRunner::OnWorkerDone(bool cancelled) {
  if (m_thread.joinable()) m_thread.join();  // it has nothing left but to return
  m_running = false;
  emit Finished(cancelled);
}

}  // namespace morvex::ui
