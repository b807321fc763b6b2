// The main window: menus, toolbar, export-path bar and status bar around the
// file list, and the commands that import files, convert them on the worker
// thread and open the dialogs. User-interface thread only.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QTableView>
#include <array>
#include <vector>

#include "conversion/batch.h"
#include "conversion/convert.h"
#include "core/settings.h"
#include "ui/profile.h"

class QAction;
class QMenu;
class QToolBar;

namespace morvex::ui {

// The version the About box and --version show: the project's, which the
// packages carry too.
inline constexpr char GUI_VERSION[] = MORVEX_VERSION;

class ConversionRunner;
class ExportPathBar;
class FileListModel;

// The list of files; asks for the row menu on a right click on a row or on
// the keyboard's menu key.
class FileListView : public QTableView {
  Q_OBJECT
 public:
  using QTableView::QTableView;
 signals:
  void RowMenuRequested(const QPoint& global_position);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Starts from the options, output folder and window layout the profile
  // remembers.
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Lists each file not listed yet, in order, with a copy of the settings new
  // files start from; returns how many were added. Files that do not exist
  // are reported together. Does nothing while a conversion runs.
  int AddFiles(const QStringList& paths);

  FileListModel* Model() const { return m_model; }
  FileListView* View() const { return m_view; }
  ExportPathBar* ExportBar() const { return m_exportBar; }
  ConversionRunner* Runner() const { return m_runner; }
  // The settings every new file starts from; the Options (F4) and antenna
  // height (F3) dialogs edit them.
  const core::ConversionSettings& DefaultSettings() const { return m_settings; }
  // The folder chosen for every file's RINEX files; empty: "Rinex" beside
  // each input.
  const QString& OutputFolder() const { return m_outputFolder; }
  void SetOutputFolder(const QString& folder);
  bool IsConverting() const;

 public slots:
  void Import();
  void Convert();
  void StopConversion();
  void EditOptions();
  void ManageAntennas();
  void InputAntennaHeight();
  void About();
  void DeleteSelectedRows();
  void ClearList();
  void EditSelectedOptions();
  void ChooseOutputFolder();
  void OpenSelectedOutputFolder();
  // The QC window of a row whose last conversion ran the quality check;
  // nothing for another row. Returns the window (it deletes itself when closed).
  QWidget* ShowQuality(int row);
  void ShowSelectedQuality();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // What the settings for all files do to rows that have their own.
  enum class OwnOptionsChoice { kReplace, kKeep, kCancel };

  QAction* MakeAction(const QString& text, const QString& status_tip, const QString& tool_tip,
                      const char* name);
  void BuildActions();
  void BuildMenus();
  void BuildToolBars();
  void BuildStatusBar();
  void BuildList();
  void RestoreFromProfile();
  void RebuildRecentFiles();
  void UpdateCommands();
  void ShowSelectedOutputFolder();
  QList<int> SelectedRows() const;
  QString OutputFolderOfRow(int row) const;
  // Asks before the settings for all files replace rows' own; kReplace when
  // no row has its own.
  OwnOptionsChoice AskAboutOwnOptions();
  void CopySettingsToFiles(OwnOptionsChoice choice);
  void ShowRowMenu(const QPoint& global_position);
  // One message for the folders no file can be written into; true when the
  // batch may start (an output folder was chosen, or every folder is fine).
  bool CheckOutputFolders();
  void OpenFolder(const QString& folder);
  void ShowBatchSummary(bool stopped);

  void OnFileStarted(int row);
  void OnProgress(int row, int column, qlonglong count);
  void OnRefused(int row, const QString& message);
  void OnFileFinished(int row, const conversion::ConversionResult& result,
                      const core::ConversionSettings& settings);
  void OnRunFinished(bool cancelled);

  core::ConversionSettings m_settings;
  QString m_outputFolder;
  Profile m_profile;
  FileListModel* m_model = nullptr;
  FileListView* m_view = nullptr;
  ExportPathBar* m_exportBar = nullptr;
  ConversionRunner* m_runner = nullptr;
  QToolBar* m_toolBar = nullptr;
  QToolBar* m_exportToolBar = nullptr;
  QMenu* m_fileMenu = nullptr;
  QMenu* m_rowMenu = nullptr;
  QAction* m_openAction = nullptr;
  QAction* m_importAction = nullptr;
  QAction* m_convertAction = nullptr;
  QAction* m_stopAction = nullptr;
  QAction* m_antConfigAction = nullptr;
  QAction* m_optionsAction = nullptr;
  QAction* m_antHeightAction = nullptr;
  QAction* m_outputFolderAction = nullptr;
  QAction* m_besideInputsAction = nullptr;
  QAction* m_openOutputAction = nullptr;
  QAction* m_aboutAction = nullptr;
  QAction* m_exitAction = nullptr;
  QAction* m_toolBarAction = nullptr;
  QAction* m_statusBarAction = nullptr;
  QAction* m_deleteAction = nullptr;
  QAction* m_clearAction = nullptr;
  QAction* m_rowOptionsAction = nullptr;
  QAction* m_qualityAction = nullptr;
  QAction* m_recentPlaceholder = nullptr;
  QAction* m_recentSeparator = nullptr;
  std::array<QAction*, RECENT_FILE_COUNT> m_recentActions{};
  bool m_closeRequested = false;

  // The batch that runs or ran last.
  std::vector<int> m_batchRows;
  int m_batchDone = 0;
  conversion::BatchTally m_tally;
  QString m_firstOutputFolder;   // where the batch wrote its first files
  bool m_quietFailures = false;  // "Do not show again in this batch"
  bool m_stopRequested = false;
};

// The application's names, icon and numeric locale; call once after the
// QApplication is made and before any window.
void PrepareApplication();

}  // namespace morvex::ui
