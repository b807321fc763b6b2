// Saves pictures of the desktop program's windows, for a person to look at:
// the main window in the middle of a batch and after it, the message boxes
// of a batch (its summary, a failure, the question before options for all
// files replace a file's own), the quality check window of a file, the
// output folder chosen and its dialog, the
// Options dialog, the three antenna dialogs, the About box and the menus.
//   QT_QPA_PLATFORM=offscreen gui_screenshots <folder>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "ui/antenna_dialogs.h"
#include "ui/conversion_runner.h"
#include "ui/file_list_model.h"
#include "ui/main_window.h"
#include "ui/messages.h"
#include "ui/options_dialog.h"
#include "ui_test_support.h"

using namespace morvex::ui;

namespace {

QDir g_out;

void Save(QWidget* widget, const char* name) {
  widget->adjustSize();
  QApplication::processEvents();
  const QString path = g_out.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
  if (!widget->grab().save(path)) std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
  std::printf("%s\n", qPrintable(path));
}

// Shows each message box as the program would, saves the first of each kind
// under its picture's name and answers it with its first button.
MessageAnswer SaveMessageBox(const MessageQuestion& question) {
  static const std::pair<const char*, const char*> KINDS[] = {
      {"Convertion Complete!", "summary"},
      {"Cannot Do Convertion", "failure_box"},
      {"Replace the options", "replace_own_options"},
  };
  static QStringList saved;
  for (const auto& [start, name] : KINDS) {
    if (!question.text.startsWith(QLatin1String(start)) || saved.contains(name)) continue;
    saved.append(name);
    std::unique_ptr<QMessageBox> box = MakeMessageBox(QApplication::activeWindow(), question);
    box->show();
    QTest::qWait(50);
    Save(box.get(), name);
  }
  return {};
}

// Opens the modal dialog `trigger` starts, saves it and closes it.
void SaveModal(const char* name, const std::function<void()>& trigger) {
  testing::WhenModalOpens([name](QWidget* dialog) {
    QTest::qWait(50);
    Save(dialog, name);
    dialog->close();
  });
  trigger();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  PrepareApplication();
  testing::IsolateFromUserSettings();
  if (argc < 2) {
    std::fprintf(stderr, "usage: gui_screenshots <folder>\n");
    return 2;
  }
  g_out = QDir(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
  g_out.mkpath(QStringLiteral("."));

  QTemporaryDir work;
  const QDir dir(work.path());
  QDir::setCurrent(dir.path());  // the antenna file lives in the current folder
  SetMessageHandler(SaveMessageBox);
  QStringList files = {
      testing::CopyRecorded(dir, "gavlab_oemv_20131009_rcvr1_rangeb_gpsephemb_gps_glo.dat",
                            "AUB12820.NOV"),
      testing::CopyRecorded(dir, "gavlab_oemv_20131009_rcvr2_rangeb_gpsephemb_gps.dat",
                            "AUB22820.NOV"),
      testing::CopyRecorded(dir, "gavlab_oemv_20131009_rcvr1_rangecmpb_gpsephemb_gps_glo.dat",
                            "AUB12821.gps"),
      testing::CopyRecorded(dir, "gavlab_propakv3_20120510_rangeb_rangecmpb_gps_glo_1epoch.gps",
                            "PPK11310.NOV"),
  };
  // A field day's worth, for the batch in progress.
  for (int i = 0; i < 14; ++i) {
    files.append(
        testing::CopyRecorded(dir, "gavlab_oemv_20131009_rcvr2_rangecmpb_gpsephemb_gps.dat",
                              QStringLiteral("SITE%1_0.NOV").arg(i, 2, 10, QLatin1Char('0'))));
  }

  MainWindow window;
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  window.AddFiles(files);
  const QSize size = window.size();

  // The batch on its eleventh file: the progress bar, "Converting..." in view.
  QObject::connect(window.Runner(), &ConversionRunner::FileStarted, &window, [&](int row) {
    if (row != 10) return;
    QTest::qWait(30);
    window.grab().save(g_out.filePath(QStringLiteral("main_window_converting.png")));
    std::printf("%s\n", qPrintable(g_out.filePath(QStringLiteral("main_window_converting.png"))));
  });
  // The first and third file with the quality check: their QC column.
  window.Model()->Settings(0).qualityCheck = true;
  window.Model()->Settings(2).qualityCheck = true;
  // The ProPak file has no GPS ephemeris: its failure box, then the summary.
  window.Convert();
  testing::WaitUntil([&] { return !window.IsConverting(); }, 120000);
  QTest::qWait(50);
  window.View()->selectRow(1);
  QTest::qWait(50);
  window.grab().save(g_out.filePath(QStringLiteral("main_window.png")));
  std::printf("%s\n", qPrintable(g_out.filePath(QStringLiteral("main_window.png"))));
  // Wide enough for the QC column, on the rows that ran the check.
  window.resize(1100, size.height());
  window.View()->scrollToTop();
  window.View()->selectRow(0);
  QTest::qWait(50);
  window.grab().save(g_out.filePath(QStringLiteral("main_window_qc_column.png")));
  std::printf("%s\n", qPrintable(g_out.filePath(QStringLiteral("main_window_qc_column.png"))));
  window.resize(size);

  // The quality check of the first file: its plots, as a double-click opens them.
  if (QWidget* quality = window.ShowQuality(0)) {
    quality->resize(quality->width(), 1100);  // the timeline in view too
    QTest::qWait(50);
    quality->grab().save(g_out.filePath(QStringLiteral("qc_window.png")));
    std::printf("%s\n", qPrintable(g_out.filePath(QStringLiteral("qc_window.png"))));
    quality->close();
  }

  // An output folder chosen for every file, and the dialog that chooses it.
  SaveModal("output_folder_dialog", [&] { window.ChooseOutputFolder(); });
  dir.mkpath(QStringLiteral("Field day 14 June"));
  window.SetOutputFolder(dir.filePath(QStringLiteral("Field day 14 June")));
  QTest::qWait(50);
  window.grab().save(g_out.filePath(QStringLiteral("main_window_output_folder.png")));
  std::printf("%s\n", qPrintable(g_out.filePath(QStringLiteral("main_window_output_folder.png"))));
  window.SetOutputFolder(QString());

  // A file with options of its own, then Options for all files.
  window.View()->selectRow(0);
  testing::WhenModalOpens([](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); });
  window.EditSelectedOptions();
  testing::WhenModalOpens([](QWidget* dialog) {
    static_cast<QDialog*>(dialog)->accept();
    dialog->close();
  });
  window.EditOptions();

  // Menus, as they drop down.
  for (QAction* top : window.menuBar()->actions()) {
    QMenu* menu = top->menu();
    if (menu == nullptr) continue;
    menu->popup(window.mapToGlobal(QPoint(0, 0)));
    QTest::qWait(50);
    const QString name = QStringLiteral("menu_") + top->text().remove(QLatin1Char('&')).toLower();
    menu->grab().save(g_out.filePath(name + QStringLiteral(".png")));
    std::printf("%s\n", qPrintable(g_out.filePath(name + QStringLiteral(".png"))));
    menu->hide();
  }

  // The row menu, as the keyboard's menu key opens it on the selected row.
  {
    QTableView* view = window.View();
    view->setFocus();
    view->setCurrentIndex(window.Model()->index(1, 0));
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), view->mapToGlobal(QPoint()));
    QApplication::sendEvent(view->viewport(), &key);
    QTest::qWait(50);
    if (QWidget* menu = QApplication::activePopupWidget()) {
      Save(menu, "menu_row");
      menu->close();
    }
  }

  SaveModal("options", [&] { window.EditOptions(); });
  SaveModal("antenna_manage", [&] { window.ManageAntennas(); });
  LastAntennaInfo() = {"KVLT78B         NONE", "0.099500", "0.040000"};
  {
    AntennaInfoDialog info(&window);
    info.show();
    QTest::qWait(50);
    Save(&info, "antenna_info");
  }
  {
    AntennaHeightDialog height(AntennaFilePath(), &window);
    height.findChild<QLineEdit*>(QStringLiteral("height"))->setText(QStringLiteral("1.500"));
    height.findChild<QComboBox*>(QStringLiteral("surveyMethod"))->setCurrentIndex(2);
    height.show();
    QTest::qWait(50);
    Save(&height, "antenna_height");
  }
  SaveModal("about", [&] { window.About(); });
  return 0;
}
