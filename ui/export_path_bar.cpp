/*
 * Builds the export bar: a read-only folder field, the folder buttons inserted after it, and one
 * slot. The slot shows either a rotating product line or the batch progress bar. A timer started
 * in the constructor steps the line every BRAND_STEP_MS. StartProgress and StopProgress switch the
 * slot between the two widgets, while the timer keeps running underneath.
 */
#include "ui/export_path_bar.h"

#include <QAction>
#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>

namespace morvex::ui {

namespace {

constexpr int BRAND_STEP_MS = 500;

// Asks for a fixed-pitch face by pixel height; the style hint and fixed pitch let Qt choose
// another monospace font where this family is missing.
QFont FixedFont(int pixel_height) {
  QFont font(QStringLiteral("Fixedsys"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(pixel_height);
  return font;
}

}  // namespace

// Built once, on first use, and shared by the constructor's width measurement and by Advance.
const QStringList& ExportPathBar::BrandLines() {
  static const QStringList lines = {
      QStringLiteral("Morvex"),           QStringLiteral("Raw to RINEX"),
      QStringLiteral("NovAtel OEM4/V/6"), QStringLiteral("Trimble BD9x0"),
      QStringLiteral("Hemisphere"),       QStringLiteral("RINEX 2 and 3"),
      QStringLiteral("Every epoch kept"),
  };
  return lines;
}

ExportPathBar::ExportPathBar(QWidget* parent) : QWidget(parent) {
  auto* label = new QLabel(tr("Export &Path"), this);
  m_path = new QLineEdit(this);
  m_path->setObjectName(QStringLiteral("exportPath"));
  // Shown, not typed: the folder is chosen with the folder dialog, which
  // offers only folders that exist.
  m_path->setReadOnly(true);
  m_path->setFont(FixedFont(15));
  label->setBuddy(m_path);

  m_brand = new QLabel(this);
  m_brand->setObjectName(QStringLiteral("brandLine"));
  m_brand->setFont(FixedFont(25));
  m_brand->setAlignment(Qt::AlignCenter);
  int widest = 0;
  const QFontMetrics metrics(m_brand->font());
  for (const QString& line : BrandLines())
    widest = std::max(widest, metrics.horizontalAdvance(line));
  // Wide enough for the longest line plus 16 pixels, so the bar does not change width as the lines
  // rotate.
  m_brand->setMinimumWidth(widest + 16);
  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("batchProgress"));
  m_progress->setFormat(tr("%v of %m files"));
  m_progress->setAlignment(Qt::AlignCenter);

  auto* brandSlot = new QWidget(this);
  m_brandSlot = new QStackedLayout(brandSlot);
  m_brandSlot->setContentsMargins(0, 0, 0, 0);
  m_brandSlot->addWidget(m_brand);
  m_brandSlot->addWidget(m_progress);
  // Both widgets share one slot; the brand line shows until StartProgress.
  m_brandSlot->setCurrentWidget(m_brand);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 2, 6, 2);
  layout->addWidget(label);
  layout->addWidget(m_path, 1);
  layout->addWidget(brandSlot);

  m_brand->setText(BrandLines().front());
  m_timer = new QTimer(this);
  connect(m_timer, &QTimer::timeout, this, &ExportPathBar::Advance);
  m_timer->start(BRAND_STEP_MS);
}

void ExportPathBar::AddFolderButtons(QAction* choose, QAction* beside_inputs) {
  // Relies on the layout being the QHBoxLayout made in the constructor. The buttons go directly
  // after the path field, the choose button first.
  auto* layout = static_cast<QHBoxLayout*>(this->layout());
  int at = layout->indexOf(m_path) + 1;
  for (QAction* action : {choose, beside_inputs}) {
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(false);
    layout->insertWidget(at++, button);
  }
}

void ExportPathBar::ShowFolder(const QString& folder, bool chosen) {
  m_path->setText(QDir::toNativeSeparators(folder));
  // The end of a long path names the folder: it stays in view.
  m_path->setCursorPosition(static_cast<int>(m_path->text().size()));
  const QString shown = QDir::toNativeSeparators(folder);
  m_path->setToolTip(chosen ? tr("%1\nThe output folder of every file").arg(shown)
                            : tr("%1\nThe RINEX files of the selected file go here, into "
                                 "\"Rinex\" beside it")
                                  .arg(shown));
}

QString ExportPathBar::ExportPathText() const { return m_path->text(); }
QString ExportPathBar::BrandText() const { return m_brand->text(); }

void ExportPathBar::StartProgress(int files) {
  // At least 1: with zero files a 0..0 range would make QProgressBar show a busy indicator, while
  // here it shows 0 of 1.
  m_progress->setRange(0, std::max(files, 1));
  m_progress->setValue(0);
  m_brandSlot->setCurrentWidget(m_progress);
}

void ExportPathBar::SetProgress(int files_done) { m_progress->setValue(files_done); }

void ExportPathBar::StopProgress() { m_brandSlot->setCurrentWidget(m_brand); }

void ExportPathBar::Advance() {
  m_brandIndex = (m_brandIndex + 1) % static_cast<int>(BrandLines().size());
  m_brand->setText(BrandLines()[m_brandIndex]);
}

}  // namespace morvex::ui
