// The main window through a field day's batch: where the files go, how far
// the batch is, stopping it, failures that repeat, what the program
// remembers, and files known by their content.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <set>

#include "ui/conversion_runner.h"
#include "ui/export_path_bar.h"
#include "ui/file_list_model.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

using namespace morvex::ui;

namespace {

constexpr char RCVR1[] = "gavlab_oemv_20131009_rcvr1_rangeb_gpsephemb_gps_glo.dat";
constexpr char RCVR2_CMP[] = "gavlab_oemv_20131009_rcvr2_rangecmpb_gpsephemb_gps.dat";

QString Status(const FileListModel& model, int row) {
  return model.index(row, COLUMN_STATUS).data().toString();
}

QString Tip(const FileListModel& model, int row) {
  return model.index(row, COLUMN_STATUS).data(Qt::ToolTipRole).toString();
}

// Answers the next folder dialog with `folder`.
void ChooseFolderWhenAsked(const QString& folder) {
  testing::WhenModalOpens([folder](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
    dialog->setDirectory(folder);
    dialog->selectFile(folder);
    static_cast<QDialog*>(dialog)->accept();
  });
}

}  // namespace

class BatchWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { testing::IsolateFromUserSettings(); }

  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_messages = std::make_unique<testing::MessageLog>();
    testing::ForgetProfile();
    MakeWindow();
  }

  void cleanup() {
    QVERIFY(testing::AllModalAnswersUsed());
    QVERIFY(m_messages->AllAnswersUsed());
    m_window.reset();
    m_messages.reset();
    QDir::setCurrent(QDir::tempPath());
    m_dir.reset();
  }

  // An overall progress bar while the batch runs; the row being converted
  // says so and is in view; Esc stops at the next check point, and the rows
  // not reached say why.
  void aBatchShowsWhereItIsAndStopsOnEsc() {
    const QDir dir(m_dir->path());
    QStringList files;
    for (int i = 0; i < 20; ++i) {
      files.append(testing::CopyRecorded(dir, RCVR1,
                                         QStringLiteral("S%1_0010.NOV").arg(i, 2, 10, QChar('0'))));
    }
    m_window->AddFiles(files);
    FileListModel* model = m_window->Model();
    const QProgressBar* bar = m_window->ExportBar()->Progress();
    QVERIFY(!bar->isVisible());

    std::set<int> converting;  // rows seen saying so, in view, with the bar counting
    bool stopped = false;
    connect(m_window->Runner(), &ConversionRunner::FileStarted, this, [&](int row) {
      const QRect cell = m_window->View()->visualRect(model->index(row, 0));
      QVERIFY2(m_window->View()->viewport()->rect().contains(cell),
               qPrintable(QString::number(row)));
      QCOMPARE(Status(*model, row), QStringLiteral("Converting\u2026"));
      QVERIFY(bar->isVisible());
      QCOMPARE(bar->maximum(), 20);
      QCOMPARE(bar->value(), row);
      QCOMPARE(bar->text(), QStringLiteral("%1 of 20 files").arg(row));
      converting.insert(row);
      if (row == 16 && !stopped) {
        stopped = true;
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QVERIFY(!m_window->findChild<QAction*>("stopAction")->isEnabled());
      }
    });
    QVERIFY(!m_window->findChild<QAction*>("stopAction")->isEnabled());
    Press(Qt::Key_F5);
    QVERIFY(m_window->findChild<QAction*>("stopAction")->isEnabled());
    QVERIFY(testing::WaitUntil([&] { return !m_window->IsConverting(); }, 120000));

    QVERIFY(stopped);
    // Rows 0 to 16 started. The worker tells of a start after it has begun,
    // so on a busy machine it may have begun row 17 before Esc reached it;
    // none after that.
    const int last = *converting.rbegin();
    QVERIFY2(last == 16 || last == 17, qPrintable(QString::number(last)));
    QCOMPARE(converting.size(), static_cast<std::size_t>(last + 1));
    int finished = 0;
    for (int row = 0; row < 20; ++row) {
      const QString status = Status(*model, row);
      if (row < last) QCOMPARE(status, QStringLiteral("Finish"));
      if (row > last) {
        QCOMPARE(status, QStringLiteral("Cancelled"));
        QCOMPARE(Tip(*model, row), QStringLiteral("Not converted: the conversion was stopped"));
      }
      // Nothing of a cancelled file is written, wherever its writing pass was.
      if (status == QStringLiteral("Cancelled")) {
        const QString converted = model->index(row, COLUMN_EPOCH_CONVERTED).data().toString();
        QVERIFY2(converted.isEmpty() || converted == "0", qPrintable(converted));
        QVERIFY(!QFile::exists(
            dir.filePath(QStringLiteral("Rinex/S%1_0010.13O").arg(row, 2, 10, QChar('0')))));
      }
      finished += status == QStringLiteral("Finish") ? 1 : 0;
    }
    QVERIFY(!bar->isVisible());
    QVERIFY(testing::FilesEndingIn(dir, ".tmpObs").isEmpty());
    QVERIFY(testing::FilesEndingIn(dir, ".part").isEmpty());
    QCOMPARE(
        m_messages->Texts(),
        QStringList{QStringLiteral("Conversion stopped.\n\n20 files: %1 finished, 0 refused, 0 "
                                   "failed, 0 skipped, %2 cancelled.")
                        .arg(finished)
                        .arg(20 - finished)});
    QCOMPARE(m_messages->Messages()[0].first, QMessageBox::Warning);
    QVERIFY(m_window->findChild<QAction*>("convertAction")->isEnabled());
    QVERIFY(!m_window->findChild<QAction*>("stopAction")->isEnabled());
  }

  // A card that cannot be read fails every file: one box can stop the others.
  void aFailureBoxCanBeSilencedForTheBatch() {
    const QDir dir(m_dir->path());
    QStringList files;
    for (int i = 0; i < 4; ++i) {
      files.append(testing::CopyRecorded(dir, RCVR2_CMP, QStringLiteral("G%1_0010.NOV").arg(i)));
    }
    m_window->AddFiles(files);
    for (int i = 0; i < 3; ++i) QFile::remove(files[i]);  // gone from the card
    m_messages->Answer(0, true);                          // "Do not show again in this batch"
    m_messages->Answer(0);                                // the summary
    m_window->Convert();
    QVERIFY(testing::WaitUntil([&] { return !m_window->IsConverting(); }));
    QCOMPARE(m_messages->Texts().size(), 2);
    QVERIFY(m_messages->Texts()[0].contains("G0_0010.NOV"));
    QCOMPARE(m_messages->Questions()[0].checkBox,
             QStringLiteral("Do not show again in this batch"));
    QCOMPARE(m_messages->Texts()[1],
             QStringLiteral("Convertion Complete!\n\n4 files: 1 finished, 0 refused, 3 failed, 0 "
                            "skipped, 0 cancelled."));
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(Status(*m_window->Model(), row), QStringLiteral("Failed"));
      QVERIFY(Tip(*m_window->Model(), row).contains(QStringLiteral("G%1_0010.NOV").arg(row)));
    }

    // The next batch asks again.
    m_messages->Clear();
    m_messages->Answer(0);
    m_messages->Answer(0);
    m_messages->Answer(0);
    m_messages->Answer(0);
    m_window->Convert();
    QVERIFY(testing::WaitUntil([&] { return !m_window->IsConverting(); }));
    QCOMPARE(m_messages->Texts().size(), 4);
  }

  // The output folder: chosen in the window, used by the conversion, shown,
  // opened from the row menu and after the batch, remembered.
  void anOutputFolderIsChosenUsedShownAndOpened() {
    const QDir dir(m_dir->path());
    QVERIFY(dir.mkpath("day1") && dir.mkpath("day2") && dir.mkpath("out"));
    const QString a = testing::CopyRecorded(QDir(dir.filePath("day1")), RCVR2_CMP, "A_0010.NOV");
    const QString b = testing::CopyRecorded(QDir(dir.filePath("day2")), RCVR2_CMP, "B_0010.NOV");
    m_window->AddFiles({a, b});
    ExportPathBar* bar = m_window->ExportBar();
    // Beside each input: the bar follows the selected row.
    m_window->View()->selectRow(0);
    QCOMPARE(bar->ExportPathText(), QDir::toNativeSeparators(dir.filePath("day1/Rinex/")));
    m_window->View()->selectRow(1);
    QCOMPARE(bar->ExportPathText(), QDir::toNativeSeparators(dir.filePath("day2/Rinex/")));
    QVERIFY(!m_window->findChild<QAction*>("besideInputsAction")->isEnabled());

    const QString out = dir.filePath("out");
    ChooseFolderWhenAsked(out);
    m_window->findChild<QAction*>("outputFolderAction")->trigger();
    QCOMPARE(m_window->OutputFolder(), out);
    QCOMPARE(bar->ExportPathText(), QDir::toNativeSeparators(out + "/"));
    QVERIFY(m_window->findChild<QAction*>("besideInputsAction")->isEnabled());

    testing::OpenedFolders opened;
    m_messages->Answer(1);  // "Open Output Folder" in the summary
    m_window->Convert();
    QVERIFY(testing::WaitUntil([&] { return !m_window->IsConverting(); }));
    QCOMPARE(m_messages->Questions().back().buttons, QStringList({"OK", "Open Output Folder"}));
    QCOMPARE(opened.Folders(), QStringList{out});
    QVERIFY(QFile::exists(dir.filePath("out/A_0010.13O")));
    QVERIFY(QFile::exists(dir.filePath("out/B_0010.13O")));
    QVERIFY(!QFileInfo::exists(dir.filePath("day1/Rinex")));

    m_window->View()->selectRow(0);
    m_window->findChild<QAction*>("openOutputAction")->trigger();
    QCOMPARE(opened.Folders().back(), out + "/");

    // Remembered by the next session.
    MakeWindow();
    QCOMPARE(m_window->OutputFolder(), out);
    m_window->findChild<QAction*>("besideInputsAction")->trigger();
    QCOMPARE(m_window->OutputFolder(), QString());
    MakeWindow();
    QCOMPARE(m_window->OutputFolder(), QString());

    // A folder not made yet is said so, not opened.
    m_window->AddFiles({a});
    m_window->View()->selectRow(0);
    m_window->findChild<QAction*>("openOutputAction")->trigger();
    QCOMPARE(m_messages->Texts().back(),
             QStringLiteral("The folder %1 does not exist yet: the first conversion makes it.")
                 .arg(QDir::toNativeSeparators(dir.filePath("day1/Rinex/"))));
    QCOMPARE(opened.Folders().size(), 2);
  }

  // What a surveyor set up is there the next morning; what the profile holds
  // that Morvex cannot write is not taken.
  void settingsAreRememberedAcrossSessions() {
    testing::WhenModalOpens([](QWidget* dialog) {
      dialog->findChild<QLineEdit*>("agency")->setText("Survey Office");
      dialog->findChild<QComboBox*>("versionText")->setEditText("3.04");
      dialog->findChild<QLineEdit*>("deltaE")->setText("0,25");
      static_cast<QDialog*>(dialog)->accept();
    });
    Press(Qt::Key_F4);
    ChooseFolderWhenAsked(m_dir->path());
    m_window->ChooseOutputFolder();
    m_window->resize(900, 620);
    m_window->View()->horizontalHeader()->resizeSection(COLUMN_GPS_EPH, 150);
    const morvex::core::ConversionSettings set = m_window->DefaultSettings();
    m_window->close();

    MakeWindow();
    QVERIFY(m_window->DefaultSettings() == set);
    QCOMPARE(m_window->DefaultSettings().agency, std::string("Survey Office"));
    QCOMPARE(m_window->DefaultSettings().versionText, std::string("3.04"));
    QCOMPARE(m_window->DefaultSettings().deltaE, 0.25f);
    QCOMPARE(m_window->OutputFolder(), m_dir->path());
    QCOMPARE(m_window->size(), QSize(900, 620));
    QCOMPARE(m_window->View()->horizontalHeader()->sectionSize(COLUMN_GPS_EPH), 150);
    m_window->close();

    // Values edited into the profile that no field takes keep their defaults.
    {
      QSettings profile(QStringLiteral("Morvex"), QStringLiteral("Morvex"));
      profile.setValue("Options/versionText", "3.7");
      profile.setValue("Options/deltaH", "abc");
      profile.setValue("Options/approxX", "1e300");
      profile.setValue("Options/outputSystems", "4096");
      profile.setValue("Options/SignalEnableRows", "1x1");
    }
    MakeWindow();
    const morvex::core::ConversionSettings& loaded = m_window->DefaultSettings();
    QCOMPARE(loaded.versionText, std::string("2.10"));
    QCOMPARE(loaded.deltaH, 0.0f);
    QCOMPARE(loaded.approxX, 0.0);
    QCOMPARE(loaded.outputSystems, 37);
    QVERIFY(loaded.SignalEnableRows == morvex::core::ConversionSettings::AllEnabled());
    QCOMPARE(loaded.agency, std::string("Survey Office"));
  }

  // NovAtel logs as NovAtel's tools name them convert like .NOV files; the
  // import dialog offers every supported file and every file.
  void novatelLogsUnderTheirToolsNamesConvert() {
    const QDir dir(m_dir->path());
    m_window->AddFiles({testing::CopyRecorded(dir, RCVR1, "AUB1_0010.gps"),
                        testing::CopyRecorded(dir, RCVR2_CMP, "AUB2_0010.dat"),
                        testing::CopyRecorded(dir, RCVR1, "AUB3_0010.log")});
    m_window->Convert();
    QVERIFY(testing::WaitUntil([&] { return !m_window->IsConverting(); }));
    // 545 and 429 epochs: the receivers' own ASCII twins of these logs.
    const FileListModel& model = *m_window->Model();
    const QString epochs[] = {"545", "429", "545"};
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(Status(model, row), QStringLiteral("Finish"));
      QCOMPARE(model.index(row, COLUMN_EPOCH_CONVERTED).data().toString(), epochs[row]);
    }
    QVERIFY(QFile::exists(dir.filePath("Rinex/AUB1_0010.13O")));
    QVERIFY(QFile::exists(dir.filePath("Rinex/AUB2_0010.13O")));
  }

 private:
  void MakeWindow() {
    m_window.reset();
    m_window = std::make_unique<MainWindow>();
    m_window->Runner()->SetProgressInterval(0);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
  }

  void Press(Qt::Key key) {
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), key);
  }

  std::unique_ptr<QTemporaryDir> m_dir;
  std::unique_ptr<testing::MessageLog> m_messages;
  std::unique_ptr<MainWindow> m_window;
};

QTEST_MAIN(BatchWindowTest)
#include "batch_window_test.moc"
