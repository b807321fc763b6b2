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
#include <cfloat>
#include <cmath>

#include "core/records.h"
#include "ui/text_number.h"

namespace morvex::ui {

namespace {

// In the order the list shows them.
constexpr std::array<const char*, 7> RINEX_VERSIONS = {"2.00", "2.10", "2.11", "2.12",
                                                       "3.00", "3.01", "3.02"};
constexpr std::array<const char*, 6> DEBUG_LEVELS = {"OFF",    "level1", "level2",
                                                     "level3", "level4", "level5"};

QString Text(const std::string& s) { return QString::fromStdString(s); }
std::string Text(const QString& s) { return s.toStdString(); }

// A typed offset that a single-precision field cannot hold counts as no number.
float ToFloatField(double value) {
  if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return 0.0f;
  return static_cast<float>(value);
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

  auto* columns = new QHBoxLayout;
  columns->addLayout(header, 3);
  columns->addSpacing(8);
  columns->addLayout(choices, 2);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &OptionsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &OptionsDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(buttons);
}

QLineEdit* OptionsDialog::AddText(std::string Settings::*field, const char* name, bool enabled) {
  auto* edit = new QLineEdit(Text(m_record.*field), this);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setEnabled(enabled);
  edit->setCursorPosition(0);
  m_texts.push_back({edit, field});
  return edit;
}

QLineEdit* OptionsDialog::AddNumber(std::variant<double Settings::*, float Settings::*> field,
                                    const char* name) {
  const double value = std::visit([this](auto member) { return double(m_record.*member); }, field);
  auto* edit = new QLineEdit(FixedSix(value), this);
  edit->setObjectName(QString::fromLatin1(name));
  // Room for an earth-centred coordinate with its six decimals.
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("-6378137.000000")) +
                        12);
  edit->setCursorPosition(0);
  m_numbers.push_back({edit, field});
  return edit;
}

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
  m_version->setEditable(true);
  m_version->setInsertPolicy(QComboBox::NoInsert);
  for (const char* version : RINEX_VERSIONS) m_version->addItem(QString::fromLatin1(version));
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
  AddRow(grid, row++, tr("Approx Pos XYZ"),
         {AddNumber(&S::approxX, "approxX"), AddNumber(&S::approxY, "approxY"),
          AddNumber(&S::approxZ, "approxZ")});
  AddRow(grid, row++, tr("Ant Delta H/E/N"),
         {AddNumber(&S::deltaH, "deltaH"), AddNumber(&S::deltaE, "deltaE"),
          AddNumber(&S::deltaN, "deltaN")});
  grid->setRowStretch(row, 1);
  for (int column = 1; column <= 3; ++column) grid->setColumnStretch(column, 1);
}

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
  QLineEdit* excluded = AddText(&S::excludedSatellites, "excludedSatellites", false);
  auto* excludedLabel = new QLabel(tr("Excluded Satellites"), this);
  excludedLabel->setBuddy(excluded);
  extras->addWidget(excludedLabel, 0, 0);
  extras->addWidget(excluded, 0, 1);
  column->addLayout(extras);

  column->addWidget(AddBitGroup(tr("Observation Types"), &S::obsKinds,
                                {{"C", 1, true}, {"L", 2, true}, {"D", 4, true}, {"S", 8, true}},
                                4));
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

void OptionsDialog::accept() {
  m_record.versionText = Text(m_version->currentText());
  for (const TextControl& text : m_texts) {
    // Disabled boxes cannot have changed; their record keeps its exact text.
    if (text.edit->isEnabled()) m_record.*(text.field) = Text(text.edit->text());
  }
  for (const NumberControl& number : m_numbers) {
    const double value = LeadingNumber(number.edit->text());
    if (auto* d = std::get_if<double Settings::*>(&number.field)) {
      m_record.** d = value;
    } else {
      m_record.*std::get<float Settings::*>(number.field) = ToFloatField(value);
    }
  }
  for (const BitControl& bit : m_bits) {
    if (bit.box->isChecked()) {
      m_record.*(bit.set) |= bit.bit;
    } else {
      m_record.*(bit.set) &= ~bit.bit;
    }
  }
  if (m_debug->currentIndex() >= 0) m_record.debugLevel = Text(m_debug->currentText());
  m_record.headerTextsOn = 1;
  QDialog::accept();
}

}  // namespace morvex::ui
