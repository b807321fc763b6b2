// The application's profile: what the program remembers from one session to
// the next — the files opened recently, the options new files start from,
// the output folder, the window's place and size and the list's column
// widths. All QSettings access of the program is here, under an organisation
// and application name of Morvex's own. User-interface thread only.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/settings.h"

namespace morvex::ui {

constexpr int RECENT_FILE_COUNT = 4;

class Profile {
 public:
  // Takes the recent-file list over from the profile the program kept before
  // it had a name of its own, once.
  Profile();

  // Most recent first, at most RECENT_FILE_COUNT.
  QStringList RecentFiles() const;
  void AddRecentFile(const QString& path);
  void RemoveRecentFile(const QString& path);

  // Overwrites the fields of `settings` that the profile holds valid values
  // for; a field stored by another version, or edited into nonsense, keeps
  // the value it had. False when no options are stored.
  bool LoadOptions(core::ConversionSettings* settings) const;
  void StoreOptions(const core::ConversionSettings& settings);

  // Empty: "Rinex" beside each input.
  QString OutputFolder() const;
  void StoreOutputFolder(const QString& folder);

  QByteArray WindowGeometry() const;
  QByteArray ListColumns() const;
  void StoreWindow(const QByteArray& geometry, const QByteArray& columns);

 private:
  void StoreRecentFiles(const QStringList& files);
};

}  // namespace morvex::ui
