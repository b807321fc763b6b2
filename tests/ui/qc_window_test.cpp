// The quality check in the desktop program: the option that runs it, the QC
// column of the file list, and the QC window a double-click opens, with its
// plots and the button that opens the HTML report.
#include "ui/qc_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "ui/conversion_runner.h"
#include "ui/file_list_model.h"
#include "ui/main_window.h"
#include "ui/options_dialog.h"
#include "ui_test_support.h"

using namespace morvex::ui;

namespace {

constexpr char RCVR1[] = "gavlab_oemv_20131009_rcvr1_rangeb_gpsephemb_gps_glo.dat";
constexpr char RCVR2[] = "gavlab_oemv_20131009_rcvr2_rangeb_gpsephemb_gps.dat";

// Pixels of a plot that are neither white nor grey: the dots and bars drawn.
int ColouredPixels(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40)
        ++n;
    }
  }
  return n;
}

}  // namespace

class QcWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { testing::IsolateFromUserSettings(); }

  void optionRunsTheCheckAndIsKept() {
    morvex::core::ConversionSettings settings;
    morvex::core::SetDefaultSettings(settings);
    QVERIFY(!settings.qualityCheck);
    OptionsDialog dialog(settings);
    auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("qualityCheck"));
    QVERIFY(box != nullptr);
    box->setChecked(true);
    dialog.accept();
    QVERIFY(settings.qualityCheck);
  }

  void columnAndWindowShowAFinishedCheck() {
    QTemporaryDir dir;
    testing::MessageLog messages;
    testing::ForgetProfile();
    MainWindow window;
    window.Runner()->SetProgressInterval(0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QDir folder(dir.path());
    window.AddFiles({testing::CopyRecorded(folder, RCVR1, "AUB12820.NOV"),
                     testing::CopyRecorded(folder, RCVR2, "AUB22820.NOV")});
    FileListModel* model = window.Model();
    model->Settings(0).qualityCheck = true;  // the second file without
    window.Convert();
    QVERIFY(testing::WaitUntil([&] { return !window.IsConverting(); }));

    // rcvr1: 545 of 546 epochs at 1 s, no slip; MP1 of a GPS+GLONASS
    // recording on a roof, tens of centimetres.
    const FileEntry& checked = model->Entry(0);
    QVERIFY(checked.quality != nullptr);
    QCOMPARE(checked.quality->epochsPresent, 545L);
    QCOMPARE(checked.quality->epochsExpected, 546L);
    const QString column = model->index(0, COLUMN_QC).data().toString();
    QVERIFY2(column.startsWith(QStringLiteral("99.8 % \u00b7 0.")), qPrintable(column));
    QVERIFY2(column.endsWith(QStringLiteral(" m \u00b7 \u221e")), qPrintable(column));
    QVERIFY(model->index(0, COLUMN_QC).data(Qt::ToolTipRole).toString().contains("545 of 546"));
    QVERIFY(QFileInfo(checked.qualityHtml).isFile());
    QVERIFY(checked.qualityHtml.endsWith(QStringLiteral("AUB12820.13O.qc.html")));
    // No check, no figures, no window.
    QVERIFY(model->index(1, COLUMN_QC).data().toString().isEmpty());
    QCOMPARE(window.ShowQuality(1), nullptr);
    window.View()->selectRow(1);
    auto* action = window.findChild<QAction*>(QStringLiteral("qualityAction"));
    QVERIFY(!action->isEnabled());
    window.View()->selectRow(0);
    QVERIFY(action->isEnabled());

    // A double-click on the row opens the window.
    QWidget* viewport = window.View()->viewport();
    const QRect cell = window.View()->visualRect(model->index(0, COLUMN_STATUS));
    // (A view takes a double-click after the press and release of the first.)
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell.center());
    QcWindow* qc = nullptr;
    QVERIFY(testing::WaitUntil([&] { return (qc = window.findChild<QcWindow*>()) != nullptr; }));
    QVERIFY(QTest::qWaitForWindowExposed(qc));
    const QString figures = qc->findChild<QLabel*>(QStringLiteral("qcFigures"))->text();
    QVERIFY2(figures.contains(QStringLiteral("545 of 546")), qPrintable(figures));
    const QList<QcPlot*> plots = qc->findChildren<QcPlot*>();
    QCOMPARE(plots.size(), 5);
    for (QcPlot* plot : plots) {
      // Every plot draws the recording's points or arcs, not an empty frame.
      QVERIFY2(ColouredPixels(plot) > 100, qPrintable(plot->objectName()));
    }

    // The button hands the HTML report to the desktop.
    testing::OpenedFolders opened;
    QVERIFY(qc->openReportButton()->isEnabled());
    QTest::mouseClick(qc->openReportButton(), Qt::LeftButton);
    QCOMPARE(opened.Folders(), QStringList({checked.qualityHtml}));
    qc->close();
  }
};

QTEST_MAIN(QcWindowTest)
#include "qc_window_test.moc"
