// The output folder the desktop shows is the one the conversion writes to.
#include "ui/output_folder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "core/files.h"

using namespace morvex::ui;

namespace {

class OutputFolderTest : public QObject {
  Q_OBJECT

 private slots:
  // An empty chosen folder means the folder beside the input. The non-ASCII row checks the UTF-16
  // round trip, and the unclean row has a doubled slash and a "./" in it.
  void FolderIsTheConversionsOwn_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("beside the input") << "/data/site/AUB10010.13"
                                      << "";
    QTest::newRow("non-ASCII folder") << QString::fromUtf8("/data/Måling ÆØÅ/ÄBCD0010.NOV") << "";
    QTest::newRow("chosen folder") << "/data/site/AUB10010.13"
                                   << "/out/rinex";
    QTest::newRow("chosen folder, unclean") << "/data/x.NOV"
                                            << "/out//rinex/./";
  }
  void FolderIsTheConversionsOwn() {
    QFETCH(QString, input);
    QFETCH(QString, chosen);
    // The expected folder comes from the conversion's own RinexFolderOf. cleanPath then turns
    // "/out//rinex/./" into "/out/rinex", and a slash is appended.
    const std::filesystem::path written =
        morvex::core::RinexFolderOf(std::filesystem::path(input.toStdU16String()),
                                    std::filesystem::path(chosen.toStdU16String()));
    const QString expected = QDir::cleanPath(QString::fromStdU16String(written.u16string())) + "/";
    QCOMPARE(OutputFolderOf(input, chosen), expected);
    QVERIFY(OutputFolderOf(input, chosen).endsWith(chosen.isEmpty() ? "/Rinex/" : "/rinex/"));
  }

  // A relative input is resolved against the current folder. canonicalPath resolves symbolic links
  // in the temporary path, as the result must.
  void RelativeInputIsMadeAbsolute() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    QCOMPARE(OutputFolderOf("SITE0010.NOV", QString()),
             QDir(dir.path()).canonicalPath() + "/Rinex/");
  }
};

}  // namespace

QTEST_MAIN(OutputFolderTest)
#include "output_folder_test.moc"
