// The bar under the toolbar: the export folder of the file added last, and a
// short line of the product's that changes every half second.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;

namespace morvex::ui {

class ExportPathBar : public QWidget {
  Q_OBJECT

 public:
  explicit ExportPathBar(QWidget* parent = nullptr);

  // Shows the folder the RINEX files of `input` go to.
  void ShowExportFolderOf(const QString& input);
  QString ExportPathText() const;
  QString BrandText() const;
  static const QStringList& BrandLines();

 private:
  void Advance();

  QLineEdit* m_path;
  QLabel* m_brand;
  QProgressBar* m_progress;  // kept hidden, where the brand line stands
  QTimer* m_timer;
  int m_brandIndex = 0;
};

}  // namespace morvex::ui
