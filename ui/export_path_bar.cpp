#include "ui/export_path_bar.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>

namespace morvex::ui {

namespace {

constexpr int BRAND_STEP_MS = 500;

QFont FixedFont(int pixel_height) {
  QFont font(QStringLiteral("Fixedsys"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(pixel_height);
  return font;
}

}  // namespace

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
  m_path->setReadOnly(true);  // informational: each conversion finds its own folder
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
  m_brand->setMinimumWidth(widest + 16);
  m_progress = new QProgressBar(this);
  m_progress->hide();

  auto* brandSlot = new QWidget(this);
  auto* stack = new QStackedLayout(brandSlot);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(m_brand);
  stack->addWidget(m_progress);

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

void ExportPathBar::ShowExportFolderOf(const QString& input) {
  if (input.isEmpty()) return;
  const QString folder = QFileInfo(input).absolutePath() + QStringLiteral("/Rinex/");
  m_path->setText(QDir::toNativeSeparators(folder));
  m_path->setCursorPosition(0);
}

QString ExportPathBar::ExportPathText() const { return m_path->text(); }
QString ExportPathBar::BrandText() const { return m_brand->text(); }

void ExportPathBar::Advance() {
  m_brandIndex = (m_brandIndex + 1) % static_cast<int>(BrandLines().size());
  m_brand->setText(BrandLines()[m_brandIndex]);
}

}  // namespace morvex::ui
