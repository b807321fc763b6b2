/*
 * Edits one conversion-settings record through a modal dialog and writes it back only when every
 * choice passes. The constructor lays out the header texts, the output-file and epoch boxes and
 * the check-box groups. The Add helpers file each control in m_texts, m_numbers or m_bits together
 * with a pointer to the field it shows, so that accept can write every field back by walking those
 * lists. The file and epoch controls are kept apart and go through TakeFileAndEpochChoices. accept
 * checks the version, then each number, then the file and epoch choices, then the optional
 * confirmation, all against a copy; if any step fails, the record stays as it was and the dialog
 * stays open.
 */
#include "ui/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <limits>

#include "conversion/output_choices.h"
#include "core/epoch_selection.h"
#include "core/records.h"
#include "gnss/time.h"
#include "rinex/obs_types.h"
#include "rinex/output_names.h"
#include "ui/messages.h"
#include "ui/number_field.h"
#include "ui/text_number.h"

namespace morvex::ui {

namespace {

constexpr std::array<const char*, 6> DEBUG_LEVELS = {"OFF",    "level1", "level2",
                                                     "level3", "level4", "level5"};

// Both overloads go through UTF-8, as QString's std::string conversions do.
QString Text(const std::string& s) { return QString::fromStdString(s); }
std::string Text(const QString& s) { return s.toStdString(); }

// The decimation interval as the box shows it: empty for every epoch.
QString IntervalText(double seconds) {
  // Format 'g' with ten significant digits drops trailing zeros: 30.0 shows as "30" and 0.5 as
  // "0.5"; zero or a negative value shows as empty.
  return seconds > 0.0 ? QString::number(seconds, 'g', 10) : QString();
}

QString TimeText(const std::optional<core::GnssTime>& time) {
  // An unset bound shows as an empty box, which the placeholder then fills.
  return time ? QString::fromStdString(gnss::IsoDateTimeText(*time)) : QString();
}

// The version list's own text for a typed version ("3" is "3.00", "3,02" is
// "3.02"); empty when Morvex writes no such version.
QString WrittenVersion(const QString& typed) {
  const QString text = typed.trimmed();
  const std::optional<double> number = TypedNumber(text);
  for (const std::string_view version : rinex::WRITTEN_RINEX_VERSIONS) {
    const QString listed =
        QString::fromLatin1(version.data(), static_cast<qsizetype>(version.size()));
    // The exact listed text is tried first; after that, a text matches when its number is within
    // 1e-9 of a listed version's number, so "3" matches the version whose number is 3.
    if (text == listed) return listed;
    if (number && std::fabs(*number - rinex::RinexVersionNumber(version)) < 1e-9) return listed;
  }
  return {};
}

QString WrittenVersionsText() {
  QStringList versions;
  for (const std::string_view version : rinex::WRITTEN_RINEX_VERSIONS) {
    versions.append(QString::fromLatin1(version.data(), static_cast<qsizetype>(version.size())));
  }
  const QString last = versions.takeLast();
  // The last version is joined with " and " and the others with commas: for the versions A, B and
  // C the text is "A, B and C".
  return versions.join(QStringLiteral(", ")) + QObject::tr(" and ") + last;
}

}  // namespace

OptionsDialog::OptionsDialog(core::ConversionSettings& record, QWidget* parent)
    : QDialog(parent), m_record(record) {
  setWindowTitle(tr("Options"));
  setObjectName(QStringLiteral("optionsDialog"));

  auto* header = new QGridLayout;
  header->setHorizontalSpacing(6);
  BuildHeaderTexts(header);

  auto* choices = new QVBoxLayout;
  BuildOutputChoices(choices);

  auto* files = new QHBoxLayout;
  files->addWidget(BuildOutputFiles(), 1);
  files->addWidget(BuildEpochChoices(), 1);
  auto* left = new QVBoxLayout;
  left->addLayout(header);
  left->addLayout(files);

  auto* columns = new QHBoxLayout;
  // The left column gets three parts of any extra width and the choices column gets two.
  columns->addLayout(left, 3);
  columns->addSpacing(8);
  columns->addLayout(choices, 2);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
  // As the default button, OK also answers Enter pressed while a line edit has focus.
  ok->setDefault(true);
  buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &OptionsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &OptionsDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(buttons);
}

// The box starts with the field's current text and is filed with its member pointer; accept writes
// back only the enabled boxes. The cursor goes to position 0, so a long text shows its start.
QLineEdit* OptionsDialog::AddText(std::string Settings::*field, const char* name, bool enabled) {
  auto* edit = new QLineEdit(Text(m_record.*field), this);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setEnabled(enabled);
  edit->setCursorPosition(0);
  m_texts.push_back({edit, field});
  return edit;
}

QLineEdit* OptionsDialog::AddNumber(std::variant<double Settings::*, float Settings::*> field,
                                    const char* name, double limit) {
  // std::visit reads either a double or a float member into a double, so one box type serves both
  // kinds of field.
  const double value = std::visit([this](auto member) { return double(m_record.*member); }, field);
  auto* edit = new QLineEdit(FixedSix(value), this);
  edit->setObjectName(QString::fromLatin1(name));
  // Room for an earth-centred coordinate with its six decimals.
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("-6378137.000000")) +
                        12);
  edit->setCursorPosition(0);
  // The limit is stored so that accept can pass it to ReadNumberField for this box.
  m_numbers.push_back({edit, field, limit});
  return edit;
}

// The label goes in column 0 and is the buddy of the first control, so its shortcut focuses that
// control. The controls follow from column 1, and a missing span counts as 1: spans {1, 2} put the
// antenna number in column 1 and the type across columns 2 and 3.
void OptionsDialog::AddRow(QGridLayout* grid, int row, const QString& label,
                           const std::vector<QWidget*>& controls, const std::vector<int>& spans) {
  if (!label.isEmpty()) {
    auto* text = new QLabel(label, this);
    if (!controls.empty()) text->setBuddy(controls.front());
    grid->addWidget(text, row, 0);
  }
  int column = 1;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const int span = i < spans.size() ? spans[i] : 1;
    grid->addWidget(controls[i], row, column, 1, span);
    column += span;
  }
}

void OptionsDialog::BuildHeaderTexts(QGridLayout* grid) {
  using S = Settings;
  m_version = new QComboBox(this);
  m_version->setObjectName(QStringLiteral("versionText"));
  // The version box is editable but adds nothing typed to its list; accept checks the text through
  // WrittenVersion. setEditText shows the stored text even when it is not a listed version.
  m_version->setEditable(true);
  m_version->setInsertPolicy(QComboBox::NoInsert);
  for (const std::string_view version : rinex::WRITTEN_RINEX_VERSIONS) {
    m_version->addItem(QString::fromLatin1(version.data(), static_cast<qsizetype>(version.size())));
  }
  m_version->setEditText(Text(m_record.versionText));
  m_version->setMinimumContentsLength(6);

  int row = 0;
  AddRow(grid, row++, tr("Output RINEX Version"), {m_version});
  AddRow(grid, row++, tr("RunBy/Obsv/Agency"),
         {AddText(&S::runBy, "runBy"), AddText(&S::observer, "observer"),
          AddText(&S::agency, "agency")});
  AddRow(grid, row++, tr("Comment"), {AddText(&S::comment1, "comment1")}, {3});
  AddRow(grid, row++, QString(), {AddText(&S::comment2, "comment2")}, {3});
  AddRow(grid, row++, tr("Maker Name"), {AddText(&S::markerName, "markerName")}, {2});
  AddRow(grid, row++, tr("Rec #/Type/Vers"),
         {AddText(&S::receiverNumber, "receiverNumber"), AddText(&S::receiverType, "receiverType"),
          AddText(&S::receiverVersion, "receiverVersion")});
  AddRow(grid, row++, tr("Ant #/Type"),
         {AddText(&S::antennaNumber, "antennaNumber"), AddText(&S::antennaType, "antennaType")},
         {1, 2});
  // These limits go to ReadNumberField when the dialog is accepted; a value beyond them keeps the
  // dialog open.
  constexpr double POSITION = core::MAX_POSITION_M;
  constexpr double OFFSET = core::MAX_ANTENNA_OFFSET_M;
  AddRow(grid, row++, tr("Approx Pos XYZ"),
         {AddNumber(&S::approxX, "approxX", POSITION), AddNumber(&S::approxY, "approxY", POSITION),
          AddNumber(&S::approxZ, "approxZ", POSITION)});
  AddRow(grid, row++, tr("Ant Delta H/E/N"),
         {AddNumber(&S::deltaH, "deltaH", OFFSET), AddNumber(&S::deltaE, "deltaE", OFFSET),
          AddNumber(&S::deltaN, "deltaN", OFFSET)});
  // The stretch row below the last one keeps the rows packed at the top, and columns 1 to 3 share
  // the width equally.
  grid->setRowStretch(row, 1);
  for (int column = 1; column <= 3; ++column) grid->setColumnStretch(column, 1);
}

// The check boxes fill the grid row by row: box i sits at row i / columns, column i % columns, so
// with three columns the fifth box (i = 4) lands at row 1, column 1. Each box is filed with its
// flag field and bit; a disabled box cannot be toggled, so accept writes its bit back unchanged.
QWidget* OptionsDialog::AddBitGroup(const QString& title, int Settings::*set,
                                    const std::vector<BitChoice>& choices, int columns) {
  auto* group = new QGroupBox(title, this);
  auto* grid = new QGridLayout(group);
  grid->setVerticalSpacing(2);
  for (std::size_t i = 0; i < choices.size(); ++i) {
    auto* box = new QCheckBox(QString::fromLatin1(choices[i].text), group);
    box->setChecked((m_record.*set & choices[i].bit) != 0);
    box->setEnabled(choices[i].enabled);
    grid->addWidget(box, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    m_bits.push_back({box, set, choices[i].bit});
  }
  return group;
}

void OptionsDialog::BuildOutputChoices(QVBoxLayout* column) {
  using S = Settings;
  column->addWidget(AddBitGroup(tr("Satellite Systems"), &S::outputSystems,
                                {{"GPS", core::SYS_GPS, true},
                                 {"GLO", core::SYS_GLONASS, true},
                                 {"Galileo", core::SYS_GALILEO, true},
                                 {"QZSS", core::SYS_QZSS, true},
                                 {"SBAS", core::SYS_SBAS, true},
                                 {"BeiDou", core::SYS_BEIDOU, true}},
                                3));

  auto* extras = new QGridLayout;
  // Shown disabled, so accept never writes it and the record keeps its exact text.
  QLineEdit* excluded = AddText(&S::excludedSatellites, "excludedSatellites", false);
  auto* excludedLabel = new QLabel(tr("Excluded Satellites"), this);
  excludedLabel->setBuddy(excluded);
  extras->addWidget(excludedLabel, 0, 0);
  extras->addWidget(excluded, 0, 1);
  column->addLayout(extras);

  // The kinds are separate bits (C 1, L 2, D 4, S 8), so any mix of them can be chosen in one
  // integer.
  column->addWidget(AddBitGroup(tr("Observation Types"), &S::obsKinds,
                                {{"C", 1, true}, {"L", 2, true}, {"D", 4, true}, {"S", 8, true}},
                                4));
  // L6, L7 and L8 are shown disabled, so their bits in the record pass through accept untouched.
  column->addWidget(AddBitGroup(tr("Frequencies"), &S::frequencies,
                                {{"L1", 1, true},
                                 {"L2", 2, true},
                                 {"L5", 4, true},
                                 {"L6", 8, false},
                                 {"L7", 16, false},
                                 {"L8", 32, false}},
                                3));

  QLineEdit* options = AddText(&S::optionsText, "optionsText", false);
  auto* optionsLabel = new QLabel(tr("Options"), this);
  optionsLabel->setBuddy(options);
  m_debug = new QComboBox(this);
  m_debug->setObjectName(QStringLiteral("debugLevel"));
  for (const char* level : DEBUG_LEVELS) m_debug->addItem(QString::fromLatin1(level));
  // A stored level that is none of the listed ones gives index -1, an empty box; accept then
  // leaves debugLevel unchanged, because it writes only when an entry is selected.
  m_debug->setCurrentIndex(m_debug->findText(Text(m_record.debugLevel)));
  m_debug->setEnabled(false);
  auto* debugLabel = new QLabel(tr("Debug"), this);
  debugLabel->setBuddy(m_debug);
  extras = new QGridLayout;
  extras->addWidget(optionsLabel, 0, 0);
  extras->addWidget(options, 0, 1);
  extras->addWidget(debugLabel, 1, 0);
  extras->addWidget(m_debug, 1, 1);
  column->addLayout(extras);
  column->addStretch(1);
}

QWidget* OptionsDialog::BuildOutputFiles() {
  auto* group = new QGroupBox(tr("Output Files"), this);
  auto* grid = new QGridLayout(group);
  grid->setVerticalSpacing(2);
  // These controls are in none of the lists; TakeFileAndEpochChoices reads them.
  m_longNames = new QCheckBox(tr("Long file names (RINEX 3)"), group);
  m_longNames->setObjectName(QStringLiteral("longFileNames"));
  m_longNames->setChecked(m_record.longFileNames);
  m_country = new QLineEdit(Text(m_record.countryCode), group);
  m_country->setObjectName(QStringLiteral("countryCode"));
  m_country->setPlaceholderText(QStringLiteral("XXX"));
  // At most three characters can be typed; CheckOutputChoices still decides whether they form a
  // valid code.
  m_country->setMaxLength(3);
  m_country->setToolTip(tr("ISO 3166 country code of the long names, such as USA or DEU"));
  auto* countryLabel = new QLabel(tr("Country"), group);
  countryLabel->setBuddy(m_country);
  m_compact = new QCheckBox(tr("Compact RINEX (Hatanaka)"), group);
  m_compact->setObjectName(QStringLiteral("compactRinex"));
  m_compact->setChecked(m_record.compactRinex);
  m_gzip = new QCheckBox(tr("gzip"), group);
  m_gzip->setObjectName(QStringLiteral("gzipOutput"));
  m_gzip->setChecked(m_record.gzipOutput);
  m_qualityCheck = new QCheckBox(tr("Quality check (NAME.qc.json, NAME.qc.html)"), group);
  m_qualityCheck->setObjectName(QStringLiteral("qualityCheck"));
  m_qualityCheck->setToolTip(
      tr("Completeness, gaps, cycle slips, multipath and signal strength "
         "of the observation file, measured while it is written"));
  m_qualityCheck->setChecked(m_record.qualityCheck);
  grid->addWidget(m_longNames, 0, 0, 1, 2);
  grid->addWidget(countryLabel, 1, 0);
  grid->addWidget(m_country, 1, 1);
  grid->addWidget(m_compact, 2, 0, 1, 2);
  grid->addWidget(m_gzip, 3, 0, 1, 2);
  grid->addWidget(m_qualityCheck, 4, 0, 1, 2);
  return group;
}

QWidget* OptionsDialog::BuildEpochChoices() {
  auto* group = new QGroupBox(tr("Epochs"), this);
  auto* grid = new QGridLayout(group);
  grid->setVerticalSpacing(2);
  auto add = [&](int row, const QString& label, QLineEdit* edit, const char* name,
                 const QString& placeholder) {
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(placeholder);
    auto* text = new QLabel(label, group);
    text->setBuddy(edit);
    grid->addWidget(text, row, 0);
    grid->addWidget(edit, row, 1);
  };
  // Interval, start and end are read back only through TakeFileAndEpochChoices, which leaves their
  // checks to conversion::CheckOutputChoices.
  m_interval = new QLineEdit(IntervalText(m_record.decimationInterval), group);
  add(0, tr("Interval (s)"), m_interval, "decimationInterval", tr("every epoch"));
  m_interval->setToolTip(tr("Keeps the epochs whose GPS time is a whole multiple of it"));
  m_start = new QLineEdit(TimeText(m_record.windowStart), group);
  add(1, tr("Start (GPS)"), m_start, "windowStart", tr("first epoch"));
  m_start->setToolTip(tr("The first epoch kept, such as 2013-10-09 16:05:00"));
  m_end = new QLineEdit(TimeText(m_record.windowEnd), group);
  add(2, tr("End (GPS)"), m_end, "windowEnd", tr("last epoch"));
  m_end->setToolTip(tr("Epochs from this time on are left out, such as 2013-10-09 17:00:00"));
  return group;
}

// Gathers the file and epoch boxes into OutputChoices and lets CheckOutputChoices both check them
// and turn them into the checked form. record is written only when no choice is wrong; otherwise
// the first wrong choice picks the message and the box that gets focus, and false keeps the dialog
// open.
bool OptionsDialog::TakeFileAndEpochChoices(Settings& record) {
  auto refuse = [this](QLineEdit* edit, const QString& why) {
    ShowMessage(this, QMessageBox::Warning, why);
    edit->setFocus();
    edit->selectAll();
    return false;
  };
  // An empty box is no choice: the default country, every epoch, no bound.
  auto typed = [](const QLineEdit* edit) -> std::optional<std::string> {
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) return std::nullopt;
    return Text(text);
  };
  conversion::OutputChoices choices;
  choices.longFileNames = m_longNames->isChecked();
  choices.countryCode = typed(m_country);
  if (typed(m_interval)) {
    // Read in the user's locale; a text that is no number is no interval.
    choices.decimationInterval = TypedNumber(m_interval->text().trimmed())
                                     .value_or(std::numeric_limits<double>::quiet_NaN());
  }
  choices.windowStart = typed(m_start);
  choices.windowEnd = typed(m_end);
  conversion::CheckedOutputChoices checked;
  if (const auto wrong = conversion::CheckOutputChoices(choices, &checked)) {
    const QString time_text =
        tr("Write the time as 2013-10-09 16:05:00 (GPS time), or leave it empty.");
    switch (*wrong) {
      case conversion::OutputChoice::kCountryCode:
        return refuse(m_country, tr("The country code has three letters, such as USA or DEU."));
      case conversion::OutputChoice::kDecimationInterval:
        return refuse(m_interval,
                      tr("The interval is a number of seconds from 0.001 to 86400, in whole "
                         "milliseconds, or empty for every epoch."));
      case conversion::OutputChoice::kWindowStart:
        return refuse(m_start, time_text);
      case conversion::OutputChoice::kWindowEnd:
        return refuse(m_end, time_text);
      case conversion::OutputChoice::kWindowOrder:
        // The order error is shown on the end box, the one that is usually corrected.
        return refuse(m_end, tr("The end comes after the start."));
      case conversion::OutputChoice::kLongNames:  // not asked: the version decides here
        break;
    }
  }
  // longFileNames comes from the check box rather than from the checked choices, since kLongNames
  // is never raised here.
  record.longFileNames = m_longNames->isChecked();
  record.countryCode = checked.countryCode.value_or("");
  record.compactRinex = m_compact->isChecked();
  record.gzipOutput = m_gzip->isChecked();
  record.qualityCheck = m_qualityCheck->isChecked();
  // No interval is stored as 0.0, which IntervalText shows again as an empty box, that is every
  // epoch.
  record.decimationInterval = checked.decimationInterval.value_or(0.0);
  record.windowStart = checked.windowStart;
  record.windowEnd = checked.windowEnd;
  return true;
}

void OptionsDialog::accept() {
  // Everything is checked first, in the order the dialog shows it: a choice
  // that is none leaves the whole record as it was and the dialog open.
  const QString version = WrittenVersion(m_version->currentText());
  if (version.isEmpty()) {
    ShowMessage(
        this, QMessageBox::Warning,
        tr("Morvex writes RINEX %1. Please choose one of them.").arg(WrittenVersionsText()));
    m_version->setFocus();
    m_version->lineEdit()->selectAll();
    return;
  }
  // The numbers are read in m_numbers order, so numbers[i] later belongs to m_numbers[i]; the
  // first box that fails returns with its message shown and nothing written.
  std::vector<double> numbers;
  for (const NumberControl& number : m_numbers) {
    const std::optional<double> value = ReadNumberField(this, number.edit, number.limit);
    if (!value) return;
    numbers.push_back(*value);
  }
  // Working on a copy means that a failed file or epoch choice, or a confirmation that says no,
  // leaves m_record as it was.
  Settings checked = m_record;
  if (!TakeFileAndEpochChoices(checked)) return;
  if (m_confirm && !m_confirm()) return;
  // The copy already holds the file and epoch choices; the version, texts, numbers and bits are
  // then written over it.
  m_record = checked;
  m_record.versionText = Text(version);
  for (const TextControl& text : m_texts) {
    // Disabled boxes cannot have changed; their record keeps its exact text.
    if (text.edit->isEnabled()) m_record.*(text.field) = Text(text.edit->text());
  }
  for (std::size_t i = 0; i < m_numbers.size(); ++i) {
    const auto& field = m_numbers[i].field;
    if (auto* d = std::get_if<double Settings::*>(&field)) {
      m_record.** d = numbers[i];
    } else {
      // A float field is narrowed from the double that was read, so digits beyond float precision
      // are lost.
      m_record.*std::get<float Settings::*>(field) = static_cast<float>(numbers[i]);
    }
  }
  for (const BitControl& bit : m_bits) {
    if (bit.box->isChecked()) {
      // Only this box's bit changes: with the field at 0b1011 and an unchecked box for bit 2, the
      // result is 0b1001.
      m_record.*(bit.set) |= bit.bit;
    } else {
      m_record.*(bit.set) &= ~bit.bit;
    }
  }
  if (m_debug->currentIndex() >= 0) m_record.debugLevel = Text(m_debug->currentText());
  // Set on every accepted dialog, whether or not any header text changed.
  m_record.headerTextsOn = 1;
  // The dialog closes as accepted only after every field has been written.
  QDialog::accept();
}

}  // namespace morvex::ui
