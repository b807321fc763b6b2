#include "ui/output_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/files.h"

namespace morvex::ui {

QString OutputFolderOf(const QString& input, const QString& chosen) {
  // The conversion's own rule, so that the folder shown is the one written to.
  const std::filesystem::path rinex = core::RinexFolderOf(
      std::filesystem::path(QFileInfo(input).absoluteFilePath().toStdU16String()),
      std::filesystem::path(chosen.toStdU16String()));
  QString folder = QDir::cleanPath(QString::fromStdU16String(rinex.u16string()));
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

QString FolderWriteProblem(const QString& folder) {
  QFileInfo existing(QDir::cleanPath(folder));
  // A bound on the walk up: every step drops one path component.
  for (int guard = 0; guard < 4096 && !existing.exists(); ++guard) {
    const QString parent = existing.absolutePath();
    if (parent == existing.absoluteFilePath()) break;
    existing = QFileInfo(parent);
  }
  if (!existing.exists()) return QObject::tr("No such file or directory");
  if (!existing.isDir()) return QObject::tr("Not a directory");
  static std::atomic<int> probes{0};
  // A name left by a program that ended before it removed its test file is
  // taken: the next name is tried.
  constexpr int ATTEMPTS = 8;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    const QString probe =
        existing.absoluteFilePath() +
        QStringLiteral("/.morvex-write-test-%1-%2").arg(::getpid()).arg(probes.fetch_add(1));
    const QByteArray name = QFile::encodeName(probe);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(name.constData());
      return {};
    }
    if (errno != EEXIST) return QString::fromStdString(std::generic_category().message(errno));
  }
  return QString::fromStdString(std::generic_category().message(EEXIST));
}

}  // namespace morvex::ui
