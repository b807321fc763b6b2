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
#include "number_cases.h"
#include "ui_test_support.h"

using morvex::core::ConversionSettings;
using morvex::ui::OptionsDialog;

namespace {

// Returns the first child check box whose visible label equals the text. A label that matches
// nothing calls qFatal, which ends the whole test program rather than failing only the current
// test.
QCheckBox* Box(QWidget& dialog, const QString& text) {
  for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
    if (box->text() == text) return box;
  }
  qFatal("no check box %s", qPrintable(text));
}

// A record unlike the defaults in every field the dialog shows and in the two
// it must not touch.
ConversionSettings UnusualRecord() {
  // Starts from the defaults, so any field not set below keeps its default value.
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
  // These values are exact binary fractions (.5, .25, .125). The dialog shows them with six
  // decimals and reads the text back on accept, so the same double comes back. The float offsets
  // are also exact, so the record comparisons after accept can hold.
  s.approxX = -2694892.5;
  s.approxY = -4297418.25;
  s.approxZ = 3854579.125;
  s.deltaH = 1.5f;
  s.deltaE = -0.25f;
  s.deltaN = 0.125f;
  // showsTheRecordItEdits reads these bits through the boxes. With frequencies 1|4, L5 shows
  // checked and L2 unchecked, so value 4 is the L5 box. With obsKinds 1|2, the D box shows
  // unchecked.
  s.outputSystems = morvex::core::SYS_GPS | morvex::core::SYS_GALILEO;
  s.obsKinds = 1 | 2;
  s.frequencies = 1 | 4;
  // The dialog never shows these two cells. Setting them away from the defaults lets
  // okUntouchedOnlySwitchesTheHeaderTextsOn notice any rewrite of the signal rows or observation
  // type lists.
  s.SignalEnableRows[1][3] = '0';
  s.ObsTypeLists[0][0] = {'C', '1', 'C', '\0'};
  s.ObsTypeCounts[0] = 1;
  s.longFileNames = true;
  s.countryCode = "USA";
  s.compactRinex = true;
  s.gzipOutput = true;
  s.decimationInterval = 0.5;
  // Has a fractional second. fileAndEpochChoicesAreShownAndStored expects it shown with a space in
  // place of the T and with the .25 kept.
  s.windowStart = morvex::gnss::ParseIsoDateTime("2013-10-09T16:04:48.25");
  s.windowEnd = morvex::gnss::ParseIsoDateTime("2013-10-09T17:00:00");
  return s;
}

// Maps a field's object name to its member. Any name not listed falls through to deltaN, so a
// misspelt name silently reads deltaN. The float offsets come back widened to double.
double NumberField(const ConversionSettings& s, const QString& field) {
  if (field == "approxX") return s.approxX;
  if (field == "approxY") return s.approxY;
  if (field == "approxZ") return s.approxZ;
  if (field == "deltaH") return s.deltaH;
  if (field == "deltaE") return s.deltaE;
  return s.deltaN;
}

}  // namespace

// Qt Test runs each private slot as a test in declaration order, with initTestCase first. Each
// _data slot fills the rows that its test of the same name fetches.
class OptionsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { morvex::ui::testing::IsolateFromUserSettings(); }

  void showsTheRecordItEdits() {
    ConversionSettings record = UnusualRecord();
    OptionsDialog dialog(record);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Options"));
    QCOMPARE(dialog.findChild<QComboBox*>("versionText")->currentText(), QStringLiteral("3.01"));
    // Coordinates and offsets are shown with six decimals, so -4297418.25 appears as
    // -4297418.250000.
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
    // L6, L7 and L8 are disabled whatever the record holds.
    for (const char* off : {"L6", "L7", "L8"}) QVERIFY(!Box(dialog, off)->isEnabled());
    // These three stay disabled even though UnusualRecord sets each of them.
    QVERIFY(!dialog.findChild<QLineEdit*>("excludedSatellites")->isEnabled());
    QVERIFY(!dialog.findChild<QLineEdit*>("optionsText")->isEnabled());
    QVERIFY(!dialog.findChild<QComboBox*>("debugLevel")->isEnabled());
  }

  // Accept with no edits must only set headerTextsOn to 1. Because == compares the whole record,
  // any shown value that does not read back exactly would fail this test.
  void okUntouchedOnlySwitchesTheHeaderTextsOn() {
    ConversionSettings record = UnusualRecord();
    ConversionSettings expected = record;
    expected.headerTextsOn = 1;
    OptionsDialog dialog(record);
    dialog.accept();
    QVERIFY(record == expected);  // SignalEnableRows and ObsTypeLists included
  }

  // The edits here are made on the widgets only; reject must leave the record as it was before the
  // dialog opened.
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
    // This record is default-constructed, not passed through SetDefaultSettings, so the boxes
    // start from the struct's own initial values.
    ConversionSettings record;
    OptionsDialog dialog(record);
    // Key and mouse events need a shown dialog. selectAll makes the typed version replace the
    // current text rather than append to it.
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
    // Turning GLO off and QZSS on gives GPS, QZSS and BeiDou. So the starting record showed GPS,
    // GLO and BeiDou checked.
    QCOMPARE(record.outputSystems,
             morvex::core::SYS_GPS | morvex::core::SYS_QZSS | morvex::core::SYS_BEIDOU);
    QCOMPARE(record.obsKinds, 1 | 2 | 4);
    QCOMPARE(record.frequencies, 1 | 2 | 4);
  }

  // Every number field by the one rule; a refused text keeps the dialog open
  // and the whole record as it was.
  void everyNumberFieldTakesNumbersOnly() {
    const char* fields[] = {"approxX", "approxY", "approxZ", "deltaH", "deltaE", "deltaN"};
    for (const char* field : fields) {
      for (const auto& c : morvex::ui::testing::TypedNumberCases()) {
        const QString where = QStringLiteral("%1 \"%2\"").arg(field, c.typed);
        // A new log for each case keeps Texts() to the messages of this one case.
        morvex::ui::testing::MessageLog log;
        ConversionSettings record = UnusualRecord();
        const ConversionSettings before = record;
        OptionsDialog dialog(record);
        dialog.show();
        dialog.findChild<QLineEdit*>(field)->setText(QString::fromLatin1(c.typed));
        dialog.accept();
        // A refusal leaves the record untouched, keeps the dialog visible (the reason for show()
        // above) and puts focus back on the refused field.
        if (!c.value) {
          QVERIFY2(record == before, qPrintable(where));
          QVERIFY2(dialog.isVisible(), qPrintable(where));
          QCOMPARE(log.Texts(), QStringList{"Please enter a number."});
          QCOMPARE(dialog.focusWidget(), dialog.findChild<QLineEdit*>(field));
          continue;
        }
        QVERIFY2(log.Texts().isEmpty(), qPrintable(where));
        const double stored = NumberField(record, field);
        // The delta fields are floats, so the expected value is first rounded to float. For
        // example, 1.523 is stored as the float nearest to it, which as a double is not 1.523.
        const bool single = QByteArray(field).startsWith("delta");
        QVERIFY2(stored == (single ? double(float(*c.value)) : *c.value), qPrintable(where));
      }
    }
  }

  void numbersBeyondAnyMeasurementAreRefused_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // The limits are ±100000000 for a position and ±10000 for an offset. 1e9 is above the first.
    // "-10000,5" reads as -10000.5 through the decimal comma, just below the second.
    QTest::newRow("position") << "approxZ"
                              << "1e9"
                              << "Please enter a number from -100000000 to 100000000.";
    QTest::newRow("offset") << "deltaH"
                            << "-10000,5"
                            << "Please enter a number from -10000 to 10000.";
  }
  void numbersBeyondAnyMeasurementAreRefused() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    morvex::ui::testing::MessageLog log;
    ConversionSettings record = UnusualRecord();
    const ConversionSettings before = record;
    OptionsDialog dialog(record);
    dialog.findChild<QLineEdit*>(field)->setText(typed);
    dialog.accept();
    QCOMPARE(log.Texts(), QStringList{message});
    QVERIFY(record == before);
  }

  // The box offers the versions Morvex writes; what is typed must be one of
  // them, however it is written.
  void theVersionIsOneMorvexWrites_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // empty: refused
    // A typed version is normalised to two decimals: "2.1" becomes 2.10, and " 3 " is trimmed and
    // becomes 3.00. "2.105" is refused rather than rounded to a listed version.
    QTest::newRow("listed") << "3.04"
                            << "3.04";
    QTest::newRow("short form") << "2.1"
                                << "2.10";
    QTest::newRow("whole number") << " 3 "
                                  << "3.00";
    QTest::newRow("decimal comma") << "3,02"
                                   << "3.02";
    QTest::newRow("not written") << "3.7" << QString();
    QTest::newRow("RINEX 4") << "4.00" << QString();
    QTest::newRow("between two") << "2.105" << QString();
    QTest::newRow("no number") << "abc" << QString();
    QTest::newRow("empty") << "" << QString();
  }
  void theVersionIsOneMorvexWrites() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    morvex::ui::testing::MessageLog log;
    ConversionSettings record = UnusualRecord();
    const ConversionSettings before = record;
    OptionsDialog dialog(record);
    QComboBox* version = dialog.findChild<QComboBox*>("versionText");
    // The box lists ten versions, from 2.00 to 3.05, in the order the refusal message names them.
    QCOMPARE(version->count(), 10);
    QCOMPARE(version->itemText(0), QStringLiteral("2.00"));
    QCOMPARE(version->itemText(9), QStringLiteral("3.05"));
    version->setEditText(typed);
    dialog.accept();
    if (stored.isEmpty()) {
      QCOMPARE(log.Texts(),
               QStringList{"Morvex writes RINEX 2.00, 2.10, 2.11, 2.12, 3.00, 3.01, 3.02, 3.03, "
                           "3.04 and 3.05. Please choose one of them."});
      QVERIFY(record == before);
      // A refused version leaves the dialog result not Accepted.
      QVERIFY(dialog.result() != QDialog::Accepted);
    } else {
      QVERIFY(log.Texts().isEmpty());
      QCOMPARE(QString::fromStdString(record.versionText), stored);
    }
  }

  void fileAndEpochChoicesAreShownAndStored() {
    ConversionSettings shown = UnusualRecord();
    OptionsDialog with(shown);
    QVERIFY(with.findChild<QCheckBox*>("longFileNames")->isChecked());
    QCOMPARE(with.findChild<QLineEdit*>("countryCode")->text(), QStringLiteral("USA"));
    // The interval is shown as "0.5", not with the six decimals used for coordinates.
    QCOMPARE(with.findChild<QLineEdit*>("decimationInterval")->text(), QStringLiteral("0.5"));
    QCOMPARE(with.findChild<QLineEdit*>("windowStart")->text(),
             QStringLiteral("2013-10-09 16:04:48.25"));

    // The second dialog edits a default-constructed record, so it checks what accept writes rather
    // than what was shown.
    ConversionSettings record;
    OptionsDialog dialog(record);
    QCOMPARE(dialog.findChild<QComboBox*>("versionText")->findText("3.05"), 9);
    dialog.findChild<QCheckBox*>("longFileNames")->setChecked(true);
    dialog.findChild<QCheckBox*>("compactRinex")->setChecked(true);
    dialog.findChild<QCheckBox*>("gzipOutput")->setChecked(true);
    // Lower-case "deu" is stored upper-cased. The "0,5" interval takes the decimal comma. A start
    // time with a T and no seconds is read as 16:05:00.
    dialog.findChild<QLineEdit*>("countryCode")->setText("deu");
    dialog.findChild<QLineEdit*>("decimationInterval")->setText("0,5");
    dialog.findChild<QLineEdit*>("windowStart")->setText("2013-10-09T16:05");
    dialog.accept();
    QVERIFY(record.longFileNames && record.compactRinex && record.gzipOutput);
    QCOMPARE(record.countryCode, std::string("DEU"));
    QCOMPARE(record.decimationInterval, 0.5);
    QVERIFY(record.windowStart == morvex::gnss::ParseIsoDateTime("2013-10-09 16:05:00"));
    // windowEnd was left empty, so the record keeps no end time.
    QVERIFY(!record.windowEnd);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
  }

  void aChoiceThatIsNoneKeepsTheDialogOpen_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // Zero is refused; only an empty interval means every epoch.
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
    QTest::newRow("interval of two separators") << "decimationInterval"
                                                << "1,000.5" << interval;
    QTest::newRow("no such month") << "windowStart"
                                   << "2013-13-01" << time;
    // 16:00:00 lies before UnusualRecord's start of 16:04:48.25.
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
    // Changing observer as well shows that one refused field discards every edit, including the
    // valid ones.
    dialog.findChild<QLineEdit*>("observer")->setText("changed too");
    dialog.findChild<QLineEdit*>(field)->setText(typed);
    dialog.accept();
    QCOMPARE(log.Texts(), QStringList{message});
    QVERIFY(record == before);
    QVERIFY(dialog.result() != QDialog::Accepted);
  }

  // The seventh decimal of 123.4567891 is lost in the six-decimal text, and accept stores the
  // shown value: exactly the double of "123.456789".
  void aCoordinateIsStoredAsShown() {
    ConversionSettings record;
    record.approxX = 123.4567891;
    OptionsDialog dialog(record);
    QCOMPARE(dialog.findChild<QLineEdit*>("approxX")->text(), QStringLiteral("123.456789"));
    dialog.accept();
    QCOMPARE(record.approxX, 123.456789);
  }
};

// QTEST_MAIN builds the application object and runs every test slot above.
QTEST_MAIN(OptionsDialogTest)
#include "options_dialog_test.moc"
