/*
 * Test helpers keep the program away from the real user profile, copy recorded receiver files into
 * test folders, and run the event loop while waiting. Each modal answer is a timer that checks
 * every 10 ms for a visible modal widget. MessageLog and OpenedFolders take over the message
 * handler and file URLs for as long as they exist.
 */
#include "ui_test_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QTimer>

namespace morvex::ui::testing {

void IsolateFromUserSettings() {
  // Static, so the folder and its path last until the program exits instead of ending with this
  // call.
  static QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
  // A box no MessageLog expects fails the test instead of waiting for a click.
  SetMessageHandler([](const MessageQuestion& question) {
    QTest::qFail(qPrintable(QStringLiteral("unexpected message box: ") + question.text), __FILE__,
                 __LINE__);
    return MessageAnswer{};
  });
}

void ForgetProfile() { QSettings(QStringLiteral("Morvex"), QStringLiteral("Morvex")).clear(); }

QString CopyRecorded(const QDir& dir, const QString& source, const QString& name) {
  const QString from = QStringLiteral(MORVEX_TEST_DATA "/novatel/") + source;
  const QString to = dir.filePath(name);
  // QFile::copy will not overwrite a file, so a copy left from earlier is removed first; a failed
  // copy stops the whole run with qFatal.
  QFile::remove(to);
  if (!QFile::copy(from, to)) qFatal("cannot copy %s", qPrintable(from));
  return to;
}

QStringList FilesEndingIn(const QDir& dir, const QString& suffix) {
  QStringList found;
  QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.endsWith(suffix)) found.append(path);
  }
  return found;
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    // `done` is checked before the clock, so a condition that already holds returns true even with
    // a zero timeout; each turn runs events for about 10 ms.
    if (timer.elapsed() > timeout_ms) return false;
    QTest::qWait(10);
  }
  return true;
}

namespace {
QList<QPointer<QTimer>>& PendingAnswers() {
  static QList<QPointer<QTimer>> pending;
  return pending;
}
}  // namespace

bool AllModalAnswersUsed() {
  bool none = true;
  for (const QPointer<QTimer>& poll : PendingAnswers()) {
    // A timer that has fired is stopped and set for deletion, so only the active ones are answers
    // that never met a dialog.
    if (poll.isNull() || !poll->isActive()) continue;
    none = false;
    poll->stop();
    poll->deleteLater();
  }
  PendingAnswers().clear();
  return none;
}

void WhenModalOpens(std::function<void(QWidget*)> act) {
  auto* poll = new QTimer(qApp);
  PendingAnswers().append(poll);
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    // Stopped before `act` runs, because `act` may wait in the event loop (SaveModal's does with
    // qWait), and further ticks would act on the same dialog again.
    poll->stop();
    poll->deleteLater();
    act(modal);
  });
  poll->start();
}

MessageLog::MessageLog() {
  m_previous = SetMessageHandler([this](const MessageQuestion& question) {
    m_messages.emplace_back(question.icon, question.text);
    m_questions.push_back(question);
    if (m_answers.empty()) return MessageAnswer{};
    const MessageAnswer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
  });
}

// Puts back the handler saved in the constructor, so nested logs must be destroyed in reverse
// order of creation.
MessageLog::~MessageLog() { SetMessageHandler(std::move(m_previous)); }

QStringList MessageLog::Texts() const {
  QStringList texts;
  for (const auto& m : m_messages) texts.append(m.second);
  return texts;
}

OpenedFolders::OpenedFolders() {
  // Qt calls the slot named "Open" for each file URL passed to QDesktopServices::openUrl, which is
  // why Open is a public slot.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open");
}

OpenedFolders::~OpenedFolders() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

void OpenedFolders::Open(const QUrl& url) { m_folders.append(url.toLocalFile()); }

}  // namespace morvex::ui::testing
