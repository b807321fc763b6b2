// Helpers of the desktop program's tests: temporary folders with copies of
// the recorded files, message boxes read instead of answered, and waits.
#pragma once

#include <QDir>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <utility>
#include <vector>

#include "ui/messages.h"

namespace morvex::ui::testing {

// Call first in initTestCase: keeps the profile (recent files) in a folder of
// the test's own and makes file dialogs Qt's own widgets.
void IsolateFromUserSettings();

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

// Records every message box shown while it exists.
class MessageLog {
 public:
  MessageLog();
  ~MessageLog();
  const std::vector<std::pair<QMessageBox::Icon, QString>>& Messages() const { return m_messages; }
  QStringList Texts() const;
  void Clear() { m_messages.clear(); }

 private:
  std::vector<std::pair<QMessageBox::Icon, QString>> m_messages;
  MessageHandler m_previous;
};

}  // namespace morvex::ui::testing
