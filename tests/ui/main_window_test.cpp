// The main window as a surveyor uses it: import, drop, convert recorded
// NovAtel files, delete rows, per-file and all-file options, the antenna
// height, and closing while a conversion runs.
#include "ui/main_window.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <cmath>
#include <map>

#include "core/records.h"
#include "ui/conversion_runner.h"
#include "ui/export_path_bar.h"
#include "ui/file_list_model.h"
#include "ui_test_support.h"

using namespace morvex::ui;
using morvex::core::ConversionSettings;

namespace {

// Recorded receiver logs that each test copies into its temporary directory under a new name; the
// tests expect their rows to finish with 545 epochs for RCVR1, 594 for RCVR2 and 429 for
// RCVR2_CMP.
constexpr char RCVR1[] = "gavlab_oemv_20131009_rcvr1_rangeb_gpsephemb_gps_glo.dat";
constexpr char RCVR2[] = "gavlab_oemv_20131009_rcvr2_rangeb_gpsephemb_gps.dat";
constexpr char RCVR2_CMP[] = "gavlab_oemv_20131009_rcvr2_rangecmpb_gpsephemb_gps.dat";
// RANGE logs but no GPS ephemeris: refused.
constexpr char NO_GPS_EPH[] = "gavlab_propakv3_20120510_rangeb_rangecmpb_gps_glo_1epoch.gps";

// Returns the displayed texts of columns 1 through COLUMN_STATUS and skips column 0, so the last
// element is the status text and column N sits at index N - 1. For example, a finished RCVR1 row
// reads "545", "545", "14", "0", "0", "0.000", "Finish".
QStringList Row(const FileListModel& model, int row) {
  QStringList texts;
  for (int column = 1; column <= COLUMN_STATUS; ++column) {
    texts.append(model.index(row, column).data().toString());
  }
  return texts;
}

// Finds a check box by its visible text. qFatal ends the whole run instead of returning null, so a
// renamed box fails loudly rather than crashing on a null pointer in a dialog handler.
QCheckBox* Box(QWidget* dialog, const QString& text) {
  for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
    if (box->text() == text) return box;
  }
  qFatal("no check box %s", qPrintable(text));
}

// Returns an empty string when the file cannot be opened, so a startsWith check on a missing
// output fails as a comparison instead of an error. The line is read as Latin-1, which is enough
// for the ASCII RINEX header.
QString FirstLine(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(file.readLine());
}

}  // namespace

// Each slot runs against a new window, a new message log and its own temporary working directory.
// init builds them in order and cleanup tears them down in reverse.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before every slot, so no slot's window reads or writes the user's real settings.
  void initTestCase() { testing::IsolateFromUserSettings(); }

  // Order matters here: the working directory moves first, so relative paths given to AddFiles
  // resolve inside the temporary directory, and the message log exists before the window, so every
  // message box the window raises is captured.
  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_messages = std::make_unique<testing::MessageLog>();
    // Done before the window is constructed, so the window is built from the state this call
    // leaves.
    testing::ForgetProfile();
    m_window = std::make_unique<MainWindow>();
    // The tester checks the model's consistency on every insert, removal and data change; with
    // QtTest reporting, a broken model signal fails the current slot instead of only logging a
    // warning.
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_window->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // With interval 0, progress updates are not held back between counts.
    // theDecodingColumnEndsAtItsCountBeforeWritingStarts raises the interval to test the throttled
    // path.
    m_window->Runner()->SetProgressInterval(0);
    m_window->show();
    // Keyboard shortcuts such as F2 and F5 only reach an active window, so the slot waits until
    // activation has really happened.
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
  }

  // Fails the slot if a queued dialog handler or message-box answer was never used, which catches
  // a window that skipped a question the test expected.
  void cleanup() {
    QVERIFY(testing::AllModalAnswersUsed());
    QVERIFY(m_messages->AllAnswersUsed());
    // The tester goes before the window, because it watches the window's model.
    m_tester.reset();
    m_window.reset();
    m_messages.reset();
    // Leaves the temporary directory before deleting it, so that directory is not the current one
    // when it is removed.
    QDir::setCurrent(QDir::tempPath());
    m_dir.reset();
  }

  void frameShowsItsTitleSizeAndCommands() {
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Morvex"));
    // Focus starts in the file list, so the arrow keys and Del work without a click first.
    QCOMPARE(QApplication::focusWidget(), m_window->View());  // the keyboard starts in the list
    QCOMPARE(m_window->size(), QSize(750, 500));
    // Each top-level command is looked up by object name. The test fails with that name if the
    // action is absent, and checks the key text it shows.
    const std::map<QString, QString> shortcuts = {{"openAction", "Ctrl+O"},
                                                  {"importAction", "F2"},
                                                  {"antHeightAction", "F3"},
                                                  {"optionsAction", "F4"},
                                                  {"convertAction", "F5"}};
    for (const auto& [name, keys] : shortcuts) {
      auto* action = m_window->findChild<QAction*>(name);
      QVERIFY2(action != nullptr, qPrintable(name));
      QCOMPARE(action->shortcut().toString(), keys);
    }
    auto* convert = m_window->findChild<QAction*>("convertAction");
    QCOMPARE(convert->statusTip(), QStringLiteral("Transform to Rinex Format"));
    QCOMPARE(convert->toolTip(), QStringLiteral("Transform to Rinex File(s) (F5)"));
    // With no rows listed, Convert stays disabled until a file is imported.
    QVERIFY(!convert->isEnabled());  // nothing listed yet
    // Every header comes from the same FILE_COLUMNS table the model uses, so the header texts and
    // the column order cannot drift apart.
    for (int c = 0; c < COLUMN_COUNT; ++c) {
      QCOMPARE(m_window->Model()->headerData(c, Qt::Horizontal).toString(),
               QString::fromLatin1(FILE_COLUMNS[c].header));
    }
  }

  void importsThreeFilesInOneGoAndSkipsDuplicates() {
    const QDir dir(m_dir->path());
    // The files are copied in the order B, A, C, and the dialog selects them in that order; the
    // rows must keep this order rather than sort by name.
    const QStringList files = {testing::CopyRecorded(dir, RCVR2, "B0010010.NOV"),
                               testing::CopyRecorded(dir, RCVR1, "A0010010.NOV"),
                               testing::CopyRecorded(dir, RCVR2_CMP, "C0010010.NOV")};
    // The handler runs when F2 opens the file dialog. It checks the title, the multi-file mode and
    // the full filter list, then picks the three files.
    testing::WhenModalOpens([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog != nullptr);
      QCOMPARE(dialog->windowTitle(), QStringLiteral("Open File"));
      QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
      QCOMPARE(dialog->nameFilters(),
               QStringList({"All supported files (*.ZRB *.NOV *.RAW *.BD9 *.gps *.dat *.log *.??O "
                            "*.??N *.??G *.rnx)",
                            "Dornel Obs. File(*.ZRB)", "OEM4/V(*.NOV)", "CSI(*.RAW)",
                            "BD950/970(*.BD9)", "All files (*)"}));
      dialog->setDirectory(m_dir->path());
      dialog->selectNameFilter("OEM4/V(*.NOV)");
      // A space-separated list of quoted names selects several files in one dialog entry.
      dialog->selectFile("\"B0010010.NOV\" \"A0010010.NOV\" \"C0010010.NOV\"");
      static_cast<QDialog*>(dialog)->accept();
    });
    Press(Qt::Key_F2);
    FileListModel* model = m_window->Model();
    QCOMPARE(model->rowCount(), 3);
    // Rows take the selection order, so row 0 is B0010010.NOV.
    for (int row = 0; row < 3; ++row) QCOMPARE(model->Entry(row).path, files[row]);
    // The export path defaults to a Rinex folder beside the imported files, shown with native
    // separators and a trailing separator.
    QCOMPARE(m_window->ExportBar()->ExportPathText(),
             QDir::toNativeSeparators(m_dir->path() + "/Rinex/"));
    QVERIFY(m_window->findChild<QAction*>("convertAction")->isEnabled());

    // Again, through the relative path of a file that is listed already.
    QCOMPARE(m_window->AddFiles({"A0010010.NOV", files[2]}), 0);
    // "A0010010.NOV" is relative and resolves against the working directory set in init, so it
    // matches the listed files[1]. Together with files[2], AddFiles adds nothing and returns 0.
    QCOMPARE(model->rowCount(), 3);
    // Duplicates are skipped silently, with no message.
    QVERIFY(m_messages->Texts().isEmpty());
  }

  void droppedFilesAreImportedAndMissingOnesReported() {
    const QDir dir(m_dir->path());
    const QString a = testing::CopyRecorded(dir, RCVR1, "A0010010.NOV");
    const QString b = testing::CopyRecorded(dir, RCVR2, "B0010010.NOV");
    QMimeData mime;
    // The URL list holds a twice, b once and a file that does not exist, covering both duplicate
    // and missing input in one drop.
    mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(a),
                  QUrl::fromLocalFile(dir.filePath("gone.NOV"))});
    const QPoint where = m_window->View()->geometry().center();
    // The enter event must be accepted, or the window would not be offered the drop.
    QDragEnterEvent enter(where, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(where), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &drop);
    // Two rows result: a once and b; the second a and the missing file add nothing.
    QCOMPARE(m_window->Model()->rowCount(), 2);
    QCOMPARE(m_window->Model()->Entry(1).path, b);
    // The missing file gets one message that names it, and the duplicate gets none.
    QCOMPARE(m_messages->Texts().size(), 1);
    QVERIFY(m_messages->Texts().front().contains("gone.NOV"));
  }

  void convertsWithLiveCountsAndFinish() {
    const QDir dir(m_dir->path());
    // This file is imported and then removed before Convert, so its row fails at conversion time
    // rather than at import.
    const QString missing = testing::CopyRecorded(dir, RCVR2, "GONE0010.NOV");
    m_window->AddFiles({testing::CopyRecorded(dir, RCVR1, "AUB10010.NOV"),
                        testing::CopyRecorded(dir, NO_GPS_EPH, "PPK10010.NOV"),
                        testing::CopyRecorded(dir, RCVR2, "AUB20010.NOV"), missing});
    QFile::remove(missing);  // gone between import and conversion
    // Each Progress emission carries (row, column, count); the loop after conversion reads them in
    // that order.
    QSignalSpy progress(m_window->Runner(), &ConversionRunner::Progress);
    Press(Qt::Key_F5);
    // The worker runs asynchronously, so the window reports converting right after F5 returns.
    QVERIFY(m_window->IsConverting());
    // The last row has not started yet, so its status shows "Wait...".
    QCOMPARE(m_window->Model()->index(3, COLUMN_STATUS).data().toString(),
             QStringLiteral("Wait..."));
    QVERIFY(testing::WaitUntil([&] { return !m_window->IsConverting(); }));

    // Figures of the receivers' own logs: 545 and 594 epochs, 14 GPS ephemerides.
    FileListModel* model = m_window->Model();
    // Columns 1 and 2 both reach 545 epochs, and column 3 shows 14 GPS ephemerides.
    QCOMPARE(Row(*model, 0), QStringList({"545", "545", "14", "0", "0", "0.000", "Finish"}));
    // Refused: no RINEX, so not "Finish" once the message box is gone.
    QCOMPARE(Row(*model, 1), QStringList({"0", "0", "0", "0", "0", "0.000", "Refused"}));
    // The refused row explains itself in its status tooltip, which names GPS.
    QVERIFY(model->index(1, COLUMN_STATUS).data(Qt::ToolTipRole).toString().contains("GPS"));
    QCOMPARE(Row(*model, 2), QStringList({"594", "594", "14", "0", "0", "0.000", "Finish"}));
    // The file removed after import ends as "Failed", and its tooltip names it.
    QCOMPARE(Row(*model, 3).back(), QStringLiteral("Failed"));
    QVERIFY(model->index(3, COLUMN_STATUS).data(Qt::ToolTipRole).toString().contains("GONE0010"));
    const QStringList texts = m_messages->Texts();
    // Three messages come in row order: the refusal, the failure of GONE0010.NOV, and the closing
    // summary.
    QCOMPARE(texts.size(), 3);
    QCOMPARE(texts[0], QStringLiteral("Cannot Do Convertion Without GPS Observations!"));
    QVERIFY(texts[1].contains("GONE0010.NOV"));
    // The closing text stays, and says what it covers.
    QCOMPARE(texts[2], QStringLiteral("Convertion Complete!\n\n4 files: 2 finished, 1 refused, 1 "
                                      "failed, 0 skipped, 0 cancelled."));
    // The summary is a Warning because not every file finished;
    // aBatchOfTwentyWithEveryEditCommandOff shows Information when all 20 do.
    QCOMPARE(m_messages->Messages()[2].first, QMessageBox::Warning);
    QCOMPARE(m_messages->Messages()[0].first, QMessageBox::Critical);

    // Each epoch column counted up on its own row and ended at the file's epochs.
    std::map<std::pair<int, int>, qlonglong> last;
    // For each (row, column) pair, counts must never go down. std::map::operator[] starts each new
    // key at 0, so the first count of a pair only has to be non-negative.
    for (const QList<QVariant>& call : progress) {
      const auto key = std::make_pair(call[0].toInt(), call[1].toInt());
      QVERIFY(call[2].toLongLong() >= last[key]);
      last[key] = call[2].toLongLong();
    }
    // Row 0 ends at 545 in both epoch columns, and row 2's writing column ends at 594.
    QCOMPARE(last[std::make_pair(0, 1)], 545);
    QCOMPARE(last[std::make_pair(0, 2)], 545);
    QCOMPARE(last[std::make_pair(2, 2)], 594);
    // No .tmpObs working file survives a finished run.
    QVERIFY(testing::FilesEndingIn(QDir(m_dir->path()), ".tmpObs").isEmpty());
    // The observation file takes the RINEX 2 short name, the input's base name with a two-digit
    // year and O, inside the Rinex folder.
    QVERIFY(QFile::exists(dir.filePath("Rinex/AUB10010.13O")));
  }

  // A few updates a second reach the list; still, the decoding column shows
  // the decoded epochs once the writing pass counts, not a count from the
  // middle of decoding.
  void theDecodingColumnEndsAtItsCountBeforeWritingStarts() {
    const QDir dir(m_dir->path());
    m_window->AddFiles({testing::CopyRecorded(dir, RCVR1, "AUB10010.NOV")});
    // With a 60 s interval, only a flush can send more than one update per column in this short
    // run.
    m_window->Runner()->SetProgressInterval(60000);  // one update per column, unless flushed
    QSignalSpy progress(m_window->Runner(), &ConversionRunner::Progress);
    m_window->Convert();
    QVERIFY(testing::WaitUntil([&] { return !m_window->IsConverting(); }));
    qlonglong decodedBeforeWriting = -1;
    // Keeps the count of each emission until the first one for column 2, the writing pass. The
    // last value kept must be the full 545, which shows that decoding's final count is flushed
    // before writing starts.
    for (const QList<QVariant>& call : progress) {
      if (call[1].toInt() == 2) break;
      decodedBeforeWriting = call[2].toLongLong();
    }
    QCOMPARE(decodedBeforeWriting, 545);
  }

  void deletingTheMiddleRowKeepsTheOthersFigures() {
    const QDir dir(m_dir->path());
    m_window->AddFiles({testing::CopyRecorded(dir, RCVR1, "AUB10010.NOV"),
                        testing::CopyRecorded(dir, RCVR2, "AUB20010.NOV"),
                        testing::CopyRecorded(dir, RCVR2_CMP, "AUB30010.NOV")});
    // Settings(2) gives write access to the third row's settings; the observer marks that row so
    // the test can see its settings move with it to row 1.
    m_window->Model()->Settings(2).observer = "third";
    m_window->Convert();
    QVERIFY(testing::WaitUntil([&] { return !m_window->IsConverting(); }));
    const QStringList first = Row(*m_window->Model(), 0);
    const QStringList third = Row(*m_window->Model(), 2);
    // RCVR2_CMP gives 429 epochs and 13 GPS ephemerides.
    QCOMPARE(third, QStringList({"429", "429", "13", "0", "0", "0.000", "Finish"}));

    // Keyboard only: down to the second row, the menu key, then "Delete".
    FileListView* view = m_window->View();
    view->setFocus();
    // The current row is set to row 0, and Down moves it to row 1, the middle row, as a keyboard
    // user would.
    view->setCurrentIndex(m_window->Model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Down);
    // A Keyboard-reason context menu opens for the current row, not for the position (0, 0) it
    // carries.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0),
                              view->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(view->viewport(), &menuKey);
    // The context menu is the active popup. Its five entries are checked in order, including the
    // separator at index 2.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->actions().size(), 5);
    QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Delete"));
    QCOMPARE(menu->actions()[1]->text(), QStringLiteral("Optrion Setting"));
    QVERIFY(menu->actions()[2]->isSeparator());
    QCOMPARE(menu->actions()[3]->text(), QStringLiteral("&Open Output Folder"));
    QCOMPARE(menu->actions()[4]->text(), QStringLiteral("&Quality Check..."));
    // Quality Check stays disabled because no check has run on this row.
    QVERIFY(!menu->actions()[4]->isEnabled());  // no check ran
    // Triggering the action does not close the popup, so the menu is closed by hand before the
    // next check.
    menu->actions()[0]->trigger();
    menu->close();

    FileListModel* model = m_window->Model();
    // Deleting row 1 leaves two rows. The former third row moves up with its figures and its
    // observer.
    QCOMPARE(model->rowCount(), 2);
    QVERIFY(model->Entry(1).path.endsWith("AUB30010.NOV"));
    QCOMPARE(Row(*model, 0), first);
    QCOMPARE(Row(*model, 1), third);
    QCOMPARE(model->Entry(1).settings.observer, std::string("third"));

    // A right click below the last row opens nothing.
    QContextMenuEvent outside(QContextMenuEvent::Mouse, QPoint(5, view->viewport()->height() - 5),
                              view->viewport()->mapToGlobal(QPoint(5, 5)));
    // A right click near the bottom of the viewport falls below the two remaining rows, so no
    // popup opens.
    QApplication::sendEvent(view->viewport(), &outside);
    QVERIFY(QApplication::activePopupWidget() == nullptr);
  }

  void perFileOptionsSurviveAConversionAndF4CancelChangesNothing() {
    const QDir dir(m_dir->path());
    m_window->AddFiles({testing::CopyRecorded(dir, RCVR1, "AUB10010.NOV"),
                        testing::CopyRecorded(dir, RCVR2, "AUB20010.NOV"),
                        testing::CopyRecorded(dir, RCVR2_CMP, "AUB30010.NOV")});
    FileListModel* model = m_window->Model();
    // Only the selected row gets the dialog; its title names that file.
    m_window->View()->selectRow(1);
    testing::WhenModalOpens([](QWidget* dialog) {
      QCOMPARE(dialog->windowTitle(), QStringLiteral("Options \u2013 AUB20010.NOV"));
      // Unchecking GLO, setting version 3.02 and setting an observer are the per-row changes
      // checked after conversion.
      Box(dialog, "GLO")->setChecked(false);
      dialog->findChild<QComboBox*>("versionText")->setEditText("3.02");
      dialog->findChild<QLineEdit*>("observer")->setText("row two");
      static_cast<QDialog*>(dialog)->accept();
    });
    // The row command edits only the selected row: row 0 keeps an empty observer, and row 2 keeps
    // outputSystems 37.
    m_window->findChild<QAction*>("rowOptionsAction")->trigger();
    QCOMPARE(model->Entry(1).settings.observer, std::string("row two"));
    QCOMPARE(model->Entry(0).settings.observer, std::string());
    QCOMPARE(model->Entry(2).settings.outputSystems, 37);

    // F4, change things, Cancel: no file's settings move.
    std::vector<ConversionSettings> before;
    // A copy of every row's settings before F4, compared field by field after the dialog is
    // cancelled.
    for (const auto& e : model->Entries()) before.push_back(e.settings);
    testing::WhenModalOpens([](QWidget* dialog) {
      dialog->findChild<QLineEdit*>("agency")->setText("lost");
      Box(dialog, "GPS")->setChecked(false);
      // Escape cancels the dialog after its fields were edited, so the typed agency and the
      // unchecked GPS box must not reach any row or the defaults.
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    Press(Qt::Key_F4);
    for (std::size_t i = 0; i < before.size(); ++i) {
      QVERIFY(model->Entries()[i].settings == before[i]);
    }
    QVERIFY(m_window->DefaultSettings().agency.empty());

    m_window->Convert();
    QVERIFY(testing::WaitUntil([&] { return !m_window->IsConverting(); }));
    // The row's own settings survive the conversion, and unchecking GLO left exactly the GPS and
    // BeiDou bits set.
    const ConversionSettings& two = model->Entry(1).settings;
    QCOMPARE(two.observer, std::string("row two"));
    QCOMPARE(two.versionText, std::string("3.02"));
    QCOMPARE(two.outputSystems, morvex::core::SYS_GPS | morvex::core::SYS_BEIDOU);
    // A RINEX header's first line starts with the version right-aligned, so row 1 writes "
    // 3.02" while row 0 writes 2.10 from the unedited settings.
    QVERIFY(FirstLine(dir.filePath("Rinex/AUB20010.13O")).startsWith("     3.02"));
    QVERIFY(FirstLine(dir.filePath("Rinex/AUB10010.13O")).startsWith("     2.10"));

    // F4 and OK, and the replacement confirmed: every file takes the settings
    // new files start from.
    testing::WhenModalOpens([](QWidget* dialog) {
      dialog->findChild<QLineEdit*>("agency")->setText("everyone");
      static_cast<QDialog*>(dialog)->accept();
    });
    // The answer is queued before F4, because the question box is modal and must find its answer
    // ready when it opens.
    m_messages->Answer(0);  // "Replace"
    Press(Qt::Key_F4);
    // Only row 1 has options of its own, so the question counts 1 file and uses the singular.
    QCOMPARE(m_messages->Texts().back().section('\n', 0, 0),
             QStringLiteral("Replace the options of 1 file that has its own?"));
    // After Replace, every row, row 1 included, takes the new agency together with headerTextsOn 1
    // and outputSystems 37, so row 1's GLO change is undone.
    for (const auto& e : model->Entries()) {
      QCOMPARE(e.settings.agency, std::string("everyone"));
      QCOMPARE(e.settings.headerTextsOn, 1);
      QCOMPARE(e.settings.outputSystems, 37);
    }
  }

  void antennaHeightReachesEveryFileOnOkOnly() {
    const QDir dir(m_dir->path());
    m_window->AddFiles({testing::CopyRecorded(dir, RCVR1, "AUB10010.NOV"),
                        testing::CopyRecorded(dir, RCVR2, "AUB20010.NOV")});
    // Row 1 starts with a delta H of 2.0, set directly in its settings.
    m_window->Model()->Settings(1).deltaH = 2.0f;
    testing::WhenModalOpens([](QWidget* dialog) {
      QCOMPARE(dialog->windowTitle(), QStringLiteral("Input Ant Height \u2013 all files"));
      dialog->findChild<QLineEdit*>("height")->setText("1.5");
      dialog->findChild<QComboBox*>("surveyMethod")->setCurrentIndex(1);  // Vertical
      // Escape discards the typed height and the Vertical method.
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    Press(Qt::Key_F3);
    // After the cancel, row 0 keeps 0.0, row 1 keeps 2.0, and header texts stay off.
    QCOMPARE(m_window->Model()->Entry(0).settings.deltaH, 0.0f);
    QCOMPARE(m_window->Model()->Entry(1).settings.deltaH, 2.0f);
    QCOMPARE(m_window->Model()->Entry(0).settings.headerTextsOn, 0);

    testing::WhenModalOpens([](QWidget* dialog) {
      auto* height = dialog->findChild<QLineEdit*>("height");
      // Selecting all first makes the typed "1.500" replace whatever the field held.
      height->selectAll();
      QTest::keyClicks(height, "1.500");
      dialog->findChild<QComboBox*>("surveyMethod")->setCurrentIndex(2);  // Slant
      QTest::keyClick(dialog, Qt::Key_Return);
    });
    Press(Qt::Key_F3);
    // The slant reduction worked by hand: sqrt(1.5² − 0.08²) − 0.039 = sqrt(2.25 − 0.0064) − 0.039
    // ≈ 1.458865. It is computed in double and cast to float to match the stored deltaH.
    const float slant = static_cast<float>(std::sqrt(2.25 - 0.0064) - 0.039);
    for (const auto& e : m_window->Model()->Entries()) {
      QCOMPARE(e.settings.deltaH, slant);
      // OK turns header texts on for every row and for the defaults.
      QCOMPARE(e.settings.headerTextsOn, 1);
    }
    QCOMPARE(m_window->DefaultSettings().deltaH, slant);
  }

  void aBatchOfTwentyWithEveryEditCommandOff() {
    const QDir dir(m_dir->path());
    QStringList files;
    for (int i = 0; i < 20; ++i) {
      // The names are zero-padded, so i = 7 gives "B070010.NOV". Even files come from RCVR1 and
      // odd files from RCVR2_CMP.
      files.append(
          testing::CopyRecorded(dir, i % 2 ? RCVR2_CMP : RCVR1,
                                QStringLiteral("B%1%2.NOV").arg(i, 2, 10, QChar('0')).arg("0010")));
    }
    QCOMPARE(m_window->AddFiles(files), 20);
    m_window->Convert();
    // While the worker runs, every command that could change the list or its settings is disabled;
    // the antenna configuration command stays available.
    for (const char* name : {"openAction", "importAction", "convertAction", "optionsAction",
                             "antHeightAction", "deleteAction", "rowOptionsAction"}) {
      QVERIFY2(!m_window->findChild<QAction*>(name)->isEnabled(), name);
    }
    QVERIFY(m_window->findChild<QAction*>("antConfigAction")->isEnabled());
    // A second Convert, an import or an edit while the worker runs does nothing.
    Press(Qt::Key_F5);
    QCOMPARE(m_window->AddFiles({testing::CopyRecorded(dir, RCVR1, "LATE0010.NOV")}), 0);
    m_window->View()->selectRow(0);
    m_window->DeleteSelectedRows();
    QCOMPARE(m_window->Model()->rowCount(), 20);

    // Twenty conversions get a 120 s limit instead of the default wait.
    QVERIFY(testing::WaitUntil([&] { return !m_window->IsConverting(); }, 120000));
    for (int row = 0; row < 20; ++row) {
      QCOMPARE(Row(*m_window->Model(), row).back(), QStringLiteral("Finish"));
      // Even rows end at 545 epochs and odd rows at 429, following the alternation above.
      QCOMPARE(Row(*m_window->Model(), row).front(),
               row % 2 ? QStringLiteral("429") : QStringLiteral("545"));
    }
    // Nothing but the closing summary is shown, and it is an Information box because every file
    // finished.
    QCOMPARE(m_messages->Texts(),
             QStringList({"Convertion Complete!\n\n20 files: 20 finished, 0 refused, 0 failed, 0 "
                          "skipped, 0 cancelled."}));
    QCOMPARE(m_messages->Messages()[0].first, QMessageBox::Information);
    // Twenty observation files end in "O" in the Rinex folder, one per input.
    QCOMPARE(testing::FilesEndingIn(QDir(dir.filePath("Rinex")), "O").size(), 20);
    // Convert is enabled again once the run is over.
    QVERIFY(m_window->findChild<QAction*>("convertAction")->isEnabled());
  }

  void closingDuringAConversionCancelsAndLeavesNoTemporaryFile() {
    const QDir dir(m_dir->path());
    QStringList files;
    for (int i = 0; i < 20; ++i) {
      files.append(testing::CopyRecorded(
          dir, RCVR1, QStringLiteral("C%1%2.NOV").arg(i, 2, 10, QChar('0')).arg("0010")));
    }
    m_window->AddFiles(files);
    QSignalSpy progress(m_window->Runner(), &ConversionRunner::Progress);
    m_window->Convert();
    // Waits for the first progress update, so the close request comes while a file is really being
    // converted.
    QVERIFY(progress.wait(30000));
    // The window refuses this close while converting, asks the worker to stop, and closes itself
    // once the worker has finished.
    m_window->close();  // the first request does not close it
    QVERIFY(m_window->isVisible());
    QVERIFY(testing::WaitUntil([&] { return !m_window->isVisible(); }));
    // After the window closes, the worker has stopped, no .tmpObs or .part file is left, no
    // summary was shown, and the last of the 20 rows never reached "Finish".
    QVERIFY(!m_window->IsConverting());
    QVERIFY(testing::FilesEndingIn(dir, ".tmpObs").isEmpty());
    QVERIFY(testing::FilesEndingIn(dir, ".part").isEmpty());
    QVERIFY(m_messages->Texts().isEmpty());  // no "Convertion Complete!"
    QVERIFY(Row(*m_window->Model(), 19).back() != QStringLiteral("Finish"));
  }

  // Settings for all files say so, and ask before they replace the options
  // rows were given of their own.
  void settingsForAllFilesAskBeforeReplacingOwnOptions() {
    const QDir dir(m_dir->path());
    m_window->AddFiles({testing::CopyRecorded(dir, RCVR1, "AUB10010.NOV"),
                        testing::CopyRecorded(dir, RCVR2, "AUB20010.NOV"),
                        testing::CopyRecorded(dir, RCVR2_CMP, "AUB30010.NOV")});
    FileListModel* model = m_window->Model();
    // Rows 0 and 2 are selected together, so a single dialog edits both; its title lists both
    // names.
    m_window->View()->selectionModel()->select(
        model->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_window->View()->selectionModel()->select(
        model->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    testing::WhenModalOpens([](QWidget* dialog) {
      QCOMPARE(dialog->windowTitle(), QStringLiteral("Options \u2013 AUB10010.NOV, AUB30010.NOV"));
      dialog->findChild<QLineEdit*>("observer")->setText("own");
      static_cast<QDialog*>(dialog)->accept();
    });
    m_window->findChild<QAction*>("rowOptionsAction")->trigger();

    // Keep Theirs: the two keep their own, the third takes the new options.
    testing::WhenModalOpens([](QWidget* dialog) {
      QCOMPARE(dialog->windowTitle(), QStringLiteral("Options \u2013 all files"));
      dialog->findChild<QLineEdit*>("agency")->setText("all");
      static_cast<QDialog*>(dialog)->accept();
    });
    // Index 1 is "Keep Theirs" in the button order checked below.
    m_messages->Answer(1);
    Press(Qt::Key_F4);
    QCOMPARE(m_messages->Texts(),
             QStringList{"Replace the options of 2 files that have their own?\n\nReplace: every "
                         "listed file takes these options.\nKeep Theirs: the other files take "
                         "them; those keep their own."});
    QCOMPARE(m_messages->Questions().back().buttons,
             QStringList({"Replace", "Keep Theirs", "Cancel"}));
    // With Keep Theirs, the row without options of its own takes agency "all", rows 0 and 2 keep
    // their observer and empty agency, and the defaults take "all".
    QCOMPARE(model->Entry(1).settings.agency, std::string("all"));
    for (int row : {0, 2}) {
      QCOMPARE(model->Entry(row).settings.agency, std::string());
      QCOMPARE(model->Entry(row).settings.observer, std::string("own"));
    }
    QCOMPARE(m_window->DefaultSettings().agency, std::string("all"));

    // Cancel: back in the dialog, and nothing changes.
    testing::WhenModalOpens([](QWidget* dialog) {
      dialog->findChild<QLineEdit*>("agency")->setText("lost");
      // With Cancel queued as the answer, accept leaves the dialog open, so the user is back in
      // it; reject then closes it.
      static_cast<QDialog*>(dialog)->accept();
      QVERIFY(dialog->isVisible());
      static_cast<QDialog*>(dialog)->reject();
    });
    // Cancel, queued for the question raised by the accept above.
    m_messages->Answer(2);
    Press(Qt::Key_F4);
    // After Cancel, the defaults and every row keep their earlier values; "lost" reached nothing.
    QCOMPARE(m_window->DefaultSettings().agency, std::string("all"));
    QCOMPARE(model->Entry(1).settings.agency, std::string("all"));
    QCOMPARE(model->Entry(0).settings.observer, std::string("own"));

    // Replace, from the antenna height: every row takes it, and no row has
    // options of its own afterwards, so the next F4 asks nothing.
    testing::WhenModalOpens([](QWidget* dialog) {
      // F3 asks the same question, because rows 0 and 2 still have their own options.
      QCOMPARE(dialog->windowTitle(), QStringLiteral("Input Ant Height \u2013 all files"));
      dialog->findChild<QLineEdit*>("height")->setText("2");
      static_cast<QDialog*>(dialog)->accept();
    });
    m_messages->Answer(0);
    Press(Qt::Key_F3);
    for (const auto& e : model->Entries()) {
      QCOMPARE(e.settings.deltaH, 2.0f);
      // After Replace, the observer is cleared on every row, so no row has options of its own any
      // more.
      QCOMPARE(e.settings.observer, std::string());
    }
    // Cleared so the check below sees only what the next F4 raises.
    m_messages->Clear();
    testing::WhenModalOpens([](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); });
    Press(Qt::Key_F4);
    // The F4 dialog is accepted with no question, since no row has options of its own.
    QVERIFY(m_messages->Texts().isEmpty());
  }

  // The antenna the height was reduced with goes into "ANT # / TYPE", and the
  // list shows the delta H of the header.
  void theAntennaChosenInF3IsWrittenAndItsHeightShown() {
    const QDir dir(m_dir->path());
    m_window->AddFiles({testing::CopyRecorded(dir, RCVR2, "AUB20010.NOV")});
    testing::WhenModalOpens([](QWidget* dialog) {
      // A comma decimal, "1,500", is read as 1.5, which the 1.459 below depends on.
      dialog->findChild<QLineEdit*>("height")->setText("1,500");
      dialog->findChild<QComboBox*>("surveyMethod")->setCurrentIndex(2);  // Slant
      dialog->findChild<QComboBox*>("antType")->setCurrentIndex(0);       // KVLM510GNSS
      static_cast<QDialog*>(dialog)->accept();
    });
    Press(Qt::Key_F3);
    // The stored antenna type is the 20-character RINEX field: the 11-character model name padded
    // to 16, then the radome "NONE".
    QCOMPARE(m_window->DefaultSettings().antennaType, std::string("KVLM510GNSS     NONE"));
    m_window->Convert();
    QVERIFY(testing::WaitUntil([&] { return !m_window->IsConverting(); }));
    // sqrt(1.5^2 - 0.08^2) - 0.039 = 1.458865 m, by hand.
    QCOMPARE(Row(*m_window->Model(), 0)[COLUMN_ANT_HEIGHT - 1], QStringLiteral("1.459"));
    QFile obs(dir.filePath("Rinex/AUB20010.13O"));
    QVERIFY(obs.open(QIODevice::ReadOnly));
    const QByteArray text = obs.readAll();
    // ANT # / TYPE holds an empty 20-character antenna number, the 20-character type and 20 blanks
    // before the label.
    QVERIFY(text.contains(QByteArray(20, ' ') + "KVLM510GNSS     NONE" + QByteArray(20, ' ') +
                          "ANT # / TYPE"));
    // DELTA H/E/N prints H, E and N in 14-character fields with four decimals; H is the
    // slant-reduced 1.4589, and E and N are zero.
    QVERIFY(
        text.contains("        1.4589        0.0000        0.0000                  "
                      "ANTENNA: DELTA H/E/N"));
  }

  // A RINEX input is read and counted; its row says that nothing was written
  // (and what the reader could not keep),
  // and a converted row names its files.
  void rowTooltipsSayWhatWasWritten() {
    const QDir dir(m_dir->path());
    // The navigation file is copied under the observation file's base name, delf0010.21n.
    QFile::copy(MORVEX_TEST_DATA "/delf0010.21o", dir.filePath("delf0010.21o"));
    QFile::copy(MORVEX_TEST_DATA "/cbw10010.21n", dir.filePath("delf0010.21n"));
    m_window->AddFiles(
        {dir.filePath("delf0010.21o"), testing::CopyRecorded(dir, RCVR2, "AUB20010.NOV")});
    m_window->Convert();
    QVERIFY(testing::WaitUntil([&] { return !m_window->IsConverting(); }));
    FileListModel* model = m_window->Model();
    // A RINEX input ends as "Finish" even though nothing is written; its tooltip says so and
    // counts the P1 observations it could not keep.
    QCOMPARE(Row(*model, 0).back(), QStringLiteral("Finish"));
    QCOMPARE(
        model->index(0, COLUMN_STATUS).data(Qt::ToolTipRole).toString(),
        QStringLiteral("RINEX input: read and counted, no files written\n"
                       "1244 GPS P1 observations not kept; 830 GLONASS P1 observations not kept"));
    // A converted row's tooltip lists the written files in native form, the navigation file before
    // the observation file.
    QCOMPARE(model->index(1, COLUMN_STATUS).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Written:\n%1\n%2")
                 .arg(QDir::toNativeSeparators(dir.filePath("Rinex/AUB20010.13N")),
                      QDir::toNativeSeparators(dir.filePath("Rinex/AUB20010.13O"))));
    QCOMPARE(m_messages->Texts().back(),
             QStringLiteral("Convertion Complete!\n\n2 files: 2 finished, 0 refused, 0 failed, 0 "
                            "skipped, 0 cancelled."));
  }

  // Every command can be found in a menu with its key, and the toolbar
  // teaches the keys.
  void everyCommandIsInAMenuWithItsKey() {
    QMenu* convert = nullptr;
    // The Convert menu is found by its text with the mnemonic ampersand.
    for (QAction* top : m_window->menuBar()->actions()) {
      if (top->text() == "&Convert") convert = top->menu();
    }
    QVERIFY(convert != nullptr);
    // An empty key means the command is listed in the menu with no shortcut.
    const std::map<QString, QString> keys = {
        {"importAction", "F2"},     {"convertAction", "F5"},    {"stopAction", "Esc"},
        {"optionsAction", "F4"},    {"antHeightAction", "F3"},  {"antConfigAction", "F6"},
        {"outputFolderAction", ""}, {"besideInputsAction", ""}, {"openOutputAction", ""},
        {"deleteAction", "Del"},    {"clearAction", ""}};
    for (const auto& [name, key] : keys) {
      auto* action = m_window->findChild<QAction*>(name);
      QVERIFY2(convert->actions().contains(action), qPrintable(name));
      QCOMPARE(action->shortcut().toString(), key);
    }
    // Every toolbar button that has a shortcut ends its tooltip with the key in parentheses;
    // separators and keyless buttons are skipped.
    for (QAction* action : m_window->findChild<QToolBar*>("toolBar")->actions()) {
      if (action->isSeparator() || action->shortcut().isEmpty()) continue;
      QVERIFY2(action->toolTip().endsWith(" (" + action->shortcut().toString() + ")"),
               qPrintable(action->toolTip()));
    }

    const QDir dir(m_dir->path());
    m_window->AddFiles({testing::CopyRecorded(dir, RCVR1, "AUB10010.NOV"),
                        testing::CopyRecorded(dir, RCVR2, "AUB20010.NOV"),
                        testing::CopyRecorded(dir, RCVR2_CMP, "AUB30010.NOV")});
    m_window->View()->setFocus();
    m_window->View()->selectRow(1);
    // Del on the focused list removes the selected middle row, and AUB30010.NOV moves up to row 1.
    QTest::keyClick(m_window->View(), Qt::Key_Delete);
    QCOMPARE(m_window->Model()->rowCount(), 2);
    QVERIFY(m_window->Model()->Entry(1).path.endsWith("AUB30010.NOV"));
    // Clear empties the list, which disables Convert again.
    m_window->findChild<QAction*>("clearAction")->trigger();
    QCOMPARE(m_window->Model()->rowCount(), 0);
    QVERIFY(!m_window->findChild<QAction*>("convertAction")->isEnabled());

    // The About box is checked through the texts of all its labels joined together: it must name
    // the supported RINEX range and carry an exact version label.
    testing::WhenModalOpens([](QWidget* about) {
      QStringList texts;
      for (QLabel* label : about->findChildren<QLabel*>()) texts.append(label->text());
      QVERIFY2(texts.join(' ').contains("RINEX 2.00 to 3.05"), qPrintable(texts.join(' ')));
      QVERIFY2(texts.contains("Version 2.0.2"), qPrintable(texts.join(' ')));
      static_cast<QDialog*>(about)->accept();
    });
    m_window->About();
  }

  void closingWhenIdleClosesAtOnce() {
    // With no conversion running, a single close request hides the window at once.
    m_window->close();
    QVERIFY(!m_window->isVisible());
  }

  // A finished row names, in its tooltip, what its input held and could not
  // be kept: a RINEX observation file with Galileo E6, E5b and E5 and two
  // GLONASS signals per band.
  void finishedRowNamesWhatWasNotKept() {
    const QDir dir(m_dir->path());
    const QDir data(QStringLiteral(MORVEX_TEST_DATA));
    const QString obs = dir.filePath("CEDA00USA_R_20182101300_03H_15S_MO.rnx");
    QVERIFY(QFile::copy(data.filePath("CEDA00USA_R_20182101300_03H_15S_MO.rnx"), obs));
    // The navigation file is copied under a name whose start time matches the observation file.
    QVERIFY(QFile::copy(data.filePath("CEDA00USA_R_20182100000_01D_MN.rnx"),
                        dir.filePath("CEDA00USA_R_20182101300_01D_MN.rnx")));
    m_window->AddFiles({obs});
    m_window->Convert();
    QVERIFY(testing::WaitUntil([&] { return !m_window->IsConverting(); }));
    const FileListModel* model = m_window->Model();
    QCOMPARE(Row(*model, 0).back(), QStringLiteral("Finish"));
    // Each Galileo and GLONASS signal the reader could not keep is counted separately, and GLONASS
    // G1 and G2 are marked as second signals of their band.
    QCOMPARE(model->index(0, COLUMN_STATUS).data(Qt::ToolTipRole).toString(),
             QStringLiteral("RINEX input: read and counted, no files written\n"
                            "1132 GLONASS G1 observations not kept (a second signal of the band); "
                            "550 GLONASS G2 observations not kept (a second signal of the band); "
                            "2109 Galileo E6 observations not kept; "
                            "846 Galileo E5b observations not kept; "
                            "342 Galileo E5 observations not kept"));
  }

 private:
  // An accelerator of the main window; the window is made active first, as a
  // closing dialog may leave no window active on the offscreen platform.
  void Press(Qt::Key key) {
    // The window is made active before each key press.
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), key);
  }

  // These members are reset one by one in cleanup, in the reverse of the order init creates them.
  std::unique_ptr<QTemporaryDir> m_dir;
  std::unique_ptr<testing::MessageLog> m_messages;
  std::unique_ptr<MainWindow> m_window;
  std::unique_ptr<QAbstractItemModelTester> m_tester;
};

// QTEST_MAIN creates the application and runs each private slot. The moc include is needed because
// this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
