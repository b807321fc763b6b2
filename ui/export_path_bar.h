// The bar under the toolbar: the folder the RINEX files of the selected file
// go to, the buttons that choose that folder, and a short line of the
// product's that changes every half second; while files are converted an
// overall progress bar takes the line's place.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedLayout;
class QTimer;

namespace morvex::ui {

class ExportPathBar : public QWidget {
  Q_OBJECT

 public:
  explicit ExportPathBar(QWidget* parent = nullptr);

  // Buttons for the commands that choose the output folder and go back to
  // "Rinex" beside each input.
  void AddFolderButtons(QAction* choose, QAction* beside_inputs);
  // Shows the folder the RINEX files go to; `chosen` says it is the output
  // folder of every file rather than one beside an input.
  void ShowFolder(const QString& folder, bool chosen);
  QString ExportPathText() const;
  QString BrandText() const;
  static const QStringList& BrandLines();

  // The overall progress of a batch of `files`, in place of the brand line.
  void StartProgress(int files);
  void SetProgress(int files_done);
  void StopProgress();
  const QProgressBar* Progress() const { return m_progress; }

 private:
  void Advance();

  QLineEdit* m_path;
  QLabel* m_brand;
  QProgressBar* m_progress;  // hidden while no batch runs
  QStackedLayout* m_brandSlot;
  QTimer* m_timer;
  int m_brandIndex = 0;
};

}  // namespace morvex::ui
