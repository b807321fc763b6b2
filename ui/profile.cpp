#include "ui/profile.h"

#include <QSettings>

namespace morvex::ui {

namespace {

constexpr char ORGANISATION[] = "Local AppWizard-Generated Applications";
constexpr char APPLICATION[] = "Morvex";
constexpr char RECENT_GROUP[] = "Recent File List";

}  // namespace

QStringList Profile::RecentFiles() const {
  QSettings settings(QString::fromLatin1(ORGANISATION), QString::fromLatin1(APPLICATION));
  settings.beginGroup(QString::fromLatin1(RECENT_GROUP));
  QStringList files;
  for (int i = 1; i <= RECENT_FILE_COUNT; ++i) {
    const QString file = settings.value(QStringLiteral("File%1").arg(i)).toString();
    if (!file.isEmpty() && !files.contains(file)) files.append(file);
  }
  return files;
}

void Profile::AddRecentFile(const QString& path) {
  QStringList files = RecentFiles();
  files.removeAll(path);
  files.prepend(path);
  Store(files);
}

void Profile::RemoveRecentFile(const QString& path) {
  QStringList files = RecentFiles();
  if (files.removeAll(path) > 0) Store(files);
}

void Profile::Store(const QStringList& files) {
  QSettings settings(QString::fromLatin1(ORGANISATION), QString::fromLatin1(APPLICATION));
  settings.beginGroup(QString::fromLatin1(RECENT_GROUP));
  for (int i = 1; i <= RECENT_FILE_COUNT; ++i) {
    const QString key = QStringLiteral("File%1").arg(i);
    if (i <= files.size()) {
      settings.setValue(key, files[i - 1]);
    } else {
      settings.remove(key);
    }
  }
}

}  // namespace morvex::ui
