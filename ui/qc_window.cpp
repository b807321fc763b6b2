/*
 * Shows the quality-check results of one converted file in a dialog: the summary figures as rich
 * text, five plots drawn from one shared, read-only QcReport, a legend, and a button that opens
 * the HTML report. Each QcPlot holds the same shared_ptr and repaints entirely from the report in
 * paintEvent, choosing its drawing by its QcPlotKind. Frame maps data values to pixels and draws
 * the grid, ticks and axis labels of the Cartesian plots, while DrawSky uses a polar mapping.
 * QcColumnText and QcColumnToolTip give the short list-column summary and its tooltip, both empty
 * when there is no report or it has no epochs.
 */
#include "ui/qc_window.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "gnss/time.h"

namespace morvex::ui {

using conversion::QcPoint;
using conversion::QcReport;

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int PLOT_WIDTH = 440;
constexpr int PLOT_HEIGHT = 300;
// Pixel height of one satellite row in the timeline; sizeHint and the drawing both use it.
constexpr int ROW_HEIGHT = 12;

// Signal strength from red (25 dB-Hz and below) to green (53 and above), as
// in the HTML report.
QColor SnrColour(int snr) {
  static const QColor COLOURS[] = {QColor(0xd7, 0x30, 0x27), QColor(0xf4, 0x6d, 0x43),
                                   QColor(0xfd, 0xae, 0x61), QColor(0xfe, 0xe0, 0x8b),
                                   QColor(0xd9, 0xef, 0x8b), QColor(0xa6, 0xd9, 0x6a),
                                   QColor(0x66, 0xbd, 0x63), QColor(0x1a, 0x98, 0x50)};
  if (snr <= 0) return QColor(0x99, 0x99, 0x99);
  // Each colour covers 4 dB-Hz from 25 up. For example, 40 gives (40-25)/4 = 3, the fourth colour;
  // 53 and above clamp to index 7. Values below 25 give a zero or negative index, which clamps to
  // red. A value of zero or below means no measurement and is drawn grey.
  return COLOURS[std::clamp((snr - 25) / 4, 0, 7)];
}

// Indexed by band slot, so the first band is always blue and the second red. The legend text in
// QcWindow repeats this order.
const QColor SLOT_COLOURS[conversion::QC_MAX_BANDS] = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
    QColor(0x94, 0x67, 0xbd), QColor(0xff, 0x7f, 0x0e), QColor(0x8c, 0x56, 0x4b)};
const QColor SLIP_COLOUR(0xd7, 0x30, 0x27);

QString SatelliteId(int sat) {
  // The number is reduced modulo 100 so every label has a letter and two digits.
  return QString::asprintf("%c%02d", core::SystemLetter(core::SatelliteSystem(sat)),
                           core::SatelliteIdNumber(sat) % 100);
}

// A plot area with linear axes inside the widget, leaving room for labels.
struct Frame {
  QRectF area;
  double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
  // Linear maps from data to pixels. Y is flipped, so yMin lies on the bottom edge. Both divide by
  // the range, so xMax must differ from xMin.
  double X(double x) const { return area.left() + (x - xMin) / (xMax - xMin) * area.width(); }
  double Y(double y) const { return area.bottom() - (y - yMin) / (yMax - yMin) * area.height(); }
  void Draw(QPainter& p, const QString& xLabel, const QString& yLabel, double xStep,
            double yStep) const {
    p.setPen(QColor(0xdd, 0xdd, 0xdd));
    // The 1e-9 slack keeps the last grid line and tick when the repeated additions of the step
    // fall just short of xMax or yMax.
    for (double x = xMin; x <= xMax + 1e-9; x += xStep)
      p.drawLine(QPointF(X(x), area.top()), QPointF(X(x), area.bottom()));
    for (double y = yMin; y <= yMax + 1e-9; y += yStep)
      p.drawLine(QPointF(area.left(), Y(y)), QPointF(area.right(), Y(y)));
    p.setPen(Qt::black);
    p.drawRect(area);
    QFont small = p.font();
    small.setPointSizeF(7.5);
    p.setFont(small);
    for (double x = xMin; x <= xMax + 1e-9; x += xStep) {
      p.drawText(QRectF(X(x) - 20, area.bottom() + 2, 40, 12), Qt::AlignCenter,
                 QString::number(x, 'g', 3));
    }
    for (double y = yMin; y <= yMax + 1e-9; y += yStep) {
      p.drawText(QRectF(area.left() - 36, Y(y) - 6, 32, 12), Qt::AlignRight | Qt::AlignVCenter,
                 QString::number(y, 'g', 4));
    }
    p.drawText(QRectF(area.left(), area.bottom() + 14, area.width(), 14), Qt::AlignCenter, xLabel);
    p.save();
    p.translate(area.left() - 44, area.center().y());
    p.rotate(-90);
    // After the -90° rotation, the rectangle is centred on the origin placed left of the area, so
    // the y label reads bottom to top beside the axis.
    p.drawText(QRectF(-area.height() / 2, -8, area.height(), 14), Qt::AlignCenter, yLabel);
    p.restore();
  }
};

void Dot(QPainter& p, const QColor& colour, double x, double y, double radius) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(QPointF(x, y), radius, radius);
}

void Cross(QPainter& p, double x, double y) {
  p.setPen(QPen(Qt::black, 1.5));
  p.drawLine(QPointF(x - 4, y - 4), QPointF(x + 4, y + 4));
  p.drawLine(QPointF(x - 4, y + 4), QPointF(x + 4, y - 4));
}

QString Title(QcPlotKind kind) {
  switch (kind) {
    case QcPlotKind::kSky:
      return QObject::tr("Skyplot: signal strength of the first band, slips crossed");
    case QcPlotKind::kSnrElevation:
      return QObject::tr("Signal strength against elevation");
    case QcPlotKind::kMultipathElevation:
      return QObject::tr("Multipath against elevation");
    case QcPlotKind::kMultipathTime:
      return QObject::tr("Multipath of the first band against time");
    case QcPlotKind::kTimeline:
      return QObject::tr("Satellites tracked: arcs, slips (red), gaps (shaded)");
  }
  return {};
}

// Sorted and unique, so that rowOf can find a row with lower_bound. Satellites that only have slip
// marks still get a row.
std::vector<int> TimelineSatellites(const QcReport& r) {
  std::vector<int> sats;
  for (const conversion::QcArc& arc : r.arcs) sats.push_back(arc.sat);
  for (const conversion::QcSlipMark& s : r.slipMarks) sats.push_back(s.sat);
  std::sort(sats.begin(), sats.end());
  sats.erase(std::unique(sats.begin(), sats.end()), sats.end());
  return sats;
}

// Rounds the largest finite |MP| up to the next half metre, with at least 0.5 and at most 5. A
// largest value of 1.2 gives ceil(2.4)/2 = 1.5; a value of 7 gives 5.
double LargestMultipath(const QcReport& r) {
  double largest = 0.5;
  for (const QcPoint& p : r.points) {
    for (const float v : p.multipath_m) {
      if (std::isfinite(v)) largest = std::max(largest, static_cast<double>(std::fabs(v)));
    }
  }
  return std::min(5.0, std::ceil(largest * 2) / 2);
}

void DrawSky(QPainter& p, const QRectF& area, const QcReport& r) {
  const QPointF centre = area.center();
  // The 14-pixel margin leaves room for the N and E letters outside the horizon circle.
  const double radius = std::min(area.width(), area.height()) / 2 - 14;
  auto at = [&](double azimuth, double elevation) {
    // Elevation 90 maps to the centre and 0 to the rim. Azimuth runs clockwise from north, which
    // is up. Azimuth 90 at elevation 45 lands half a radius to the right of the centre.
    const double d = radius * (90.0 - elevation) / 90.0;
    const double a = azimuth * PI / 180.0;
    return QPointF(centre.x() + d * std::sin(a), centre.y() - d * std::cos(a));
  };
  p.setPen(QColor(0xbb, 0xbb, 0xbb));
  p.setBrush(Qt::NoBrush);
  // Rings at elevations 0, 30 and 60.
  for (int e = 0; e < 90; e += 30) {
    const double d = radius * (90.0 - e) / 90.0;
    p.drawEllipse(centre, d, d);
  }
  p.drawLine(QPointF(centre.x() - radius, centre.y()), QPointF(centre.x() + radius, centre.y()));
  p.drawLine(QPointF(centre.x(), centre.y() - radius), QPointF(centre.x(), centre.y() + radius));
  p.setPen(Qt::black);
  p.drawText(QRectF(centre.x() - 10, centre.y() - radius - 14, 20, 12), Qt::AlignCenter,
             QStringLiteral("N"));
  p.drawText(QRectF(centre.x() + radius + 2, centre.y() - 6, 14, 12), Qt::AlignCenter,
             QStringLiteral("E"));
  for (const QcPoint& point : r.points) {
    if (point.elevation_deg < 0) continue;
    const QPointF q = at(point.azimuth_deg, point.elevation_deg);
    Dot(p, SnrColour(point.snr[0]), q.x(), q.y(), 2.0);
  }
  for (const conversion::QcSlipMark& s : r.slipMarks) {
    if (s.elevation_deg < 0) continue;
    const QPointF q = at(s.azimuth_deg, s.elevation_deg);
    Cross(p, q.x(), q.y());
  }
}

}  // namespace

QString QcColumnText(const QcReport* report) {
  // The result reads like "98.5 % · 0.42 m · 350". A dash stands for a negative MP1 RMS, and ∞
  // stands for no slip.
  if (report == nullptr || !report->hasEpochs) return {};
  const QString mp1 = report->mp1Rms_m < 0 ? QStringLiteral("\u2013")
                                           : QString::asprintf("%.2f m", report->mp1Rms_m);
  const QString perSlip =
      report->slips > 0 ? QString::number(report->observationsPerSlip) : QStringLiteral("\u221e");
  return QString::asprintf("%.1f %%", report->completeness_pct) + QStringLiteral(" \u00b7 ") + mp1 +
         QStringLiteral(" \u00b7 ") + perSlip;
}

QString QcColumnToolTip(const QcReport* report) {
  if (report == nullptr || !report->hasEpochs) return {};
  QString mp1 = report->mp1Rms_m < 0 ? QObject::tr("no MP1 (one frequency)")
                                     : QObject::tr("MP1 RMS %1 m").arg(report->mp1Rms_m, 0, 'f', 3);
  const QString slips =
      report->slips > 0 ? QObject::tr("%1 observations per slip").arg(report->observationsPerSlip)
                        : QObject::tr("no slip");
  return QObject::tr("%1 % of the epochs (%2 of %3), %4, %5. Double-click for the plots.")
      .arg(report->completeness_pct, 0, 'f', 1)
      .arg(report->epochsPresent)
      .arg(report->epochsExpected)
      .arg(mp1, slips);
}

QcPlot::QcPlot(std::shared_ptr<const QcReport> report, QcPlotKind kind, QWidget* parent)
    : QWidget(parent), m_report(std::move(report)), m_kind(kind) {
  // Each plot kind gets its own object name.
  setObjectName(QStringLiteral("qcPlot%1").arg(static_cast<int>(kind)));
  // The vertical size is fixed to sizeHint's height so that the scroll area, not the plot, absorbs
  // the window's height.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize QcPlot::sizeHint() const {
  if (m_kind == QcPlotKind::kTimeline) {
    const int rows = std::max<int>(1, static_cast<int>(TimelineSatellites(*m_report).size()));
    // Twice the width because the timeline spans both grid columns. The height gives each
    // satellite one row, at least one, plus 70 pixels for the title and axis labels.
    return {2 * PLOT_WIDTH, rows * ROW_HEIGHT + 70};
  }
  return {PLOT_WIDTH, PLOT_HEIGHT};
}

void QcPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), Qt::white);
  const QcReport& r = *m_report;
  p.setPen(Qt::black);
  QFont bold = p.font();
  bold.setBold(true);
  p.save();
  p.setFont(bold);
  p.drawText(QRectF(0, 2, width(), 16), Qt::AlignCenter, Title(m_kind));
  p.restore();
  // Leaves 56 pixels on the left for the y labels, 24 at the top for the title and 36 at the
  // bottom for the x ticks and label.
  const QRectF area(56, 24, width() - 70, height() - 24 - 36);
  // At least one minute, so that a report with a single epoch still gives the Frame a non-zero x
  // range.
  const double hours = std::max(1.0 / 60, gnss::TimeDiff(r.last, r.first) / 3600.0);
  // Time ticks: the finest step that leaves at most eight of them.
  double hourStep = 4;
  // For one hour the candidates give 60, 30, 12, then 6 ticks, so the step is 10 minutes. For 24
  // hours no candidate fits and the step stays at 4 hours, which gives 6 ticks.
  for (const double step : {1.0 / 60, 2.0 / 60, 5.0 / 60, 10.0 / 60, 0.25, 0.5, 1.0, 2.0}) {
    if (hours / step <= 8) {
      hourStep = step;
      break;
    }
  }

  switch (m_kind) {
    case QcPlotKind::kSky:
      DrawSky(p, QRectF(0, 20, width(), height() - 20), r);
      break;
    case QcPlotKind::kSnrElevation:
    case QcPlotKind::kMultipathElevation: {
      const bool multipath = m_kind == QcPlotKind::kMultipathElevation;
      // SNR plots span 0–90° of elevation and 10–60 dB-Hz. The multipath plot replaces the y range
      // with ±LargestMultipath.
      Frame f{area, 0, 90, 10, 60};
      if (multipath) {
        f.yMax = LargestMultipath(r);
        f.yMin = -f.yMax;
      }
      // For multipath the tick step is half the range, so yMax = 1.5 gives ticks at -1.5, -0.75,
      // 0, 0.75 and 1.5.
      f.Draw(p, tr("elevation (\u00b0)"), multipath ? tr("MP (m)") : tr("dB-Hz"), 10,
             multipath ? f.yMax / 2 : 10);
      p.setClipRect(area);
      for (const QcPoint& point : r.points) {
        if (point.elevation_deg < 0) continue;
        for (int s = 0; s < conversion::QC_MAX_BANDS; ++s) {
          const auto si = static_cast<std::size_t>(s);
          const double v = multipath ? point.multipath_m[si] : point.snr[si];
          // Non-finite values mean no value. For SNR, zero or below also means no measurement.
          if (!std::isfinite(v) || (!multipath && v <= 0)) continue;
          // Values off the scale are clamped so they sit on the border instead of vanishing; the
          // clip rectangle keeps the dots inside the area.
          Dot(p, SLOT_COLOURS[s], f.X(point.elevation_deg), f.Y(std::clamp(v, f.yMin, f.yMax)),
              1.5);
        }
      }
      break;
    }
    case QcPlotKind::kMultipathTime: {
      Frame f{area, 0, hours, 0, 1};
      f.yMax = LargestMultipath(r);
      f.yMin = -f.yMax;
      f.Draw(p, tr("hours since the first epoch"), tr("MP (m)"), hourStep, f.yMax / 2);
      p.setClipRect(area);
      for (const QcPoint& point : r.points) {
        if (!std::isfinite(point.multipath_m[0])) continue;
        // Only the first band is drawn, coloured by that band's signal strength, so weak signals
        // can be told apart in the scatter.
        Dot(p, SnrColour(point.snr[0]), f.X(point.t_s / 3600.0),
            f.Y(std::clamp<double>(point.multipath_m[0], f.yMin, f.yMax)), 1.5);
      }
      break;
    }
    case QcPlotKind::kTimeline: {
      const std::vector<int> sats = TimelineSatellites(r);
      const double rows = std::max<double>(1, static_cast<double>(sats.size()));
      const QRectF bars(area.left(), area.top(), area.width(), rows * ROW_HEIGHT);
      Frame f{bars, 0, hours, 0, rows};
      // The y step is larger than the range, so only the bottom line and its label are drawn. The
      // rows carry satellite labels instead.
      f.Draw(p, tr("hours since the first epoch"), QString(), hourStep, rows + 1);
      const double first = 0;
      for (const conversion::QcGap& gap : r.gaps) {
        const double x1 = f.X(gnss::TimeDiff(gap.from, r.first) / 3600.0);
        const double x2 = f.X(gnss::TimeDiff(gap.to, r.first) / 3600.0);
        // Gaps are shaded across all rows, at least one pixel wide, with alpha 128 so the arcs
        // beneath stay visible.
        p.fillRect(QRectF(x1, bars.top(), std::max(1.0, x2 - x1), bars.height()),
                   QColor(0xf4, 0xa5, 0x82, 128));
      }
      auto rowOf = [&](int sat) {
        // The row is the satellite's index in the sorted list. Row 0 is at the top, because rows
        // are placed from bars.top() and not through the Frame's flipped Y.
        return static_cast<double>(std::lower_bound(sats.begin(), sats.end(), sat) - sats.begin());
      };
      QFont small = p.font();
      small.setPointSizeF(7);
      p.setFont(small);
      p.setPen(Qt::black);
      for (const int sat : sats) {
        p.drawText(QRectF(0, bars.top() + rowOf(sat) * ROW_HEIGHT, bars.left() - 4, ROW_HEIGHT),
                   Qt::AlignRight | Qt::AlignVCenter, SatelliteId(sat));
      }
      for (const conversion::QcArc& arc : r.arcs) {
        const double x1 = f.X(first + arc.from_s / 3600.0);
        // At least one pixel wide, so a very short arc still shows.
        const double x2 = std::max(x1 + 1, f.X(arc.to_s / 3600.0));
        p.fillRect(
            QRectF(x1, bars.top() + rowOf(arc.sat) * ROW_HEIGHT + 2, x2 - x1, ROW_HEIGHT - 4),
            QColor(0x45, 0x75, 0xb4));
      }
      p.setPen(QPen(SLIP_COLOUR, 2));
      for (const conversion::QcSlipMark& s : r.slipMarks) {
        const double x = f.X(s.t_s / 3600.0);
        const double y = bars.top() + rowOf(s.sat) * ROW_HEIGHT;
        // Each slip is a vertical red stroke across its satellite's whole row.
        p.drawLine(QPointF(x, y), QPointF(x, y + ROW_HEIGHT));
      }
      break;
    }
  }
}

QcWindow::QcWindow(std::shared_ptr<const QcReport> report, const QString& htmlReport,
                   QWidget* parent)
    : QDialog(parent), m_report(std::move(report)), m_htmlReport(htmlReport) {
  setObjectName(QStringLiteral("qcWindow"));
  const QcReport& r = *m_report;
  setWindowTitle(tr("Quality Check - %1").arg(QString::fromStdString(r.fileName)));
  auto* layout = new QVBoxLayout(this);

  auto* figures = new QLabel(this);
  figures->setObjectName(QStringLiteral("qcFigures"));
  figures->setTextFormat(Qt::RichText);
  figures->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto metres = [](double v) {
    return v < 0 ? QStringLiteral("\u2013") : QString::asprintf("%.3f m", v);
  };
  QString text =
      QStringLiteral("<b>%1</b><br>").arg(QString::fromStdString(r.fileName).toHtmlEscaped());
  if (r.hasEpochs) {
    text += tr("%1 to %2 GPS, interval %3 s<br>")
                .arg(QString::fromStdString(gnss::IsoDateTimeText(r.first)),
                     QString::fromStdString(gnss::IsoDateTimeText(r.last)))
                .arg(r.interval_s);
    text += tr("Epochs: %1 of %2 (%3 %), %4 gaps; above %5\u00b0: %6<br>")
                .arg(r.epochsPresent)
                .arg(r.epochsExpected)
                .arg(r.completeness_pct, 0, 'f', 1)
                .arg(r.gaps.size())
                .arg(r.elevationMask_deg)
                .arg(r.completenessAboveMask_pct < 0
                         ? QStringLiteral("\u2013")
                         : QString::asprintf("%.1f %%", r.completenessAboveMask_pct));
    text +=
        (r.slips > 0
             ? tr("Slips: %1 (%2 observations per slip)").arg(r.slips).arg(r.observationsPerSlip)
             : tr("Slips: none")) +
        tr("; MP1 %1, MP2 %2; clock jumps: %3")
            .arg(metres(r.mp1Rms_m), metres(r.mp2Rms_m))
            .arg(r.clockJumps.size());
  } else {
    text += tr("No epochs.");
  }
  figures->setText(text);
  layout->addWidget(figures);

  auto* plots = new QWidget(this);
  auto* grid = new QGridLayout(plots);
  grid->addWidget(new QcPlot(m_report, QcPlotKind::kSky, plots), 0, 0);
  grid->addWidget(new QcPlot(m_report, QcPlotKind::kSnrElevation, plots), 0, 1);
  grid->addWidget(new QcPlot(m_report, QcPlotKind::kMultipathElevation, plots), 1, 0);
  grid->addWidget(new QcPlot(m_report, QcPlotKind::kMultipathTime, plots), 1, 1);
  // The timeline spans both columns, under the four smaller plots.
  grid->addWidget(new QcPlot(m_report, QcPlotKind::kTimeline, plots), 2, 0, 1, 2);
  auto* legend = new QLabel(
      tr("Colours of signal strength: red 25 dB-Hz and below to green 53 and above. Elevation "
         "plots: blue first band, red second, green third (purple, orange, brown further)."),
      plots);
  legend->setWordWrap(true);
  grid->addWidget(legend, 3, 0, 1, 2);
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(plots);
  scroll->setWidgetResizable(true);
  layout->addWidget(scroll, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  m_openReport = buttons->addButton(tr("Open HTML Report"), QDialogButtonBox::ActionRole);
  m_openReport->setObjectName(QStringLiteral("openQcReport"));
  // Enabled only when a report path was given and the file exists when the dialog is built.
  m_openReport->setEnabled(!m_htmlReport.isEmpty() && QFileInfo::exists(m_htmlReport));
  m_openReport->setToolTip(m_htmlReport);
  connect(m_openReport, &QPushButton::clicked, this, &QcWindow::OpenReport);
  // The Close button maps to rejected, which closes the dialog through reject.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Wide enough for two plot columns plus margins; the scroll area takes any height the plots
  // exceed.
  resize(2 * PLOT_WIDTH + 60, 760);
}

// Hands the local file to the desktop's default handler for its type.
void QcWindow::OpenReport() { QDesktopServices::openUrl(QUrl::fromLocalFile(m_htmlReport)); }

}  // namespace morvex::ui
