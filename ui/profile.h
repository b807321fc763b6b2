// The application's profile: the list of files opened recently, and nothing
// else (the conversion settings start from their defaults at every start).
// All QSettings access of the program is here. User-interface thread only.
#pragma once

#include <QString>
#include <QStringList>

namespace morvex::ui {

constexpr int RECENT_FILE_COUNT = 4;

class Profile {
 public:
  // Most recent first, at most RECENT_FILE_COUNT.
  QStringList RecentFiles() const;
  void AddRecentFile(const QString& path);
  void RemoveRecentFile(const QString& path);

 private:
  void Store(const QStringList& files);
};

}  // namespace morvex::ui
