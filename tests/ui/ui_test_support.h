// Helpers of the desktop program's tests: temporary folders with copies of
// the recorded files, message boxes read instead of answered, and waits.
#pragma once

#include <QDir>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "ui/messages.h"

namespace morvex::ui::testing {

// Call first in initTestCase: keeps the profile (recent files, options, output
// folder, window layout) in a folder of the test's own, makes file dialogs
// Qt's own widgets, and fails a test that shows a message box while no
// MessageLog reads them.
void IsolateFromUserSettings();
// Forgets everything the profile holds, so that a window starts as on a
// first run.
void ForgetProfile();

// Copies tests/data/novatel/<source> into `dir` as `name`; the full path.
QString CopyRecorded(const QDir& dir, const QString& source, const QString& name);

// Files of `dir` (recursively) whose names end in `suffix`.
QStringList FilesEndingIn(const QDir& dir, const QString& suffix);

// Runs the event loop until `done` holds or `timeout_ms` passes.
bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 30000);

// Answers the next modal dialog (of type T when given) once it opens by
// calling `act` on it; `act` must close it.
void WhenModalOpens(std::function<void(QWidget*)> act);
// True when every answer of WhenModalOpens was used; drops the unused ones so
// that they cannot act on a later test's dialog.
bool AllModalAnswersUsed();

// Records every message box shown while it exists and answers each with the
// next queued answer, or with its first button and the check box unchecked.
class MessageLog {
 public:
  MessageLog();
  ~MessageLog();
  const std::vector<std::pair<QMessageBox::Icon, QString>>& Messages() const { return m_messages; }
  const std::vector<MessageQuestion>& Questions() const { return m_questions; }
  QStringList Texts() const;
  void Clear() {
    m_messages.clear();
    m_questions.clear();
  }
  // The answer to the next box that is shown.
  void Answer(int button, bool checked = false) { m_answers.push_back({button, checked}); }
  bool AllAnswersUsed() const { return m_answers.empty(); }

 private:
  std::vector<std::pair<QMessageBox::Icon, QString>> m_messages;
  std::vector<MessageQuestion> m_questions;
  std::deque<MessageAnswer> m_answers;
  MessageHandler m_previous;
};

// Records the folders the program asks the desktop to show, instead of
// starting a file manager, while it exists.
class OpenedFolders : public QObject {
  Q_OBJECT
 public:
  OpenedFolders();
  ~OpenedFolders() override;
  const QStringList& Folders() const { return m_folders; }

 public slots:
  void Open(const QUrl& url);

 private:
  QStringList m_folders;
};

}  // namespace morvex::ui::testing
