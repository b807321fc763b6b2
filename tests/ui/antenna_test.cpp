// The antenna file and the antenna dialogs, as a surveyor uses them.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "number_cases.h"
#include "ui/antenna_dialogs.h"
#include "ui/antenna_file.h"
#include "ui_test_support.h"

using namespace morvex::ui;

namespace {

// Absolute tolerance for comparing reduced heights against hand-worked values; these come through
// std::sqrt, so exact equality could fail on rounding.
constexpr double HEIGHT_TOLERANCE_M = 1e-9;

// The default antenna file, written out by hand from the product's list.
const char DEFAULT_FILE[] =
    "[ANTENNA]\nKVLM510GNSS     NONE\n0.080000\n0.039000\n"
    "[ANTENNA]\nKVLP840GR       KVLD\n0.161000\n0.047500\n"
    "[ANTENNA]\nKVLT770B        NONE\n0.095000\n0.040000\n"
    "[ANTENNA]\nKVLT770R        NONE\n0.095000\n0.040000\n"
    "[ANTENNA]\nKVLT77D-OPUS    NONE\n0.117000\n0.047000\n"
    "[ANTENNA]\nKVLT78B         NONE\n0.099500\n0.040000\n"
    "[ANTENNA]\nKVLT78R         NONE\n0.099500\n0.040000\n"
    "[END]";

// Returns an empty array when the file cannot be opened, so a file that was never written compares
// unequal to DEFAULT_FILE instead of stopping the test.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Keeps only the text before the first space, so "KVLP840GR       KVLD" becomes "KVLP840GR" and
// list comparisons ignore the padded radome part.
QStringList Types(const std::vector<AntennaEntry>& entries) {
  QStringList types;
  for (const auto& e : entries) types.append(QString::fromStdString(e.type).section(' ', 0, 0));
  return types;
}

}  // namespace

class AntennaTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { testing::IsolateFromUserSettings(); }

  // A dialog built without a path uses QvAnt.ini in the current folder, so making a fresh
  // temporary folder current gives each test an antenna file at m_file that does not exist yet.
  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_file = QDir(m_dir->path()).filePath(QStringLiteral("QvAnt.ini"));
  }

  // Fails the test if a modal answer queued with WhenModalOpens was never used, that is, if an
  // expected dialog never opened.
  void cleanup() { QVERIFY(testing::AllModalAnswersUsed()); }

  void eitherDialogCreatesTheDefaultFile_data() {
    QTest::addColumn<bool>("manage");
    QTest::newRow("Antenna Manage") << true;
    QTest::newRow("Input Ant Height") << false;
  }
  // Only constructing the dialog must already write the default list, byte for byte, with no
  // newline after [END].
  void eitherDialogCreatesTheDefaultFile() {
    QFETCH(bool, manage);
    std::unique_ptr<QDialog> dialog;
    if (manage) {
      dialog = std::make_unique<AntennaManageDialog>();
    } else {
      dialog = std::make_unique<AntennaHeightDialog>();
    }
    QCOMPARE(ReadAll(m_file), QByteArray(DEFAULT_FILE));
    // The two dialogs name their list box differently: "antList" in the manage dialog and
    // "antType" in the height dialog.
    auto* list = dialog->findChild<QComboBox*>(manage ? "antList" : "antType");
    QCOMPARE(list->count(), 7);
    QCOMPARE(list->currentText(), QStringLiteral("KVLM510GNSS     NONE"));
  }

  void addPutsTheNewAntennaBeforeTheLastAndOkSaves() {
    AntennaManageDialog dialog;
    // The queued handler gets the next modal widget. It fills the info dialog and accepts it, and
    // Add takes that entry.
    testing::WhenModalOpens([](QWidget* info) {
      QCOMPARE(info->windowTitle(), QStringLiteral("Add & Modify Ant Info"));
      info->findChild<QLineEdit*>("antType")->setText("X");
      info->findChild<QLineEdit*>("antRadius")->setText("0.1");
      info->findChild<QLineEdit*>("antHeight")->setText("0.05");
      static_cast<QDialog*>(info)->accept();
    });
    // With seven defaults, the new entry goes in at index 6, so KVLT78R stays last.
    dialog.Add();
    const QStringList expected = {"KVLM510GNSS",  "KVLP840GR", "KVLT770B", "KVLT770R",
                                  "KVLT77D-OPUS", "KVLT78B",   "X",        "KVLT78R"};
    QCOMPARE(Types(dialog.Entries()), expected);
    // The list shows entry 0, and entry 0 is what Modify and Delete act on.
    QCOMPARE(dialog.CurrentIndex(), 0);
    QCOMPARE(dialog.findChild<QLabel*>("antRadius")->text(), QStringLiteral("0.080000"));

    // Accepting saves the list. Rereading it with ReadAntennaFile checks that the saved file holds
    // the same order and values.
    dialog.accept();
    std::vector<AntennaEntry> reread;
    QVERIFY(ReadAntennaFile(m_file.toStdString(), &reread).ok());
    QCOMPARE(Types(reread), expected);
    // The values are kept as typed, "0.1" and "0.05", not rewritten with six decimals.
    QCOMPARE(reread[6], (AntennaEntry{"X", "0.1", "0.05"}));
  }

  void modifyChangesTheShownEntryAndCancelWritesNothing() {
    AntennaManageDialog dialog;
    // Index 2 is KVLT770B, whose radius of 0.095000 the info dialog must open with.
    dialog.Select(2);
    testing::WhenModalOpens([](QWidget* info) {
      // Opens with what the list shows.
      QCOMPARE(info->findChild<QLineEdit*>("antRadius")->text(), QStringLiteral("0.095000"));
      info->findChild<QLineEdit*>("antHeight")->setText("0.041000");
      static_cast<QDialog*>(info)->accept();
    });
    dialog.Modify();
    // Modify updates the entry in memory and the shown label at once. The file changes only on
    // accept.
    QCOMPARE(dialog.Entries()[2].height, std::string("0.041000"));
    QCOMPARE(dialog.findChild<QLabel*>("antHeight")->text(), QStringLiteral("0.041000"));
    // Rejecting throws the edit away: the file still holds the default bytes.
    dialog.reject();
    QCOMPARE(ReadAll(m_file), QByteArray(DEFAULT_FILE));
  }

  void deletingTheSelectedLastEntryLeavesTheFieldsEmpty() {
    AntennaManageDialog dialog;
    // Index 6 is the last entry. After it is deleted, nothing is selected, so the list text and
    // both labels are empty.
    dialog.Select(6);
    dialog.Delete();
    QCOMPARE(dialog.Entries().size(), std::size_t{6});
    QCOMPARE(dialog.findChild<QComboBox*>("antList")->currentText(), QString());
    QCOMPARE(dialog.findChild<QLabel*>("antRadius")->text(), QString());
    QCOMPARE(dialog.findChild<QLabel*>("antHeight")->text(), QString());
    // With nothing shown, Delete and Modify leave the list alone.
    dialog.Delete();
    dialog.Modify();
    QCOMPARE(Types(dialog.Entries()), QStringList({"KVLM510GNSS", "KVLP840GR", "KVLT770B",
                                                   "KVLT770R", "KVLT77D-OPUS", "KVLT78B"}));
  }

  void heightReductions_data() {
    // The method travels as an int and is cast back to SurveyMethod in the test body.
    QTest::addColumn<int>("method");
    QTest::addColumn<double>("height");
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("expected");
    const QString m510 = QStringLiteral("KVLM510GNSS     NONE");
    const auto slant = static_cast<int>(SurveyMethod::kSlant);
    const auto vertical = static_cast<int>(SurveyMethod::kVertical);
    const auto phase = static_cast<int>(SurveyMethod::kToPhaseCenter);
    // sqrt(1.5^2 - 0.08^2) - 0.039, by hand.
    QTest::newRow("slant") << slant << 1.5 << m510 << std::sqrt(2.25 - 0.0064) - 0.039;
    // Vertical subtracts only the phase-centre height: 1.5 - 0.039 = 1.461.
    QTest::newRow("vertical") << vertical << 1.5 << m510 << 1.461;
    QTest::newRow("to phase center") << phase << 1.5 << m510 << 1.5;
    // A slant of 0.05 is shorter than the 0.08 radius. The result is 0.0, with a value present.
    QTest::newRow("slant shorter than the radius") << slant << 0.05 << m510 << 0.0;
    // A type not in the list still yields a value: the measured height unchanged.
    QTest::newRow("unknown type") << vertical << 1.5 << QStringLiteral("NOPE") << 1.5;
  }
  void heightReductions() {
    QFETCH(int, method);
    QFETCH(double, height);
    QFETCH(QString, type);
    QFETCH(double, expected);
    // Works on DefaultAntennas() directly, with no file involved.
    const std::optional<double> reduced = ReduceAntennaHeight(
        height, static_cast<SurveyMethod>(method), DefaultAntennas(), type.toStdString());
    QVERIFY(reduced.has_value());
    // On failure, the message prints the reduced value to nine decimals.
    QVERIFY2(std::fabs(*reduced - expected) < HEIGHT_TOLERANCE_M,
             qPrintable(QString::number(*reduced, 'f', 9)));
  }

  // The measured height by the rule of every number field: "1,523" is 1.523,
  // and what is no number keeps the dialog open.
  void heightDialogTakesNumbersOnly() {
    // A case whose value is empty is text that must be refused as no number.
    for (const auto& c : testing::TypedNumberCases()) {
      // A fresh MessageLog for each case, so the compared texts are only those this case raised.
      testing::MessageLog messages;
      AntennaHeightDialog dialog;
      // The dialog is shown so that isVisible() tells whether accept closed it or kept it open.
      dialog.show();
      dialog.findChild<QLineEdit*>("height")->setText(QString::fromLatin1(c.typed));
      dialog.accept();  // "To Phase Center": the height itself
      if (!c.value) {
        QVERIFY2(dialog.isVisible(), c.typed);
        QCOMPARE(messages.Texts(), QStringList{"Please enter a number."});
        continue;
      }
      QVERIFY2(!dialog.isVisible(), c.typed);
      // The default method is To Phase Center, so the reduced height equals the parsed number.
      QCOMPARE(dialog.ReducedHeight(), *c.value);
      QCOMPARE(dialog.AntennaType(), std::string("KVLM510GNSS     NONE"));
    }
    testing::MessageLog messages;
    AntennaHeightDialog dialog;
    dialog.show();
    // Surrounding spaces and a decimal comma are accepted: " 1,500 " is 1.5. Index 2 selects
    // Slant, giving about 1.458865.
    dialog.findChild<QLineEdit*>("height")->setText(" 1,500 ");
    dialog.findChild<QComboBox*>("surveyMethod")->setCurrentIndex(2);  // Slant
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(std::fabs(dialog.ReducedHeight() - (std::sqrt(2.25 - 0.0064) - 0.039)) <
            HEIGHT_TOLERANCE_M);
    QVERIFY(messages.Texts().isEmpty());
  }

  // An entry of the list holds numbers: what is typed into "Add & Modify Ant
  // Info" is checked and kept with "." as the separator.
  void antennaDimensionsTakeNumbersOnly() {
    for (const char* field : {"antRadius", "antHeight"}) {
      for (const auto& c : testing::TypedNumberCases()) {
        testing::MessageLog messages;
        // Seeds the shared last-entry value so a refused input can be shown to leave it exactly as
        // it was.
        LastAntennaInfo() = {"KVLX", "0.1", "0.05"};
        AntennaInfoDialog dialog;
        dialog.show();
        dialog.findChild<QLineEdit*>(field)->setText(QString::fromLatin1(c.typed));
        dialog.accept();
        // A reference into LastAntennaInfo(), read after accept so it sees what the dialog stored.
        const std::string& stored =
            QByteArray(field) == "antRadius" ? LastAntennaInfo().radius : LastAntennaInfo().height;
        if (!c.value) {
          QVERIFY2(dialog.isVisible(), c.typed);
          QCOMPARE(messages.Texts(), QStringList{"Please enter a number."});
          QVERIFY(LastAntennaInfo() == (AntennaEntry{"KVLX", "0.1", "0.05"}));
          continue;
        }
        QVERIFY2(!dialog.isVisible(), c.typed);
        // An accepted value is stored without a comma, and AntennaNumber reads it back as the same
        // number.
        QVERIFY2(stored.find(',') == std::string::npos, stored.c_str());
        QCOMPARE(*AntennaNumber(stored), *c.value);
      }
    }
    testing::MessageLog messages;
    AntennaInfoDialog dialog;
    dialog.show();
    // A type made only of spaces counts as empty and is refused.
    dialog.findChild<QLineEdit*>("antType")->setText("  ");
    dialog.accept();
    QVERIFY(dialog.isVisible());
    QCOMPARE(messages.Texts(), QStringList{"Please enter the antenna type."});
  }

  // A list saved before its values were checked: the reduction that needs a
  // value that is no number is refused with the antenna named, not made with 0.
  void heightDialogRefusesAnAntennaWithoutNumbers() {
    {
      // The inner scope closes the file before the dialog reads it.
      QFile file(m_file);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("[ANTENNA]\nKVLZ            NONE\n0,19\nabc\n[END]");
    }
    testing::MessageLog messages;
    AntennaHeightDialog dialog;
    dialog.show();
    dialog.findChild<QLineEdit*>("height")->setText("1.5");
    // Vertical needs the phase-centre height, which here is "abc", so the reduction is refused and
    // the dialog stays open.
    dialog.findChild<QComboBox*>("surveyMethod")->setCurrentIndex(1);  // Vertical
    dialog.accept();
    QVERIFY(dialog.isVisible());
    QCOMPARE(messages.Texts(),
             QStringList{"The antenna KVLZ            NONE has the radius \"0,19\" and the "
                         "phase-centre height \"abc\" in the antenna list; both must be numbers. "
                         "Please correct them with Ant. Config."});
    // To Phase Center needs neither value, so the same entry now gives 1.5 and the dialog closes.
    dialog.findChild<QComboBox*>("surveyMethod")->setCurrentIndex(0);  // To Phase Center
    dialog.accept();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.ReducedHeight(), 1.5);
  }

  // Each row gives the number of entries loaded and the type and radius of the last one.
  void damagedFilesLoadWhatTheyCan_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("lastType");
    QTest::addColumn<QString>("lastRadius");
    QTest::newRow("no [END]") << QByteArray("[ANTENNA]\nA\n0.1\n0.2\n") << 1 << "A"
                              << "0.1";
    QTest::newRow("text before the first entry")
        << QByteArray("junk\n0.5\n[ANTENNA]\nA\n0.1\n0.2\n[END]") << 1 << "A"
        << "0.1";
    // An entry cut short is kept, with an empty radius.
    QTest::newRow("entry cut short")
        << QByteArray("[ANTENNA]\nA\n0.1\n0.2\n[ANTENNA]\nB\n[END]") << 2 << "B"
        << "";
    QTest::newRow("values past the third")
        << QByteArray("[ANTENNA]\nA\n0.1\n0.2\n9\n9\n[END]") << 1 << "A"
        << "0.1";
    QTest::newRow("CR LF lines") << QByteArray("[ANTENNA]\r\nA\r\n0.1\r\n0.2\r\n[END]\r\n") << 1
                                 << "A"
                                 << "0.1";
    // Keys match only in upper case. "[antenna]" is skipped and "[end]" does not end the list, yet
    // "C" after it is no entry, since it does not follow "[ANTENNA]". Only B loads.
    QTest::newRow("keys are case-sensitive")
        << QByteArray("[antenna]\nA\n[ANTENNA]\nB\n0.3\n0.4\n[end]\nC\n") << 1 << "B"
        << "0.3";
    QTest::newRow("stops at [END]")
        << QByteArray("[ANTENNA]\nA\n1\n2\n[END]\n[ANTENNA]\nB\n") << 1 << "A"
        << "1";
    QTest::newRow("empty") << QByteArray() << 0 << ""
                           << "";
    // The length of 14 is given because the literal holds NUL bytes.
    QTest::newRow("binary") << QByteArray("\0\xff[ANTENNA\n\0\0", 14) << 0 << ""
                            << "";
    QByteArray many;
    // 150 entries with no [END]. Only the first 100 load, so the last is T99.
    for (int i = 0; i < 150; ++i) many += "[ANTENNA]\nT" + QByteArray::number(i) + "\n1\n2\n";
    QTest::newRow("more than a hundred") << many << 100 << "T99"
                                         << "1";
  }
  void damagedFilesLoadWhatTheyCan() {
    QFETCH(QByteArray, text);
    QFETCH(int, count);
    QFETCH(QString, lastType);
    QFETCH(QString, lastRadius);
    {
      QFile file(m_file);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(text);
    }
    // The dialog loads m_file when it is constructed.
    AntennaManageDialog dialog;
    QCOMPARE(static_cast<int>(dialog.Entries().size()), count);
    if (count > 0) {
      QCOMPARE(QString::fromStdString(dialog.Entries().back().type), lastType);
      QCOMPARE(QString::fromStdString(dialog.Entries().back().radius), lastRadius);
    }
    // Saving writes the whole list it holds, in the file's own layout.
    dialog.accept();
    std::vector<AntennaEntry> reread;
    QVERIFY(ReadAntennaFile(m_file.toStdString(), &reread).ok());
    QCOMPARE(reread, dialog.Entries());
    // The saved file ends with "[END]" and no newline.
    QVERIFY(ReadAll(m_file).endsWith("[END]"));
  }

  // A list saved before its values were checked, or edited by hand: a value
  // that is no number stops the reduction that needs it instead of counting
  // as 0, and a decimal comma is read as one.
  void valuesThatAreNoNumbersStopTheReductionThatNeedsThem() {
    // A's radius is no number, B's phase-centre height is no number, and C uses decimal commas
    // with spaces around the height.
    const std::vector<AntennaEntry> entries = {
        {"A", "wide", "0.04"}, {"B", "0.1", "abc"}, {"C", "0,19", " 0,05 "}};
    // Slant needs both the radius and the height. Vertical needs only the height, and To Phase
    // Center needs neither.
    QVERIFY(!ReduceAntennaHeight(1.0, SurveyMethod::kSlant, entries, "A"));
    QVERIFY(!ReduceAntennaHeight(1.0, SurveyMethod::kVertical, entries, "B"));
    QVERIFY(!ReduceAntennaHeight(1.0, SurveyMethod::kSlant, entries, "B"));
    // Vertical for A ignores its bad radius: 1.0 - 0.04 = 0.96.
    QCOMPARE(ReduceAntennaHeight(1.0, SurveyMethod::kVertical, entries, "A"), 1.0 - 0.04);
    QCOMPARE(ReduceAntennaHeight(1.0, SurveyMethod::kToPhaseCenter, entries, "B"), 1.0);
    // sqrt(1 - 0.19^2) - 0.05, by hand: 0.931783...
    QVERIFY(std::fabs(*ReduceAntennaHeight(1.0, SurveyMethod::kSlant, entries, "C") -
                      (std::sqrt(1.0 - 0.0361) - 0.05)) < HEIGHT_TOLERANCE_M);
  }

  // The folder at the file's own path makes the final rename fail. The test checks that the
  // failure leaves no ".part" file behind.
  void aFailedSaveKeepsTheOldFileAndSaysSo() {
    // The antenna file's name is taken by a folder: the rename must fail.
    QVERIFY(QDir(m_dir->path()).mkpath("QvAnt.ini/inside"));
    const auto status = WriteAntennaFile(m_file.toStdString(), DefaultAntennas());
    QVERIFY(!status.ok());
    QVERIFY(QFileInfo(m_file).isDir());
    QVERIFY(!QFile::exists(m_file + ".part"));

    testing::MessageLog messages;
    AntennaManageDialog dialog;
    dialog.show();
    dialog.accept();
    // Saving failed, so the dialog stays open and keeps the list it holds.
    QVERIFY(dialog.isVisible());  // stays open: the list is not lost
    // Where and why, naming the list's file (not a temporary one).
    QCOMPARE(messages.Texts().back(),
             "Cannot save the antenna list as " + m_file + ": Is a directory");
  }

  // Opening in a folder where the list cannot be made shows the default list
  // without a word; only saving it says where and why.
  void aFolderThatCannotBeWrittenStillShowsTheList() {
    // A plain file named "card" makes "card/QvAnt.ini" impossible to create.
    QFile blocker(QDir(m_dir->path()).filePath("card"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));  // a file where a folder would be
    blocker.close();
    const QString file = blocker.fileName() + "/QvAnt.ini";
    testing::MessageLog messages;
    AntennaManageDialog manage(file.toStdString());
    AntennaHeightDialog height(file.toStdString());
    manage.show();
    height.show();
    // The short wait lets queued events run, so a message shown late would still be caught.
    QTest::qWait(20);
    QVERIFY(messages.Texts().isEmpty());
    // The default list is held in memory even though no file could be written.
    QCOMPARE(manage.Entries(), DefaultAntennas());
    QCOMPARE(height.findChild<QComboBox*>("antType")->count(), 7);
    manage.accept();
    QVERIFY(manage.isVisible());
    // The message names the intended file and ends with the system's error text.
    QCOMPARE(messages.Texts(),
             QStringList{"Cannot save the antenna list as " + file + ": Not a directory"});
  }

 private:
  // Recreated for each test in init(). Destroying it removes the folder and everything in it.
  std::unique_ptr<QTemporaryDir> m_dir;
  QString m_file;
};

QTEST_MAIN(AntennaTest)
#include "antenna_test.moc"
