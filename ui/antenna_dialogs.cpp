/*
 * Builds three antenna dialogs and the drawing they share. The manage and height dialogs each load
 * the antenna list from a file into their own vector and show any load error once they are
 * visible; of these only the manage dialog writes the list back, on OK. One entry is edited
 * through the info dialog, which trades it through the shared LastAntennaInfo: callers fill that
 * entry before opening the dialog and read it after OK. The height dialog turns a measured height,
 * a survey method and a chosen type into a reduced height that it keeps for the caller.
 */
#include "ui/antenna_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/settings.h"
#include "ui/messages.h"
#include "ui/number_field.h"
#include "ui/text_number.h"

namespace morvex::ui {

namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }

// Buttons are added by role, so accepted and rejected reach the dialogs' own accept and reject,
// which they override to check input before closing.
QDialogButtonBox* OkCancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* ok = buttons->addButton(QObject::tr("OK"), QDialogButtonBox::AcceptRole);
  // OK is the default button, so Enter in a line edit submits; the manage dialog turns autoDefault
  // off on its own buttons so that they cannot take this over.
  ok->setDefault(true);
  buttons->addButton(QObject::tr("Cancel"), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// Tells the user once the dialog is up; a failed read or write is never silent.
void ReportLater(QDialog* dialog, const core::Status& status) {
  if (status.ok()) return;
  const QString text = QString::fromStdString(status.message());
  // A zero-delay single shot shows the box after the constructor has returned and the dialog is
  // up; because the dialog is the context object, the call is dropped if the dialog is deleted
  // first.
  QTimer::singleShot(0, dialog,
                     [dialog, text] { ShowMessage(dialog, QMessageBox::Warning, text); });
}

// A read-only value field that can be selected with the mouse, given an object name so that
// findChild can locate it.
QLabel* ValueText(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setMinimumWidth(110);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

AntennaEntry& LastAntennaInfo() {
  // One function-local static shared by every dialog, so the last accepted values carry over from
  // one dialog to the next for the whole run.
  static AntennaEntry entry;
  return entry;
}

// --- Picture ---------------------------------------------------------------

AntennaPicture::AntennaPicture(QWidget* parent) : QWidget(parent) { setMinimumSize(170, 150); }

QSize AntennaPicture::sizeHint() const { return {190, 160}; }

void AntennaPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillRect(rect(), palette().base());
  const double w = width();
  const double h = height();
  // Every position is a fraction of the current size, so the drawing scales with the widget; at
  // the 190 by 160 hint the centre line is at x 79.8, the plate underside at y 88 and the
  // half-width is 57.
  const double cx = w * 0.42;
  const double plateY = h * 0.55;  // antenna reference point: the plate's underside
  const double halfWidth = w * 0.30;
  const QColor ink = palette().color(QPalette::Text);
  const QColor blue(0x2b, 0x7b, 0xd6);
  const QColor red(0xd9, 0x3b, 0x2b);

  // Radome, ground plate and mount.
  p.setPen(QPen(ink, 1.5));
  p.setBrush(QColor(0xf2, 0xf5, 0xfa));
  // Angles are in sixteenths of a degree: a span from 0 to 180*16 draws the upper half of the
  // ellipse, closed by its chord, as the dome.
  p.drawChord(QRectF(cx - halfWidth * 0.8, plateY - h * 0.36, halfWidth * 1.6, h * 0.62), 0,
              180 * 16);
  p.setBrush(blue);
  // The 7-pixel plate sits just above plateY, so its underside is the reference point; the mast
  // hangs below it for 30% of the height.
  p.drawRect(QRectF(cx - halfWidth, plateY - 7, halfWidth * 2, 7));
  p.setBrush(ink);
  p.drawRect(QRectF(cx - 4, plateY, 8, h * 0.30));

  // Phase centre above the reference point.
  const double pcY = plateY - h * 0.20;
  p.setPen(Qt::NoPen);
  p.setBrush(red);
  p.drawEllipse(QPointF(cx, pcY), 4, 4);

  QFont small = font();
  // One point smaller than the widget font, but never below 7 points.
  small.setPointSizeF(std::max(7.0, small.pointSizeF() - 1));
  p.setFont(small);
  p.setPen(QPen(ink, 1, Qt::DashLine));
  // The dimension line stands 14 pixels to the right of the plate edge; the dashed leaders run
  // from the phase centre and the plate out to just past it.
  const double dimX = cx + halfWidth + 14;
  p.drawLine(QPointF(cx, pcY), QPointF(dimX + 4, pcY));
  p.drawLine(QPointF(cx + halfWidth, plateY), QPointF(dimX + 4, plateY));
  // Draws the segment with a 6-pixel, two-stroke head at each end, each stroke 25 degrees to
  // either side of the line as seen from that end.
  auto arrow = [&p](QPointF a, QPointF b) {
    p.drawLine(a, b);
    QLineF line(b, a);
    for (double turn : {25.0, -25.0}) {
      QLineF head = line;
      head.setLength(6);
      head.setAngle(line.angle() + turn);
      p.drawLine(head);
    }
    QLineF tail(a, b);
    for (double turn : {25.0, -25.0}) {
      QLineF head = tail;
      head.setLength(6);
      head.setAngle(tail.angle() + turn);
      p.drawLine(head);
    }
  };
  p.setPen(QPen(red, 1.3));
  arrow(QPointF(dimX, pcY), QPointF(dimX, plateY));
  p.drawText(QRectF(dimX + 4, pcY, w - dimX - 4, plateY - pcY), Qt::AlignVCenter | Qt::AlignLeft,
             tr("H"));
  // The radius arrow runs 16 pixels below the plate underside, from the centre line to the plate
  // edge.
  const double radiusY = plateY + 16;
  p.setPen(QPen(blue, 1.3));
  arrow(QPointF(cx, radiusY), QPointF(cx + halfWidth, radiusY));
  p.drawText(QRectF(cx + 6, radiusY, halfWidth, 18), Qt::AlignHCenter | Qt::AlignTop, tr("R"));
  p.setPen(ink);
  p.drawText(QRectF(cx - 60, plateY + 2, 54, 16), Qt::AlignRight | Qt::AlignVCenter, tr("ARP"));
  p.drawText(QRectF(cx - 40, pcY - 9, 32, 18), Qt::AlignRight | Qt::AlignVCenter, tr("PC"));
}

// --- Add & Modify Ant Info ---------------------------------------------------

AntennaInfoDialog::AntennaInfoDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Add & Modify Ant Info"));
  const AntennaEntry& info = LastAntennaInfo();
  // The fields start from the shared entry's texts, so Modify can show the selected antenna by
  // writing it there before it builds this dialog.
  m_type = new QLineEdit(Text(info.type), this);
  m_type->setObjectName(QStringLiteral("antType"));
  m_type->setMinimumWidth(200);
  m_radius = new QLineEdit(Text(info.radius), this);
  m_radius->setObjectName(QStringLiteral("antRadius"));
  m_height = new QLineEdit(Text(info.height), this);
  m_height->setObjectName(QStringLiteral("antHeight"));

  auto* form = new QFormLayout;
  form->addRow(tr("Ant. Type"), m_type);
  form->addRow(tr("Ant. Radius(m)"), m_radius);
  form->addRow(tr("Phase Center H.(m)"), m_height);
  auto* top = new QHBoxLayout;
  top->addLayout(form, 1);
  top->addWidget(new AntennaPicture(this));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(OkCancel(this));
}

void AntennaInfoDialog::accept() {
  // Only the type has to be non-empty after trimming; it is still stored exactly as typed, spaces
  // included.
  if (m_type->text().trimmed().isEmpty()) {
    ShowMessage(this, QMessageBox::Warning, tr("Please enter the antenna type."));
    m_type->setFocus();
    return;
  }
  // Both dimensions reduce heights that go into RINEX headers: they are
  // numbers, kept with "." whatever separator was typed.
  for (QLineEdit* edit : {m_radius, m_height}) {
    // The fields are checked in turn, and the first one refused ends accept; the limit is the
    // core's largest antenna offset.
    if (!ReadNumberField(this, edit, core::MAX_ANTENNA_OFFSET_M)) return;
  }
  // Nothing is written until every check has passed, so a refused OK leaves the shared entry
  // unchanged.
  AntennaEntry& info = LastAntennaInfo();
  info.type = m_type->text().toStdString();
  info.radius = StoredNumberText(m_radius->text()).toStdString();
  info.height = StoredNumberText(m_height->text()).toStdString();
  QDialog::accept();
}

// --- Antenna Manage ----------------------------------------------------------

AntennaManageDialog::AntennaManageDialog(std::filesystem::path file, QWidget* parent)
    : QDialog(parent), m_file(std::move(file)) {
  setWindowTitle(tr("Antenna Manage"));
  m_list = new QComboBox(this);
  m_list->setObjectName(QStringLiteral("antList"));
  m_list->setMinimumContentsLength(20);
  m_radius = ValueText(this, "antRadius");
  m_height = ValueText(this, "antHeight");

  auto* form = new QGridLayout;
  auto* listLabel = new QLabel(tr("Ant. List"), this);
  listLabel->setBuddy(m_list);
  form->addWidget(listLabel, 0, 0);
  form->addWidget(m_list, 0, 1);
  form->addWidget(new QLabel(tr("Ant. Radius(m)"), this), 1, 0);
  form->addWidget(m_radius, 1, 1);
  form->addWidget(new QLabel(tr("Phase Center H.(m)"), this), 2, 0);
  form->addWidget(m_height, 2, 1);
  form->setRowStretch(3, 1);

  auto* add = new QPushButton(tr("Add"), this);
  auto* modify = new QPushButton(tr("Modify"), this);
  auto* remove = new QPushButton(tr("Delete"), this);
  for (QPushButton* b : {add, modify, remove}) b->setAutoDefault(false);
  connect(add, &QPushButton::clicked, this, &AntennaManageDialog::Add);
  connect(modify, &QPushButton::clicked, this, &AntennaManageDialog::Modify);
  connect(remove, &QPushButton::clicked, this, &AntennaManageDialog::Delete);
  auto* edits = new QHBoxLayout;
  edits->addWidget(add);
  edits->addWidget(modify);
  edits->addWidget(remove);
  edits->addStretch(1);

  auto* left = new QVBoxLayout;
  left->addLayout(form);
  left->addLayout(edits);
  auto* top = new QHBoxLayout;
  top->addLayout(left, 1);
  top->addWidget(new AntennaPicture(this));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(OkCancel(this));

  // Loading comes after the widgets exist, so that Refill and ShowEntry have something to fill; a
  // load warning waits until the dialog is shown.
  ReportLater(this, LoadAntennaFile(m_file, &m_entries));
  Refill();
  // Matches m_current's starting value of 0; with an empty list nothing is selected and both value
  // fields stay blank.
  ShowEntry(0);
  // Connected after the first fill; activated fires only on the user's choices, never on
  // setCurrentIndex.
  connect(m_list, &QComboBox::activated, this, &AntennaManageDialog::Select);
}

void AntennaManageDialog::Refill() {
  // Blocks the combo box's signals while it is cleared and filled again, so the rebuild cannot
  // reach the dialog's slots.
  const QSignalBlocker quiet(m_list);
  m_list->clear();
  for (const AntennaEntry& e : m_entries) m_list->addItem(Text(e.type));
}

void AntennaManageDialog::ShowEntry(int index) {
  const QSignalBlocker quiet(m_list);
  // An index outside the list, such as -1, or the list size after the last entry is deleted,
  // clears the selection and both value fields.
  const bool valid = index >= 0 && index < static_cast<int>(m_entries.size());
  m_list->setCurrentIndex(valid ? index : -1);
  m_radius->setText(valid ? Text(m_entries[static_cast<std::size_t>(index)].radius) : QString());
  m_height->setText(valid ? Text(m_entries[static_cast<std::size_t>(index)].height) : QString());
}

void AntennaManageDialog::Select(int index) {
  // Indexes outside the list are ignored, so m_current only ever moves to an existing entry.
  if (index < 0 || index >= static_cast<int>(m_entries.size())) return;
  m_current = index;
  ShowEntry(index);
}

void AntennaManageDialog::Add() {
  // Refused before the info dialog opens, so the list never grows past MAX_ANTENNAS.
  if (m_entries.size() >= MAX_ANTENNAS) {
    ShowMessage(this, QMessageBox::Warning,
                tr("The antenna list is full: it holds %1 antennas.").arg(MAX_ANTENNAS));
    return;
  }
  AntennaInfoDialog info(this);
  if (info.exec() != QDialog::Accepted) return;
  // The new entry goes just before the entry that was last.
  m_entries.push_back(LastAntennaInfo());
  // Example: with A, B and C, the new D is appended and then swapped with C, giving A, B, D, C; in
  // an empty list it stays alone at index 0.
  const std::size_t n = m_entries.size() - 1;
  if (n > 0) std::swap(m_entries[n], m_entries[n - 1]);
  Refill();
  // What is shown is what Modify and Delete act on.
  m_current = 0;
  ShowEntry(0);
}

void AntennaManageDialog::Modify() {
  if (m_current < 0 || m_current >= static_cast<int>(m_entries.size())) return;
  // Fills the shared entry with what is shown, so the info dialog opens on the selected antenna;
  // the radius and height come from the labels that ShowEntry filled.
  AntennaEntry& info = LastAntennaInfo();
  info.type = m_list->currentText().toStdString();
  info.radius = m_radius->text().toStdString();
  info.height = m_height->text().toStdString();
  AntennaInfoDialog dialog(this);
  if (dialog.exec() != QDialog::Accepted) return;
  // Replaces the entry in place; on Cancel the list stays unchanged, though the shared entry keeps
  // the values filled in above.
  m_entries[static_cast<std::size_t>(m_current)] = LastAntennaInfo();
  Refill();
  ShowEntry(m_current);
}

void AntennaManageDialog::Delete() {
  if (m_current < 0 || m_current >= static_cast<int>(m_entries.size())) return;
  // m_current keeps its position, so the entry that followed the deleted one becomes the selected
  // one.
  m_entries.erase(m_entries.begin() + m_current);
  Refill();
  ShowEntry(m_current);  // empty when the last entry went
}

void AntennaManageDialog::accept() {
  // Only OK writes the file; Add, Modify and Delete change just the list in memory, so Cancel
  // throws their changes away.
  const core::Status written = WriteAntennaFile(m_file, m_entries);
  if (!written.ok()) {
    ShowMessage(this, QMessageBox::Critical, QString::fromStdString(written.message()));
    return;
  }
  QDialog::accept();
}

// --- Input Ant Height --------------------------------------------------------

AntennaHeightDialog::AntennaHeightDialog(std::filesystem::path file, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(tr("Input Ant Height"));
  m_height = new QLineEdit(QStringLiteral("0"), this);
  m_height->setObjectName(QStringLiteral("height"));
  m_method = new QComboBox(this);
  m_method->setObjectName(QStringLiteral("surveyMethod"));
  m_method->addItems({tr("To Phase Center"), tr("Vertical"), tr("Slant")});
  m_type = new QComboBox(this);
  m_type->setObjectName(QStringLiteral("antType"));
  m_type->setMinimumContentsLength(20);

  // This dialog only reads the list; any load error is shown once the dialog is up.
  ReportLater(this, LoadAntennaFile(file, &m_entries));
  for (const AntennaEntry& e : m_entries) m_type->addItem(Text(e.type));

  auto* heightRow = new QHBoxLayout;
  heightRow->addWidget(m_height, 1);
  heightRow->addWidget(new QLabel(tr("(m)"), this));
  auto* form = new QFormLayout;
  form->addRow(tr("Input Ant Height"), heightRow);
  form->addRow(tr("Survey Method"), m_method);
  form->addRow(tr("Ant. Type"), m_type);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(OkCancel(this));
}

void AntennaHeightDialog::accept() {
  // The reduced height becomes the single-precision delta H of RINEX headers.
  const std::optional<double> h = ReadNumberField(this, m_height, core::MAX_ANTENNA_OFFSET_M);
  if (!h) return;
  static constexpr SurveyMethod METHODS[] = {SurveyMethod::kToPhaseCenter, SurveyMethod::kVertical,
                                             SurveyMethod::kSlant};
  // The array follows the order of the items in the survey-method box; an index of -1 is clamped
  // to the first item, To Phase Center.
  const SurveyMethod method = METHODS[std::max(0, m_method->currentIndex())];
  // Vertical and Slant need an antenna's dimensions, so they are refused when the type list is
  // empty; To Phase Center goes ahead without a type.
  if (method != SurveyMethod::kToPhaseCenter && m_type->currentIndex() < 0) {
    ShowMessage(this, QMessageBox::Warning,
                tr("The antenna list is empty: add the antenna with Ant. Config, or choose \"To "
                   "Phase Center\"."));
    return;
  }
  const std::string type = m_type->currentText().toStdString();
  const std::optional<double> reduced = ReduceAntennaHeight(*h, method, m_entries, type);
  if (!reduced) {
    // An entry saved before its values were checked, or edited by hand.
    const auto entry = std::find_if(m_entries.rbegin(), m_entries.rend(),
                                    [&type](const AntennaEntry& e) { return e.type == type; });
    ShowMessage(this, QMessageBox::Warning,
                tr("The antenna %1 has the radius \"%2\" and the phase-centre height \"%3\" in "
                   "the antenna list; both must be numbers. Please correct them with Ant. Config.")
                    .arg(Text(type), Text(entry->radius), Text(entry->height)));
    m_type->setFocus();
    return;
  }
  // The result is checked as well as the input, because an antenna's dimensions can push a height
  // that was in range past the limit.
  if (std::fabs(*reduced) > core::MAX_ANTENNA_OFFSET_M) {
    ShowMessage(this, QMessageBox::Warning,
                tr("The reduced height %1 m is beyond any antenna offset.").arg(*reduced));
    return;
  }
  // The confirmation runs after every check has passed; if it returns false the dialog stays open
  // and nothing is stored.
  if (m_confirm && !m_confirm()) return;
  m_reducedHeight = *reduced;
  // The index can only be -1 here with To Phase Center on an empty list, since other methods were
  // refused above; the type is then stored empty.
  m_antennaType = m_type->currentIndex() >= 0 ? type : std::string();
  QDialog::accept();
}

}  // namespace morvex::ui
