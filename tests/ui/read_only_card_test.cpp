// The read-only card: input files in a folder that cannot be written (an SD
// card with its switch on, a write-protected share). One message names the
// folder and offers an output folder; the antenna list opens there without a
// word and only a failed save says where and why.
//
// Folder permissions do not bind the super-user, so the program drops its
// rights first when it has them and runs as an ordinary user.
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "ui/antenna_dialogs.h"
#include "ui/conversion_runner.h"
#include "ui/file_list_model.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

using namespace morvex::ui;

namespace {

constexpr char RCVR2_CMP[] = "gavlab_oemv_20131009_rcvr2_rangecmpb_gpsephemb_gps.dat";
constexpr QFileDevice::Permissions READ_ONLY_FOLDER =
    QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
constexpr QFileDevice::Permissions WRITABLE_FOLDER = READ_ONLY_FOLDER | QFileDevice::WriteOwner;

// The recording, read before the rights are dropped: the checkout may lie in
// a folder that only its owner can enter (a clone in a mktemp -d folder).
QByteArray g_recording;

QString WriteRecording(const QDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(g_recording) != g_recording.size())
    qFatal("cannot write %s", qPrintable(path));
  return path;
}

}  // namespace

class ReadOnlyCardTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(::geteuid() != 0, "runs as an ordinary user");
    testing::IsolateFromUserSettings();
  }

  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QDir dir(m_dir->path());
    QVERIFY(dir.mkpath("card") && dir.mkpath("out"));
    m_card = QDir(dir.filePath("card"));
    for (int i = 0; i < 3; ++i) {
      m_files.append(WriteRecording(m_card, QStringLiteral("C%1_0010.NOV").arg(i)));
    }
    QVERIFY(QFile::setPermissions(m_card.path(), READ_ONLY_FOLDER));
    m_messages = std::make_unique<testing::MessageLog>();
    testing::ForgetProfile();
  }

  void cleanup() {
    QVERIFY(testing::AllModalAnswersUsed());
    QVERIFY(m_messages->AllAnswersUsed());
    m_messages.reset();
    QDir::setCurrent(QDir::tempPath());
    QFile::setPermissions(m_card.path(), WRITABLE_FOLDER);
    m_files.clear();
    m_dir.reset();
  }

  void oneMessageNamesTheFolderAndOffersAnOutputFolder() {
    MainWindow window;
    window.Runner()->SetProgressInterval(0);
    window.show();
    QCOMPARE(window.AddFiles(m_files), 3);

    // Cancel: nothing starts, and there is no box per file.
    m_messages->Answer(1);
    window.Convert();
    QVERIFY(!window.IsConverting());
    const QString expected =
        QStringLiteral(
            "Morvex cannot write the RINEX files into\n%1 (Permission denied)\n\nPlease "
            "choose an output folder for them (Convert > Output Folder...).")
            .arg(QDir::toNativeSeparators(m_card.filePath("Rinex/")));
    QCOMPARE(m_messages->Texts(), QStringList{expected});
    QCOMPARE(m_messages->Questions()[0].buttons,
             QStringList({"Choose Output Folder...", "Cancel"}));
    QCOMPARE(window.Model()->index(0, COLUMN_STATUS).data().toString(), QString());

    // Choose: the folder dialog, then the batch into the chosen folder.
    const QString out = QDir(m_dir->path()).filePath("out");
    m_messages->Clear();
    m_messages->Answer(0);
    testing::WhenModalOpens([out](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog != nullptr);
      dialog->setDirectory(out);
      dialog->selectFile(out);
      static_cast<QDialog*>(dialog)->accept();
    });
    window.Convert();
    QVERIFY(testing::WaitUntil([&] { return !window.IsConverting(); }));
    QCOMPARE(m_messages->Texts().size(), 2);  // the question and the summary
    QCOMPARE(m_messages->Texts()[1],
             QStringLiteral("Convertion Complete!\n\n3 files: 3 finished, 0 refused, 0 failed, 0 "
                            "skipped, 0 cancelled."));
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(window.Model()->index(row, COLUMN_STATUS).data().toString(),
               QStringLiteral("Finish"));
      QVERIFY(QFile::exists(QDir(out).filePath(QStringLiteral("C%1_0010.13O").arg(row))));
    }
    QVERIFY(testing::FilesEndingIn(QDir(m_dir->path()), ".tmpObs").isEmpty());
    QCOMPARE(window.OutputFolder(), out);
  }

  void aChosenOutputFolderThatCannotBeWrittenIsNamed() {
    MainWindow window;
    window.show();
    window.AddFiles(m_files);
    window.SetOutputFolder(m_card.path());
    m_messages->Answer(1);
    window.Convert();
    QVERIFY(!window.IsConverting());
    QCOMPARE(
        m_messages->Texts(),
        QStringList{QStringLiteral("Morvex cannot write the RINEX files into\nthe output folder "
                                   "%1 (Permission denied)\n\nPlease choose an output folder "
                                   "for them (Convert > Output Folder...).")
                        .arg(QDir::toNativeSeparators(m_card.path()))});
  }

  void theAntennaListOpensOnTheCardAndOnlyASaveComplains() {
    QVERIFY(QDir::setCurrent(m_card.path()));
    const QString file = m_card.filePath("QvAnt.ini");
    {
      AntennaManageDialog manage;
      AntennaHeightDialog height;
      manage.show();
      height.show();
      QTest::qWait(20);
      QVERIFY(m_messages->Texts().isEmpty());
      QCOMPARE(manage.Entries(), DefaultAntennas());
      QCOMPARE(height.findChild<QComboBox*>("antType")->count(), 7);
      manage.accept();
      QVERIFY(manage.isVisible());
    }
    QCOMPARE(m_messages->Texts(),
             QStringList{"Cannot save the antenna list as " + file + ": Permission denied"});
    QVERIFY(!QFile::exists(file));
  }

 private:
  std::unique_ptr<QTemporaryDir> m_dir;
  QDir m_card;
  QStringList m_files;
  std::unique_ptr<testing::MessageLog> m_messages;
};

int main(int argc, char** argv) {
  QFile recording(QStringLiteral(MORVEX_TEST_DATA "/novatel/") + RCVR2_CMP);
  if (!recording.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(recording.fileName()));
    return 1;
  }
  g_recording = recording.readAll();
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
    std::fprintf(stderr, "cannot drop the super-user's rights\n");
    return 1;
  }
  QApplication app(argc, argv);
  ReadOnlyCardTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "read_only_card_test.moc"
