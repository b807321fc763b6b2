// The quality check of one converted file: its headline figures, the plots of
// the HTML report drawn with QPainter (skyplot coloured by signal strength
// with the slips, strength against elevation, multipath against elevation
// and against time, the visibility timeline with gaps and slips) and a button
// that opens the HTML report in the user's browser.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <memory>

#include "conversion/qc.h"

class QPushButton;

namespace morvex::ui {

// The list's QC column: completeness of the epochs, MP1 RMS and observations
// per slip; empty without a report.
QString QcColumnText(const conversion::QcReport* report);
// The same figures in words, for the column's tooltip.
QString QcColumnToolTip(const conversion::QcReport* report);

enum class QcPlotKind { kSky, kSnrElevation, kMultipathElevation, kMultipathTime, kTimeline };

class QcPlot : public QWidget {
  Q_OBJECT

 public:
  QcPlot(std::shared_ptr<const conversion::QcReport> report, QcPlotKind kind,
         QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QcPlotKind kind() const { return m_kind; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<const conversion::QcReport> m_report;
  QcPlotKind m_kind;
};

class QcWindow : public QDialog {
  Q_OBJECT

 public:
  // `htmlReport`: the NAME.qc.html written beside the RINEX files; empty
  // when there is none (the button is then disabled).
  QcWindow(std::shared_ptr<const conversion::QcReport> report, const QString& htmlReport,
           QWidget* parent = nullptr);
  QPushButton* openReportButton() const { return m_openReport; }

 private:
  void OpenReport();

  std::shared_ptr<const conversion::QcReport> m_report;
  QString m_htmlReport;
  QPushButton* m_openReport = nullptr;
};

}  // namespace morvex::ui
