// The desktop program's conversion worker: one press of Convert is one run,
// in which a later file never replaces the set of long-named files that an
// earlier file wrote.
#include "ui/conversion_runner.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <map>
#include <string>

#include "core/settings.h"
#include "ui_test_support.h"

namespace morvex::ui {

class ConversionRunnerTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { testing::IsolateFromUserSettings(); }

  // Files of two receivers of one session given one marker name: the second
  // row fails and names the first file; the first file's set stays.
  void aLaterFileNeverReplacesAnEarlierFilesSet() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = testing::CopyRecorded(
        QDir(dir.path()), "gavlab_oemv_20131009_rcvr1_rangecmpb_gpsephemb_gps_glo.dat",
        "ROVR2820.NOV");
    const QString second = testing::CopyRecorded(
        QDir(dir.path()), "gavlab_oemv_20131009_rcvr2_rangecmpb_gpsephemb_gps.dat", "ROVR2821.NOV");
    std::vector<ConversionJob> jobs;
    for (const QString& path : {first, second}) {
      ConversionJob job;
      job.row = static_cast<int>(jobs.size());
      job.path = path.toStdString();
      core::SetDefaultSettings(job.settings);
      job.settings.versionText = "3.04";
      job.settings.longFileNames = true;
      job.settings.headerTextsOn = 1;
      job.settings.markerName = "BASE";
      jobs.push_back(job);
    }
    ConversionRunner runner;
    std::map<int, conversion::ConversionResult> results;
    connect(&runner, &ConversionRunner::FileFinished,
            [&results](int row, const conversion::ConversionResult& result,
                       const core::ConversionSettings&) { results[row] = result; });
    // The failure is shown as a message; this answers it.
    connect(&runner, &ConversionRunner::Refused, &runner, &ConversionRunner::AcknowledgeMessage);
    QSignalSpy finished(&runner, &ConversionRunner::Finished);
    QVERIFY(runner.Start(jobs));
    QVERIFY(testing::WaitUntil([&] { return finished.count() == 1; }));

    const std::filesystem::path observation = std::filesystem::path(dir.path().toStdString()) /
                                              "Rinex" / "BASE00XXX_R_20132821604_15M_01S_MO.rnx";
    QCOMPARE(results.size(), std::size_t{2});
    QCOMPARE(results[0].status, conversion::ConversionStatus::kFinished);
    QCOMPARE(results[1].status, conversion::ConversionStatus::kFailed);
    QCOMPARE(QString::fromStdString(results[1].message),
             QString::fromStdString("Not written: " + observation.string() + " was written from " +
                                    first.toStdString() + " in this run"));
    QVERIFY(results[1].outputs.empty());
    QVERIFY(std::filesystem::exists(observation));
  }
};

}  // namespace morvex::ui

QTEST_MAIN(morvex::ui::ConversionRunnerTest)
#include "conversion_runner_test.moc"
