// Runs the conversion of the listed files, one after another, on one worker
// thread. The runner object itself lives on the user-interface thread and
// emits every signal there; the worker reaches it only by queued calls, so
// receivers may touch widgets and the file list directly.
//
// Cancelling sets the token that the conversion polls at its check points;
// the worker then closes its files, deletes its temporary file and ends. The
// thread is never terminated.
#pragma once

#include <QObject>
#include <QString>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "conversion/convert.h"
#include "core/platform.h"
#include "core/settings.h"

namespace morvex::ui {

struct ConversionJob {
  int row = 0;
  std::filesystem::path path;
  core::ConversionSettings settings;  // the file's copy; the conversion may add to it
  std::filesystem::path outputDir;    // empty: "Rinex" beside the input
};

class ConversionRunner : public QObject {
  Q_OBJECT

 public:
  explicit ConversionRunner(QObject* parent = nullptr);
  // Cancels a running conversion and waits for the worker to clean up.
  ~ConversionRunner() override;

  bool IsRunning() const { return m_running; }
  // Starts the worker; false when one already runs.
  bool Start(std::vector<ConversionJob> jobs);
  // Asks the worker to stop at its next check point; Finished follows.
  void RequestCancel();
  bool CancelRequested() const { return m_cancel.IsCancelled(); }
  // The worker waits after each Refused signal until this is called (or the
  // conversion is cancelled), as a modal message raised by the worker would.
  void AcknowledgeMessage();
  // Least time between two progress updates of one column; 0 sends every count.
  void SetProgressInterval(int milliseconds) { m_progressIntervalMs = milliseconds; }

  // Converts one file on the calling thread, catching what the library throws.
  static conversion::ConversionResult ConvertOne(const std::filesystem::path& path,
                                                 core::ConversionSettings& settings,
                                                 const conversion::ConversionHooks& hooks);

 signals:
  // The worker starts on the file of `row`.
  void FileStarted(int row);
  void Progress(int row, int column, qlonglong count);
  // A whole file refused, or a file that could not be read or written.
  void Refused(int row, const QString& message);
  void FileFinished(int row, const morvex::conversion::ConversionResult& result,
                    const morvex::core::ConversionSettings& settings);
  void Finished(bool cancelled);

 private:
  class Progressor;
  class Refuser;

  void Work(std::vector<ConversionJob> jobs);
  void PostRefusalAndWait(int row, const QString& message);
  template <typename F>
  void Post(F&& f);
  void OnWorkerDone(bool cancelled);

  core::CancelToken m_cancel;
  std::thread m_thread;
  bool m_running = false;  // user-interface thread only
  int m_progressIntervalMs = 100;

  std::mutex m_mutex;
  std::condition_variable m_acknowledged;
  bool m_waiting = false;  // guarded by m_mutex
};

}  // namespace morvex::ui

Q_DECLARE_METATYPE(morvex::conversion::ConversionResult)
Q_DECLARE_METATYPE(morvex::core::ConversionSettings)
