// The Options dialog on one settings record.
#include "ui/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <cmath>

#include "core/records.h"
#include "core/settings.h"
#include "gnss/time.h"
#include "ui_test_support.h"

using morvex::core::ConversionSettings;
using morvex::ui::OptionsDialog;

namespace {

QCheckBox* Box(QWidget& dialog, const QString& text) {
  for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
    if (box->text() == text) return box;
  }
  qFatal("no check box %s", qPrintable(text));
}

// A record unlike the defaults in every field the dialog shows and in the two
// it must not touch.
ConversionSettings UnusualRecord() {
  ConversionSettings s;
  morvex::core::SetDefaultSettings(s);
  s.versionText = "3.01";
  s.runBy = "RB";
  s.observer = "OBS";
  s.agency = "AG";
  s.comment1 = "first";
  s.comment2 = "second";
  s.markerName = "MARK";
  s.receiverNumber = "123";
  s.receiverType = "RT";
  s.receiverVersion = "1.0";
  s.antennaNumber = "A9";
  s.antennaType = "KVLM510GNSS     NONE";
  s.excludedSatellites = "G01";
  s.optionsText = "-x";
  s.debugLevel = "level2";
  s.approxX = -2694892.5;
  s.approxY = -4297418.25;
  s.approxZ = 3854579.125;
  s.deltaH = 1.5f;
  s.deltaE = -0.25f;
  s.deltaN = 0.125f;
  s.outputSystems = morvex::core::SYS_GPS | morvex::core::SYS_GALILEO;
  s.obsKinds = 1 | 2;
  s.frequencies = 1 | 4;
  s.SignalEnableRows[1][3] = '0';
  s.ObsTypeLists[0][0] = {'C', '1', 'C', '\0'};
  s.ObsTypeCounts[0] = 1;
  s.longFileNames = true;
  s.countryCode = "USA";
  s.compactRinex = true;
  s.gzipOutput = true;
  s.decimationInterval = 0.5;
  s.windowStart = morvex::gnss::ParseIsoDateTime("2013-10-09T16:04:48.25");
  s.windowEnd = morvex::gnss::ParseIsoDateTime("2013-10-09T17:00:00");
  return s;
}

}  // namespace

class OptionsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { morvex::ui::testing::IsolateFromUserSettings(); }

  void showsTheRecordItEdits() {
    ConversionSettings record = UnusualRecord();
    OptionsDialog dialog(record);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Options"));
    QCOMPARE(dialog.findChild<QComboBox*>("versionText")->currentText(), QStringLiteral("3.01"));
    QCOMPARE(dialog.findChild<QLineEdit*>("approxY")->text(), QStringLiteral("-4297418.250000"));
    QCOMPARE(dialog.findChild<QLineEdit*>("deltaE")->text(), QStringLiteral("-0.250000"));
    // The check boxes are this record's, not those of an earlier dialog.
    QVERIFY(Box(dialog, "GPS")->isChecked());
    QVERIFY(!Box(dialog, "GLO")->isChecked());
    QVERIFY(Box(dialog, "Galileo")->isChecked());
    QVERIFY(!Box(dialog, "BeiDou")->isChecked());
    QVERIFY(!Box(dialog, "D")->isChecked());
    QVERIFY(Box(dialog, "L5")->isChecked());
    QVERIFY(!Box(dialog, "L2")->isChecked());
    for (const char* off : {"L6", "L7", "L8"}) QVERIFY(!Box(dialog, off)->isEnabled());
    QVERIFY(!dialog.findChild<QLineEdit*>("excludedSatellites")->isEnabled());
    QVERIFY(!dialog.findChild<QLineEdit*>("optionsText")->isEnabled());
    QVERIFY(!dialog.findChild<QComboBox*>("debugLevel")->isEnabled());
  }

  void okUntouchedOnlySwitchesTheHeaderTextsOn() {
    ConversionSettings record = UnusualRecord();
    ConversionSettings expected = record;
    expected.headerTextsOn = 1;
    OptionsDialog dialog(record);
    dialog.accept();
    QVERIFY(record == expected);  // SignalEnableRows and ObsTypeLists included
  }

  void cancelChangesNothing() {
    ConversionSettings record = UnusualRecord();
    const ConversionSettings before = record;
    OptionsDialog dialog(record);
    dialog.findChild<QLineEdit*>("observer")->setText("someone else");
    Box(dialog, "GLO")->setChecked(true);
    dialog.reject();
    QVERIFY(record == before);
  }

  void typedValuesAreStored() {
    ConversionSettings record;
    OptionsDialog dialog(record);
    dialog.show();
    QLineEdit* version = dialog.findChild<QComboBox*>("versionText")->lineEdit();
    version->selectAll();
    QTest::keyClicks(version, "2.11");
    QLineEdit* marker = dialog.findChild<QLineEdit*>("markerName");
    QTest::keyClicks(marker, "BASE");
    QTest::mouseClick(Box(dialog, "GLO"), Qt::LeftButton);   // off
    QTest::mouseClick(Box(dialog, "QZSS"), Qt::LeftButton);  // on
    QTest::mouseClick(Box(dialog, "S"), Qt::LeftButton);     // off
    QTest::mouseClick(Box(dialog, "L5"), Qt::LeftButton);    // on
    dialog.accept();
    QCOMPARE(record.versionText, std::string("2.11"));
    QCOMPARE(record.markerName, std::string("BASE"));
    QCOMPARE(record.outputSystems,
             morvex::core::SYS_GPS | morvex::core::SYS_QZSS | morvex::core::SYS_BEIDOU);
    QCOMPARE(record.obsKinds, 1 | 2 | 4);
    QCOMPARE(record.frequencies, 1 | 2 | 4);
  }

  void numbersAreReadLikeTheCLibraryReadsThem_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::newRow("six decimals kept") << "approxX"
                                       << "123.456789" << 123.456789;
    QTest::newRow("leading number") << "approxY"
                                    << "  12.5 m" << 12.5;
    QTest::newRow("exponent") << "approxZ"
                              << "-6.4e6" << -6.4e6;
    QTest::newRow("no number") << "approxX"
                               << "abc" << 0.0;
    QTest::newRow("infinity") << "approxX"
                              << "inf" << 0.0;
    QTest::newRow("not a number") << "approxY"
                                  << "nan" << 0.0;
    QTest::newRow("too large for an offset") << "deltaH"
                                             << "1e39" << 0.0;
    QTest::newRow("offset") << "deltaN"
                            << "-0.5" << -0.5;
  }
  void numbersAreReadLikeTheCLibraryReadsThem() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(double, stored);
    ConversionSettings record;
    record.approxX = record.approxY = record.approxZ = 7.0;
    record.deltaH = record.deltaN = 7.0f;
    OptionsDialog dialog(record);
    dialog.findChild<QLineEdit*>(field)->setText(typed);
    dialog.accept();
    const double value = field == "approxX"   ? record.approxX
                         : field == "approxY" ? record.approxY
                         : field == "approxZ" ? record.approxZ
                         : field == "deltaH"  ? double(record.deltaH)
                                              : double(record.deltaN);
    QCOMPARE(value, stored);
  }

  void fileAndEpochChoicesAreShownAndStored() {
    ConversionSettings shown = UnusualRecord();
    OptionsDialog with(shown);
    QVERIFY(with.findChild<QCheckBox*>("longFileNames")->isChecked());
    QCOMPARE(with.findChild<QLineEdit*>("countryCode")->text(), QStringLiteral("USA"));
    QCOMPARE(with.findChild<QLineEdit*>("decimationInterval")->text(), QStringLiteral("0.5"));
    QCOMPARE(with.findChild<QLineEdit*>("windowStart")->text(),
             QStringLiteral("2013-10-09 16:04:48.25"));

    ConversionSettings record;
    OptionsDialog dialog(record);
    QCOMPARE(dialog.findChild<QComboBox*>("versionText")->findText("3.05"), 9);
    dialog.findChild<QCheckBox*>("longFileNames")->setChecked(true);
    dialog.findChild<QCheckBox*>("compactRinex")->setChecked(true);
    dialog.findChild<QCheckBox*>("gzipOutput")->setChecked(true);
    dialog.findChild<QLineEdit*>("countryCode")->setText("deu");
    dialog.findChild<QLineEdit*>("decimationInterval")->setText("30");
    dialog.findChild<QLineEdit*>("windowStart")->setText("2013-10-09T16:05");
    dialog.accept();
    QVERIFY(record.longFileNames && record.compactRinex && record.gzipOutput);
    QCOMPARE(record.countryCode, std::string("DEU"));
    QCOMPARE(record.decimationInterval, 30.0);
    QVERIFY(record.windowStart == morvex::gnss::ParseIsoDateTime("2013-10-09 16:05:00"));
    QVERIFY(!record.windowEnd);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
  }

  void aChoiceThatIsNoneKeepsTheDialogOpen_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    const QString interval =
        "The interval is a number of seconds from 0.001 to 86400, in whole milliseconds, or "
        "empty for every epoch.";
    const QString time = "Write the time as 2013-10-09 16:05:00 (GPS time), or leave it empty.";
    QTest::newRow("country of two letters") << "countryCode"
                                            << "US"
                                            << "The country code has three letters, such as USA "
                                               "or DEU.";
    QTest::newRow("zero interval") << "decimationInterval"
                                   << "0" << interval;
    QTest::newRow("interval no number") << "decimationInterval"
                                        << "30 s" << interval;
    QTest::newRow("below a millisecond") << "decimationInterval"
                                         << "0.0001" << interval;
    QTest::newRow("no such month") << "windowStart"
                                   << "2013-13-01" << time;
    QTest::newRow("end before start") << "windowEnd"
                                      << "2013-10-09 16:00:00"
                                      << "The end comes after the start.";
  }
  void aChoiceThatIsNoneKeepsTheDialogOpen() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    morvex::ui::testing::MessageLog log;
    ConversionSettings record = UnusualRecord();
    const ConversionSettings before = record;
    OptionsDialog dialog(record);
    dialog.findChild<QLineEdit*>("observer")->setText("changed too");
    dialog.findChild<QLineEdit*>(field)->setText(typed);
    dialog.accept();
    QCOMPARE(log.Texts(), QStringList{message});
    QVERIFY(record == before);
    QVERIFY(dialog.result() != QDialog::Accepted);
  }

  void aCoordinateIsStoredAsShown() {
    ConversionSettings record;
    record.approxX = 123.4567891;
    OptionsDialog dialog(record);
    QCOMPARE(dialog.findChild<QLineEdit*>("approxX")->text(), QStringLiteral("123.456789"));
    dialog.accept();
    QCOMPARE(record.approxX, 123.456789);
  }
};

QTEST_MAIN(OptionsDialogTest)
#include "options_dialog_test.moc"
