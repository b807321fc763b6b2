/*
 * Builds and runs the main window: the list of input files, the commands that act on it, and the
 * link between the list model and the background conversion runner. Each command is one QAction
 * made in BuildActions and shared by the menus, toolbar, export bar and row menu, so
 * UpdateCommands enables or disables it everywhere at once. Convert resets every row and hands the
 * runner one job per row. FileStarted, Progress and FileFinished then fill the rows, Refused asks
 * the user, and Finished marks rows never reached and shows a summary. While a run is active,
 * commands that could change the files, settings or list are disabled, and their handlers also
 * return early. The profile supplies and stores the options, recent files, output folder and
 * window layout.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <clocale>

#include "ui/antenna_dialogs.h"
#include "ui/conversion_runner.h"
#include "ui/export_path_bar.h"
#include "ui/file_list_model.h"
#include "ui/icons.h"
#include "ui/messages.h"
#include "ui/options_dialog.h"
#include "ui/output_folder.h"
#include "ui/qc_window.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace morvex::ui {

namespace {

// The opening size. A stored geometry applied by RestoreFromProfile replaces it, and BuildList
// sizes the columns so that they fit this width.
constexpr int WINDOW_WIDTH = 750;
constexpr int WINDOW_HEIGHT = 500;
constexpr char APPLICATION_TITLE[] = "Morvex";
// Shown again whenever the status bar's message becomes empty; see BuildStatusBar.
constexpr char READY_TEXT[] = "Ready";
constexpr char STATUS_FAILED[] = "Failed";
constexpr char STATUS_CANCELLED[] = "Cancelled";
constexpr char STATUS_REFUSED[] = "Refused";
constexpr char STATUS_SKIPPED[] = "Skipped";
// The detail for a finished file with no outputs. OnFileFinished treats such a file as a RINEX
// input that was only read.
constexpr char RINEX_INPUT_NOTE[] = "RINEX input: read and counted, no files written";
// The detail that OnRunFinished gives to rows still waiting or converting when the run ended.
constexpr char NOT_STARTED_NOTE[] = "Not converted: the conversion was stopped";

// Maps a result status to the Status column text. A value outside the named cases falls past the
// switch and reads as Failed.
const char* StatusText(conversion::ConversionStatus status) {
  switch (status) {
    case conversion::ConversionStatus::kFinished:
      return STATUS_FINISH;
    case conversion::ConversionStatus::kRefused:
      return STATUS_REFUSED;
    case conversion::ConversionStatus::kSkipped:
      return STATUS_SKIPPED;
    case conversion::ConversionStatus::kFailed:
      return STATUS_FAILED;
    case conversion::ConversionStatus::kCancelled:
      return STATUS_CANCELLED;
  }
  return STATUS_FAILED;
}

// A command's tooltip with the key that gives it, so the toolbar teaches the
// keyboard.
void NameKeyInToolTip(QAction* action) {
  if (action->shortcut().isEmpty()) return;
  // For example, Import's tooltip "Import File(s)" with key F2 becomes "Import File(s) (F2)".
  action->setToolTip(QStringLiteral("%1 (%2)").arg(
      action->toolTip(), action->shortcut().toString(QKeySequence::NativeText)));
}

// "AUB10010.NOV", "AUB10010.NOV, AUB20010.NOV" or "AUB10010.NOV, AUB20010.NOV and 3 more".
QString FileNamesText(const QStringList& paths) {
  QStringList names;
  // Only the first two paths are named; the rest are only counted.
  for (qsizetype i = 0; i < paths.size() && i < 2; ++i)
    names.append(QFileInfo(paths[i]).fileName());
  QString text = names.join(QStringLiteral(", "));
  if (paths.size() > 2) text += QObject::tr(" and %1 more").arg(paths.size() - 2);
  return text;
}

QString NativePath(const QString& path) { return QDir::toNativeSeparators(path); }

// The path as the file system takes it: local 8-bit bytes, not UTF-16.
std::filesystem::path FileSystemPath(const QString& path) {
  // OnFileFinished turns paths that the conversion reports back into QString with decodeName, the
  // reverse of this step.
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// A modal box with the painted application icon, the name, the version and the supported input and
// output formats.
class AboutBox : public QDialog {
 public:
  explicit AboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QObject::tr("About Morvex"));
    auto* icon = new QLabel(this);
    // The 48-pixel pixmap scales the 32-unit drawing by 1.5.
    icon->setPixmap(AppIcon().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    auto* product = new QLabel(QObject::tr("<b>Morvex</b>, raw GNSS data to RINEX"), this);
    auto* version =
        new QLabel(QObject::tr("Version %1").arg(QString::fromLatin1(GUI_VERSION)), this);
    version->setObjectName(QStringLiteral("version"));
    auto* maker = new QLabel(QObject::tr("Converts NovAtel OEM4/V/6, Trimble BD950/970 and\n"
                                         "Hemisphere raw data into RINEX 2.00 to 3.05."),
                             this);
    auto* text = new QVBoxLayout;
    text->addWidget(product);
    text->addWidget(version);
    text->addWidget(maker);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(8);
    // With stretch factor 1, the text column takes all the width that the icon does not use.
    top->addLayout(text, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QObject::tr("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
  }
};

#ifdef Q_OS_WIN
// Caps, num and scroll lock as Windows reports them, refreshed a few times a second.
class LockIndicators : public QObject {
 public:
  // Parented to the status bar, so this object, its labels and its timer live exactly as long as
  // the bar. BuildStatusBar keeps no pointer to it.
  explicit LockIndicators(QStatusBar* bar) : QObject(bar) {
    const char* names[] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
      m_labels[i] = new QLabel(QString::fromLatin1(names[i]), bar);
      m_labels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      bar->addPermanentWidget(m_labels[i]);
    }
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { Refresh(); });
    // Polls every 250 ms. The first Refresh runs at once, so the labels are correct before the
    // first tick.
    timer->start(250);
    Refresh();
  }

 private:
  void Refresh() {
    const int keys[] = {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL};
    // The low bit of GetKeyState is the toggle state. A label is drawn enabled while its lock is
    // on and greyed while it is off.
    for (int i = 0; i < 3; ++i) m_labels[i]->setEnabled((::GetKeyState(keys[i]) & 1) != 0);
  }
  QLabel* m_labels[3] = {};
};
#endif

}  // namespace

// main calls this once, after the QApplication exists and before the window is made. The name, the
// icon and the numeric locale are therefore set before anything reads them.
void PrepareApplication() {
  QApplication::setApplicationName(QString::fromLatin1(APPLICATION_TITLE));
  QApplication::setApplicationDisplayName(QString());
  QApplication::setWindowIcon(AppIcon());
  // The conversion reads and writes numbers with the C library, which follows
  // LC_NUMERIC; Qt sets it from the user's locale, where a decimal comma
  // would misread container headers and put commas into RINEX files.
  std::setlocale(LC_NUMERIC, "C");
}

// Opens the row menu only over a row. From the keyboard it uses the current row, but only if that
// row is selected, and places the menu at the row's centre. From the mouse it uses the row under
// the pointer at the pointer's position. MainWindow shows the menu when it receives
// RowMenuRequested.
void FileListView::contextMenuEvent(QContextMenuEvent* event) {
  QModelIndex index;
  QPoint where;
  if (event->reason() == QContextMenuEvent::Keyboard) {
    index = currentIndex();
    if (index.isValid() && selectionModel()->isRowSelected(index.row(), {})) {
      where = viewport()->mapToGlobal(visualRect(index).center());
    } else {
      index = QModelIndex();
    }
  } else {
    index = indexAt(event->pos());
    where = event->globalPos();
  }
  if (!index.isValid()) return;  // nothing when the click hit no row
  emit RowMenuRequested(where);
}

// The order of steps matters. Defaults are set before the profile overlays the stored options.
// Actions exist before the menus and bars add them. m_view and m_exportBar both exist before
// ShowSelectedOutputFolder uses them. UpdateCommands is called once directly because the model's
// signals fire only on later changes.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  core::SetDefaultSettings(m_settings);
  m_profile.LoadOptions(&m_settings);
  m_outputFolder = m_profile.OutputFolder();
  setWindowTitle(QString::fromLatin1(APPLICATION_TITLE));
  setAcceptDrops(true);

  m_model = new FileListModel(this);
  m_runner = new ConversionRunner(this);
  connect(m_runner, &ConversionRunner::FileStarted, this, &MainWindow::OnFileStarted);
  connect(m_runner, &ConversionRunner::Progress, this, &MainWindow::OnProgress);
  connect(m_runner, &ConversionRunner::Refused, this, &MainWindow::OnRefused);
  connect(m_runner, &ConversionRunner::FileFinished, this, &MainWindow::OnFileFinished);
  connect(m_runner, &ConversionRunner::Finished, this, &MainWindow::OnRunFinished);

  BuildActions();
  BuildMenus();
  BuildToolBars();
  BuildStatusBar();
  BuildList();
  connect(m_model, &QAbstractItemModel::rowsInserted, this, &MainWindow::UpdateCommands);
  connect(m_model, &QAbstractItemModel::rowsRemoved, this, &MainWindow::UpdateCommands);
  connect(m_model, &QAbstractItemModel::modelReset, this, &MainWindow::UpdateCommands);
  UpdateCommands();
  // resize runs before RestoreFromProfile, so a stored geometry wins; without one the window keeps
  // 750 x 500.
  resize(WINDOW_WIDTH, WINDOW_HEIGHT);
  RestoreFromProfile();
  ShowSelectedOutputFolder();
  // The keyboard starts in the list: arrows, Delete and the menu key act there.
  m_view->setFocus();
}

MainWindow::~MainWindow() {
  // The runner's destructor cancels and waits; nothing it posts may arrive here.
  disconnect(m_runner, nullptr, this, nullptr);
}

// Restores the geometry and header state that closeEvent saved. An empty value means nothing was
// stored, and the layout from BuildList stays.
void MainWindow::RestoreFromProfile() {
  const QByteArray geometry = m_profile.WindowGeometry();
  if (!geometry.isEmpty()) restoreGeometry(geometry);
  const QByteArray columns = m_profile.ListColumns();
  QHeaderView* header = m_view->horizontalHeader();
  if (!columns.isEmpty() && header->restoreState(columns)) {
    // A state from another layout of the list would hide columns.
    if (header->count() != COLUMN_COUNT) header->reset();
    for (int column = 0; column < header->count(); ++column) header->showSection(column);
  }
}

// Makes an action owned by the window. An empty tip is not set, so Qt's default applies; for a
// tooltip that default comes from the text.
QAction* MainWindow::MakeAction(const QString& text, const QString& status_tip,
                                const QString& tool_tip, const char* name) {
  auto* action = new QAction(text, this);
  action->setObjectName(QString::fromLatin1(name));
  if (!status_tip.isEmpty()) action->setStatusTip(status_tip);
  if (!tool_tip.isEmpty()) action->setToolTip(tool_tip);
  addAction(action);  // its shortcut works with the bars hidden
  return action;
}

// Creates each command once. The same QAction is reused wherever the command appears, so its text,
// key and enabled state agree in every place. Open and Import both call Import.
void MainWindow::BuildActions() {
  const QString importTip = tr("Import File(s)");
  m_openAction = MakeAction(tr("&Open..."), importTip, importTip, "openAction");
  m_openAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  m_importAction = MakeAction(tr("&Import"), importTip, importTip, "importAction");
  m_importAction->setShortcut(QKeySequence(Qt::Key_F2));
  m_importAction->setIcon(ImportIcon());
  m_convertAction = MakeAction(tr("&Convert"), tr("Transform to Rinex Format"),
                               tr("Transform to Rinex File(s)"), "convertAction");
  m_convertAction->setShortcut(QKeySequence(Qt::Key_F5));
  m_convertAction->setIcon(ConvertIcon());
  m_stopAction = MakeAction(tr("&Stop"), tr("Stop the conversion at the next check point"),
                            tr("Stop the conversion"), "stopAction");
  m_stopAction->setShortcut(QKeySequence(Qt::Key_Escape));
  m_stopAction->setIcon(StopIcon());
  m_antConfigAction =
      MakeAction(tr("Ant. Config"), tr("Ant. Config"), tr("Ant. Config"), "antConfigAction");
  m_antConfigAction->setShortcut(QKeySequence(Qt::Key_F6));
  m_antConfigAction->setIcon(AntennaIcon());
  m_optionsAction = MakeAction(tr("Options"), tr("Options"), tr("Options"), "optionsAction");
  m_optionsAction->setShortcut(QKeySequence(Qt::Key_F4));
  m_optionsAction->setIcon(OptionsIcon());
  m_antHeightAction =
      MakeAction(tr("Ant Height Settings"), QString(), QString(), "antHeightAction");
  m_antHeightAction->setShortcut(QKeySequence(Qt::Key_F3));
  m_outputFolderAction =
      MakeAction(tr("Output &Folder..."), tr("Choose the folder for the RINEX files of every file"),
                 tr("Choose the folder for the RINEX files"), "outputFolderAction");
  m_besideInputsAction = MakeAction(
      tr("RINEX &Beside Each Input"), tr("Write the RINEX files into \"Rinex\" beside each input"),
      tr("Write into \"Rinex\" beside each input"), "besideInputsAction");
  // The export-path bar's buttons: short, so that the path keeps the room.
  m_outputFolderAction->setIconText(tr("Choose..."));
  m_besideInputsAction->setIconText(tr("Beside Inputs"));
  m_openOutputAction = MakeAction(tr("&Open Output Folder"),
                                  tr("Show the folder of the selected file's RINEX files"),
                                  QString(), "openOutputAction");
  m_aboutAction = MakeAction(tr("&About Morvex..."), tr("About"), tr("About"), "aboutAction");
  m_aboutAction->setIcon(AboutIcon());
  m_exitAction = MakeAction(tr("E&xit"), QStringLiteral("退出应用程序；提示保存文档"),
                            QStringLiteral("退出"), "exitAction");
  m_toolBarAction = MakeAction(tr("&Tool Bar"), QStringLiteral("显示或隐藏工具栏"),
                               QStringLiteral("显隐工具栏"), "toolBarAction");
  m_statusBarAction = MakeAction(tr("&Status Bar"), QStringLiteral("显示或隐藏状态栏"),
                                 QStringLiteral("显隐状态栏"), "statusBarAction");
  m_deleteAction = MakeAction(tr("Delete"), tr("Remove the selected files from the list"),
                              QString(), "deleteAction");
  m_deleteAction->setShortcut(QKeySequence(QKeySequence::Delete));
  m_clearAction = MakeAction(tr("C&lear List"), tr("Remove every file from the list"), QString(),
                             "clearAction");
  m_rowOptionsAction = MakeAction(tr("Optrion Setting"), QString(), QString(), "rowOptionsAction");
  m_qualityAction = MakeAction(tr("&Quality Check..."),
                               tr("Show the quality check of the file's last conversion"),
                               QString(), "qualityAction");
  // These are the toolbar's commands that have a key. The toolbar shows icons only, so the tooltip
  // is where the key can be seen.
  for (QAction* action :
       {m_importAction, m_convertAction, m_stopAction, m_antConfigAction, m_optionsAction}) {
    NameKeyInToolTip(action);
  }

  connect(m_openAction, &QAction::triggered, this, &MainWindow::Import);
  connect(m_importAction, &QAction::triggered, this, &MainWindow::Import);
  connect(m_convertAction, &QAction::triggered, this, &MainWindow::Convert);
  connect(m_stopAction, &QAction::triggered, this, &MainWindow::StopConversion);
  connect(m_antConfigAction, &QAction::triggered, this, &MainWindow::ManageAntennas);
  connect(m_optionsAction, &QAction::triggered, this, &MainWindow::EditOptions);
  connect(m_antHeightAction, &QAction::triggered, this, &MainWindow::InputAntennaHeight);
  connect(m_outputFolderAction, &QAction::triggered, this, &MainWindow::ChooseOutputFolder);
  // Clearing the folder switches to writing beside each input, as the action's tips describe; an
  // empty m_outputFolder stands for that mode throughout.
  connect(m_besideInputsAction, &QAction::triggered, this, [this] { SetOutputFolder(QString()); });
  connect(m_openOutputAction, &QAction::triggered, this, &MainWindow::OpenSelectedOutputFolder);
  connect(m_aboutAction, &QAction::triggered, this, &MainWindow::About);
  // Exit goes through close, so closeEvent decides whether to quit now or to stop a running
  // conversion first.
  connect(m_exitAction, &QAction::triggered, this, &QWidget::close);
  connect(m_deleteAction, &QAction::triggered, this, &MainWindow::DeleteSelectedRows);
  connect(m_clearAction, &QAction::triggered, this, &MainWindow::ClearList);
  connect(m_rowOptionsAction, &QAction::triggered, this, &MainWindow::EditSelectedOptions);
  connect(m_qualityAction, &QAction::triggered, this, &MainWindow::ShowSelectedQuality);

  // A fixed pool of recent-file actions that RebuildRecentFiles fills and hides. Each one opens
  // the path stored in its data, not its text, which is numbered and elided.
  for (std::size_t i = 0; i < m_recentActions.size(); ++i) {
    QAction* recent = MakeAction(QString(), QStringLiteral("打开该文档"), QString(), "recentFile");
    connect(recent, &QAction::triggered, this,
            [this, recent] { AddFiles({recent->data().toString()}); });
    m_recentActions[i] = recent;
  }
}

void MainWindow::BuildMenus() {
  m_fileMenu = menuBar()->addMenu(tr("&File"));
  m_fileMenu->addAction(m_openAction);
  m_fileMenu->addSeparator();
  m_recentPlaceholder = m_fileMenu->addAction(tr("Recent File"));
  m_recentPlaceholder->setEnabled(false);
  for (QAction* recent : m_recentActions) m_fileMenu->addAction(recent);
  m_recentSeparator = m_fileMenu->addSeparator();
  m_fileMenu->addAction(m_exitAction);
  // Fills the recent entries at once, so the menu is correct before any file is added.
  RebuildRecentFiles();

  // Every command of the toolbar and the row menu is here too, with its key.
  QMenu* convert = menuBar()->addMenu(tr("&Convert"));
  convert->addAction(m_importAction);
  convert->addAction(m_convertAction);
  convert->addAction(m_stopAction);
  convert->addSeparator();
  convert->addAction(m_optionsAction);
  convert->addAction(m_antHeightAction);
  convert->addAction(m_antConfigAction);
  convert->addSeparator();
  convert->addAction(m_outputFolderAction);
  convert->addAction(m_besideInputsAction);
  convert->addAction(m_openOutputAction);
  convert->addSeparator();
  convert->addAction(m_deleteAction);
  convert->addAction(m_clearAction);

  QMenu* view = menuBar()->addMenu(tr("&View"));
  // Both are checkable and are tied to the bars' visibility in BuildToolBars and BuildStatusBar.
  m_toolBarAction->setCheckable(true);
  m_statusBarAction->setCheckable(true);
  view->addAction(m_toolBarAction);
  view->addAction(m_statusBarAction);

  QMenu* about = menuBar()->addMenu(tr("&About"));
  about->addAction(m_aboutAction);

  // Popped up by ShowRowMenu. It holds only actions that are also in the menus, so each item's key
  // and enabled state match the menu bar.
  m_rowMenu = new QMenu(tr("Operation"), this);
  m_rowMenu->addAction(m_deleteAction);
  m_rowMenu->addAction(m_rowOptionsAction);
  m_rowMenu->addSeparator();
  m_rowMenu->addAction(m_openOutputAction);
  m_rowMenu->addAction(m_qualityAction);
}

void MainWindow::BuildToolBars() {
  m_toolBar = addToolBar(tr("Tool Bar"));
  m_toolBar->setObjectName(QStringLiteral("toolBar"));
  m_toolBar->setIconSize(QSize(32, 32));
  m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  m_toolBar->addAction(m_importAction);
  m_toolBar->addSeparator();
  m_toolBar->addAction(m_convertAction);
  m_toolBar->addAction(m_stopAction);
  m_toolBar->addSeparator();
  m_toolBar->addAction(m_antConfigAction);
  m_toolBar->addAction(m_optionsAction);
  m_toolBar->addSeparator();
  m_toolBar->addAction(m_aboutAction);
  // The check is set before the connections exist, so it does not touch the toolbar. After that
  // the binding runs both ways: the check shows or hides the toolbar, and any change to the
  // toolbar's visibility updates the check.
  m_toolBarAction->setChecked(true);
  connect(m_toolBarAction, &QAction::toggled, m_toolBar, &QWidget::setVisible);
  connect(m_toolBar, &QToolBar::visibilityChanged, m_toolBarAction, &QAction::setChecked);

  // The export-path bar goes on its own row below the command bar.
  addToolBarBreak();
  m_exportToolBar = addToolBar(tr("Export Path"));
  m_exportToolBar->setObjectName(QStringLiteral("exportPathBar"));
  m_exportBar = new ExportPathBar(m_exportToolBar);
  // The two folder actions become the bar's buttons and show their short icon texts.
  m_exportBar->AddFolderButtons(m_outputFolderAction, m_besideInputsAction);
  m_exportToolBar->addWidget(m_exportBar);
}

void MainWindow::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  // The idle text comes back whenever a command's prompt goes away.
  connect(bar, &QStatusBar::messageChanged, this, [bar](const QString& text) {
    if (text.isEmpty()) bar->showMessage(QString::fromLatin1(READY_TEXT));
  });
  bar->showMessage(QString::fromLatin1(READY_TEXT));
#ifdef Q_OS_WIN
  new LockIndicators(bar);
#endif
  // The status bar is bound in one direction only: the check shows or hides it.
  m_statusBarAction->setChecked(true);
  connect(m_statusBarAction, &QAction::toggled, bar, &QWidget::setVisible);
}

void MainWindow::BuildList() {
  m_view = new FileListView(this);
  m_view->setObjectName(QStringLiteral("fileList"));
  // Double-clicking a row opens its quality window. ShowQuality does nothing for a row that has no
  // result yet.
  connect(m_view, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { ShowQuality(index.row()); });
  m_view->setModel(m_model);
  // Whole rows are selected, several at once with Shift or Ctrl, and cells are never edited in
  // place.
  m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_view->setShowGrid(true);
  m_view->setWordWrap(false);
  m_view->setTextElideMode(Qt::ElideLeft);  // a long path still shows its file name
  m_view->verticalHeader()->hide();
  // Each row is one line of the list's font plus 6 pixels tall.
  m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
  QHeaderView* header = m_view->horizontalHeader();
  header->setObjectName(QStringLiteral("fileListHeader"));
  header->setDefaultAlignment(Qt::AlignCenter);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  // The classic widths (807 pixels in all) do not fit the 750-pixel window:
  // the figures' columns are as wide as their titles need and the file name
  // takes the rest, so that every column, Status included, is in view.
  for (int column = 1; column < COLUMN_COUNT; ++column) {
    const QString title = QString::fromLatin1(FILE_COLUMNS[column].header);
    // Each column gets the wider of two widths, plus 20 pixels: its title in the header font, or
    // its widest expected cell in the list font. Status is measured with the converting text and
    // the QC column with a full sample figure.
    const QString widest = column == COLUMN_STATUS ? QString::fromUtf8(STATUS_CONVERTING)
                           : column == COLUMN_QC
                               ? QStringLiteral("100.0 % \u00b7 0.50 m \u00b7 9999")
                               : title;
    const int need = std::max(header->fontMetrics().horizontalAdvance(title),
                              m_view->fontMetrics().horizontalAdvance(widest)) +
                     20;
    header->resizeSection(column, need);
  }
  // A column dragged narrower stops at 40 pixels.
  header->setMinimumSectionSize(40);
  header->setSectionResizeMode(COLUMN_FILE_NAME, QHeaderView::Stretch);
  connect(m_view, &FileListView::RowMenuRequested, this, &MainWindow::ShowRowMenu);
  // Both the selection and the current row refresh the export bar. ShowSelectedOutputFolder
  // prefers the current row when it is selected, and moving the current row within an unchanged
  // selection emits only currentRowChanged.
  connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &MainWindow::ShowSelectedOutputFolder);
  connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &MainWindow::UpdateCommands);
  connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &MainWindow::ShowSelectedOutputFolder);
  setCentralWidget(m_view);
}

// Rewrites the pool from the profile's list. Entry i gets the text "&1 path" through "&N path",
// with the number as its mnemonic and the path elided in the middle to 360 pixels. The full path
// goes into data for the triggered handler. Slots past the end of the list are hidden.
void MainWindow::RebuildRecentFiles() {
  const QStringList files = m_profile.RecentFiles();
  for (int i = 0; i < RECENT_FILE_COUNT; ++i) {
    QAction* recent = m_recentActions[static_cast<std::size_t>(i)];
    if (i < files.size()) {
      const QString shown = fontMetrics().elidedText(NativePath(files[i]), Qt::ElideMiddle, 360);
      recent->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
      recent->setData(files[i]);
      recent->setVisible(true);
    } else {
      recent->setVisible(false);
    }
  }
  // The placeholder stands, grayed, while the list is empty.
  m_recentPlaceholder->setVisible(files.isEmpty());
}

bool MainWindow::IsConverting() const { return m_runner->IsRunning(); }

void MainWindow::UpdateCommands() {
  const bool idle = !m_runner->IsRunning();
  const bool rows = m_model->rowCount() > 0;
  // While the worker runs, nothing may change the files or their settings.
  for (QAction* action :
       {m_openAction, m_importAction, m_optionsAction, m_antHeightAction, m_outputFolderAction}) {
    action->setEnabled(idle);
  }
  for (QAction* action : {m_deleteAction, m_clearAction, m_rowOptionsAction}) {
    action->setEnabled(idle && rows);
  }
  // Beside Inputs is offered only while a folder is chosen; otherwise writing beside each input is
  // already the mode in use.
  m_besideInputsAction->setEnabled(idle && !m_outputFolder.isEmpty());
  for (QAction* recent : m_recentActions) recent->setEnabled(idle);
  m_convertAction->setEnabled(idle && rows);
  // Stop turns off once pressed, so the request cannot be repeated. OnRunFinished clears
  // m_stopRequested again.
  m_stopAction->setEnabled(!idle && !m_stopRequested);
  // Open Output Folder stays usable during a run and needs only a row in the list.
  m_openOutputAction->setEnabled(rows);
  const QList<int> selected = SelectedRows();
  // Quality Check depends on the topmost selected row having a result. This method also runs on
  // every selection change, so the state follows the selection.
  m_qualityAction->setEnabled(!selected.isEmpty() &&
                              m_model->Entry(selected.front()).quality != nullptr);
}

// Opens a non-modal quality window owned by the main window that deletes itself when closed.
// Returns the window, or null when the row is out of range or has no result.
QWidget* MainWindow::ShowQuality(int row) {
  if (row < 0 || row >= m_model->rowCount() || m_model->Entry(row).quality == nullptr) {
    return nullptr;
  }
  const FileEntry& entry = m_model->Entry(row);
  auto* window = new QcWindow(entry.quality, entry.qualityHtml, this);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
  return window;
}

void MainWindow::ShowSelectedQuality() {
  const QList<int> rows = SelectedRows();
  if (!rows.isEmpty()) ShowQuality(rows.front());
}

// Sorted in ascending order, so front() is the topmost selected row.
QList<int> MainWindow::SelectedRows() const {
  QList<int> rows;
  for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
    rows.append(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The folder that this row's RINEX files go to, worked out from the row's input path and the
// chosen folder; an empty folder means beside the input.
QString MainWindow::OutputFolderOfRow(int row) const {
  return OutputFolderOf(m_model->Entry(row).path, m_outputFolder);
}

void MainWindow::ShowSelectedOutputFolder() {
  // The selected row's folder; the file added last when none is selected.
  int row = m_model->rowCount() - 1;
  const QList<int> selected = SelectedRows();
  const QModelIndex current = m_view->currentIndex();
  // The preferred row is the current row if it is selected, then the topmost selected row, then
  // the last row. For example, with rows 2 and 5 selected and the cursor on 5, the bar shows row
  // 5's folder.
  if (current.isValid() && selected.contains(current.row())) {
    row = current.row();
  } else if (!selected.isEmpty()) {
    row = selected.front();
  }
  if (row >= 0) {
    m_exportBar->ShowFolder(OutputFolderOfRow(row), !m_outputFolder.isEmpty());
  } else {
    m_exportBar->ShowFolder(
        m_outputFolder.isEmpty() ? QString() : OutputFolderOf({}, m_outputFolder),
        !m_outputFolder.isEmpty());
  }
}

// Returns the number of files newly listed and adds nothing during a run. Empty strings are
// skipped, and each path is made absolute and cleaned, so "d/../d/x.nov" and "d/x.nov" give the
// same entry. A path that is not a regular file is collected into one warning and dropped from the
// recent list. A path already listed is skipped without a message.
int MainWindow::AddFiles(const QStringList& paths) {
  if (IsConverting()) return 0;
  int added = 0;
  QStringList missing;
  for (const QString& path : paths) {
    if (path.isEmpty()) continue;
    const QFileInfo info(path);
    const QString full = QDir::cleanPath(info.absoluteFilePath());
    if (!info.isFile()) {
      missing.append(NativePath(full));
      m_profile.RemoveRecentFile(full);
      continue;
    }
    if (!m_model->AddFile(full, m_settings)) continue;  // listed already
    ++added;
    // Each file that is added moves into the recent list. The menu is rebuilt once, after the
    // loop.
    m_profile.AddRecentFile(full);
  }
  RebuildRecentFiles();
  ShowSelectedOutputFolder();
  if (!missing.isEmpty()) {
    ShowMessage(this, QMessageBox::Warning,
                tr("Cannot open the file(s):\n%1").arg(missing.join(QLatin1Char('\n'))));
  }
  return added;
}

void MainWindow::Import() {
  if (IsConverting()) return;
  QFileDialog dialog(this, tr("Open File"));
  dialog.setObjectName(QStringLiteral("importDialog"));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setDefaultSuffix(QStringLiteral("zrb"));
  // NovAtel's own tools name their logs .gps, .dat or .log; the conversion
  // knows those by their content.
  dialog.setNameFilters({tr("All supported files (*.ZRB *.NOV *.RAW *.BD9 *.gps *.dat *.log "
                            "*.??O *.??N *.??G *.rnx)"),
                         tr("Dornel Obs. File(*.ZRB)"), tr("OEM4/V(*.NOV)"), tr("CSI(*.RAW)"),
                         tr("BD950/970(*.BD9)"), tr("All files (*)")});
  if (dialog.exec() != QDialog::Accepted) return;
  AddFiles(dialog.selectedFiles());
}

// Before a run, checks that the RINEX folders can be written. With a chosen folder only that
// folder is tested. Otherwise each distinct folder of the listed files is tested once, so three
// inputs in one folder cost a single test. On any failure the user may pick a new folder, and the
// check then runs again on it.
bool MainWindow::CheckOutputFolders() {
  QStringList problems;
  if (!m_outputFolder.isEmpty()) {
    const QString problem = FolderWriteProblem(m_outputFolder);
    if (!problem.isEmpty()) {
      problems.append(tr("the output folder %1 (%2)").arg(NativePath(m_outputFolder), problem));
    }
  } else {
    QStringList checked;
    for (const FileEntry& entry : m_model->Entries()) {
      const QString folder = OutputFolderOf(entry.path, QString());
      if (checked.contains(folder)) continue;
      checked.append(folder);
      const QString problem = FolderWriteProblem(folder);
      if (!problem.isEmpty()) problems.append(tr("%1 (%2)").arg(NativePath(folder), problem));
    }
  }
  if (problems.isEmpty()) return true;
  // One message for the whole batch, not one box per file.
  MessageQuestion question;
  question.icon = QMessageBox::Warning;
  question.text = tr("Morvex cannot write the RINEX files into\n%1\n\nPlease choose an output "
                     "folder for them (Convert > Output Folder...).")
                      .arg(problems.join(QLatin1Char('\n')));
  question.buttons = {tr("Choose Output Folder..."), tr("Cancel")};
  // Button 0 is Choose Output Folder; any other answer stops the conversion.
  if (AskMessage(this, question).button != 0) return false;
  const QString before = m_outputFolder;
  ChooseOutputFolder();
  // An empty or unchanged folder would fail again in the same way, so it ends the attempt instead
  // of asking in a loop.
  if (m_outputFolder.isEmpty() || m_outputFolder == before) return false;
  return CheckOutputFolders();
}

// Starts a batch over every listed row. Each row's result columns are cleared and its status set
// to wait first, because OnRunFinished later finds the rows never reached by that status. Each job
// carries the row number, the path as file-system bytes, that row's own settings and the shared
// output folder, which is empty for beside-each-input mode.
void MainWindow::Convert() {
  if (IsConverting() || m_model->rowCount() == 0) return;
  if (!CheckOutputFolders()) return;
  std::vector<ConversionJob> jobs;
  m_batchRows.clear();
  const std::filesystem::path outputDir =
      m_outputFolder.isEmpty() ? std::filesystem::path() : FileSystemPath(m_outputFolder);
  for (int row = 0; row < m_model->rowCount(); ++row) {
    // Clears the columns from the first epoch count up to, but not including, Status; the next
    // line sets Status.
    for (int column = COLUMN_EPOCH_DECODED; column < COLUMN_STATUS; ++column) {
      m_model->SetText(row, column, QString());
    }
    m_model->SetText(row, COLUMN_STATUS, QString::fromLatin1(STATUS_WAIT));
    m_model->SetDetail(row, QString());
    m_model->SetQuality(row, nullptr, QString());
    jobs.push_back(
        {row, FileSystemPath(m_model->Entry(row).path), m_model->Entry(row).settings, outputDir});
    // m_batchRows records the rows this batch owns. OnRunFinished walks it, and its size is the N
    // in "Converting i of N".
    m_batchRows.push_back(row);
  }
  // The per-batch counters, folder and flags are reset before Start, so signals from this batch
  // never meet the previous batch's values.
  m_batchDone = 0;
  m_tally = {};
  m_firstOutputFolder.clear();
  m_quietFailures = false;
  m_stopRequested = false;
  m_runner->Start(std::move(jobs));
  m_exportBar->StartProgress(static_cast<int>(m_batchRows.size()));
  UpdateCommands();
}

void MainWindow::StopConversion() {
  // Does nothing when there is no run or a stop was already asked for.
  if (!IsConverting() || m_stopRequested) return;
  // The worker stops at its next check point and cleans up; what it wrote
  // before stays.
  m_stopRequested = true;
  m_runner->RequestCancel();
  statusBar()->showMessage(tr("Stopping the conversion..."));
  UpdateCommands();
}

// The row being worked on shows the converting text and is scrolled into view. The count comes
// from m_batchDone: after two of five files it reads "Converting 3 of 5: path". Once a stop was
// asked for, the "Stopping" message is left in place.
void MainWindow::OnFileStarted(int row) {
  if (row < 0 || row >= m_model->rowCount()) return;
  m_model->SetText(row, COLUMN_STATUS, QString::fromUtf8(STATUS_CONVERTING));
  m_view->scrollTo(m_model->index(row, COLUMN_FILE_NAME));
  if (!m_stopRequested) {
    statusBar()->showMessage(tr("Converting %1 of %2: %3")
                                 .arg(m_batchDone + 1)
                                 .arg(m_batchRows.size())
                                 .arg(NativePath(m_model->Entry(row).path)));
  }
}

// Live counts for one column of a row while the worker reads it; the runner names the column.
void MainWindow::OnProgress(int row, int column, qlonglong count) {
  m_model->SetText(row, column, QString::number(count));
}

// Shows the refusal unless this batch has silenced it, and calls AcknowledgeMessage on both paths.
// Ticking the check box, which appears only for batches of more than one file, silences later
// refusals until Convert resets m_quietFailures.
void MainWindow::OnRefused(int, const QString& message) {
  if (!m_quietFailures) {
    MessageQuestion question;
    question.icon = QMessageBox::Critical;
    question.text = message;
    // A card that cannot be read fails every file: one click, not one per file.
    if (m_batchRows.size() > 1) question.checkBox = tr("Do not show again in this batch");
    m_quietFailures = AskMessage(this, question).checked;
  }
  m_runner->AcknowledgeMessage();
}

// Fills the row from the finished file's result. The settings the conversion returned are copied
// back into the row. The epoch and ephemeris counts are written, and the antenna height with three
// decimals, so 1.5 shows as 1.500.
void MainWindow::OnFileFinished(int row, const conversion::ConversionResult& result,
                                const core::ConversionSettings& settings) {
  if (row < 0 || row >= m_model->rowCount()) return;
  // What the conversion stored in the file's settings stays with the file.
  core::CopySettings(m_model->Settings(row), settings);
  m_model->SetText(row, COLUMN_EPOCH_DECODED, QString::number(result.epochsDecoded));
  // Output sets are committed whole or not at all: a file that did not finish
  // has no epoch in any RINEX file, whatever its writing pass had reached.
  const bool finished = result.status == conversion::ConversionStatus::kFinished;
  m_model->SetText(row, COLUMN_EPOCH_CONVERTED, QString::number(finished ? result.epochs : 0));
  m_model->SetText(row, COLUMN_GPS_EPH, QString::number(result.gpsEph));
  m_model->SetText(row, COLUMN_GLO_EPH, QString::number(result.gloEph));
  m_model->SetText(row, COLUMN_BDS_EPH, QString::number(result.bdsEph));
  m_model->SetText(row, COLUMN_ANT_HEIGHT, QString::asprintf("%.3f", result.antHeight));
  // "Finish" only where RINEX was written (or a RINEX input read): a refused
  // or skipped file has no output, and the list outlives the message box that
  // said why (the reason stays in the row's tooltip).
  m_model->SetText(row, COLUMN_STATUS, QString::fromLatin1(StatusText(result.status)));
  // The detail, which is the row's tooltip, lists the files written, or the RINEX-input note when
  // a finished file wrote none, followed by any message. The first folder written in the batch is
  // the one that the summary offers to open.
  QStringList detail;
  if (finished) {
    if (result.outputs.empty()) {
      detail.append(tr(RINEX_INPUT_NOTE));
    } else {
      detail.append(tr("Written:"));
      for (const std::string& output : result.outputs) {
        detail.append(NativePath(QFile::decodeName(output.c_str())));
      }
      if (m_firstOutputFolder.isEmpty()) {
        m_firstOutputFolder =
            QFileInfo(QFile::decodeName(result.outputs.front().c_str())).absolutePath();
      }
    }
  }
  if (!result.message.empty()) detail.append(QString::fromStdString(result.message));
  m_model->SetDetail(row, detail.join(QLatin1Char('\n')));
  QString html;
  // Among the outputs, a file ending in .qc.html is the quality report; if there are several, the
  // last one is kept.
  for (const std::string& output : result.outputs) {
    const QString path = QFile::decodeName(output.c_str());
    if (path.endsWith(QLatin1String(".qc.html"))) html = path;
  }
  // A quality result is kept only for finished files, so Quality Check stays disabled for every
  // other row.
  m_model->SetQuality(row, finished ? result.quality : nullptr, html);
  UpdateCommands();
  m_tally.Add(result.status);
  // The increment comes first, so the bar counts this file as done.
  m_exportBar->SetProgress(++m_batchDone);
}

void MainWindow::OnRunFinished(bool cancelled) {
  m_exportBar->StopProgress();
  // Rows the worker never reached say so, and count as cancelled.
  for (int row : m_batchRows) {
    // Rows past the model's end are skipped.
    if (row >= m_model->rowCount()) continue;
    const QString status = m_model->Entry(row).texts[COLUMN_STATUS];
    // Converting counts as well: a row that the worker began but never reported finished ends as
    // Cancelled.
    if (status == QLatin1String(STATUS_WAIT) || status == QString::fromUtf8(STATUS_CONVERTING)) {
      m_model->SetText(row, COLUMN_STATUS, QString::fromLatin1(STATUS_CANCELLED));
      m_model->SetDetail(row, tr(NOT_STARTED_NOTE));
      m_tally.Add(conversion::ConversionStatus::kCancelled);
    }
  }
  // A close asked for during the run is carried out now, instead of showing a summary.
  if (m_closeRequested) {
    close();
    return;
  }
  statusBar()->clearMessage();
  m_stopRequested = false;
  UpdateCommands();
  ShowBatchSummary(cancelled);
}

// The icon is Information only when every file finished, and a warning otherwise. The text joins
// the heading, the file count and the tally's text. The second button appears only when something
// was written; button 1 opens that folder, and Escape counts as OK.
void MainWindow::ShowBatchSummary(bool stopped) {
  MessageQuestion question;
  question.icon = m_tally.AllFinished() ? QMessageBox::Information : QMessageBox::Warning;
  // The closing text stays as the program always said it; the counts say
  // what it means.
  question.text = (stopped ? tr("Conversion stopped.") : tr("Convertion Complete!")) +
                  QStringLiteral("\n\n") +
                  (m_tally.Total() == 1 ? tr("1 file: ") : tr("%1 files: ").arg(m_tally.Total())) +
                  QString::fromStdString(m_tally.Text()) + QLatin1Char('.');
  if (!m_firstOutputFolder.isEmpty()) {
    question.buttons = {tr("OK"), tr("Open Output Folder")};
    question.escapeButton = 0;
  }
  if (AskMessage(this, question).button == 1) OpenFolder(m_firstOutputFolder);
}

// An empty folder selects beside-each-input mode; any other folder is stored absolute and cleaned.
// The profile keeps it for the next start, and UpdateCommands refreshes Beside Inputs, which
// depends on it.
void MainWindow::SetOutputFolder(const QString& folder) {
  m_outputFolder =
      folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  m_profile.StoreOutputFolder(m_outputFolder);
  ShowSelectedOutputFolder();
  UpdateCommands();
}

void MainWindow::ChooseOutputFolder() {
  if (IsConverting()) return;
  QFileDialog dialog(this, tr("Output Folder"));
  dialog.setObjectName(QStringLiteral("outputFolderDialog"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  // The dialog opens in the chosen folder, or else in the folder of the last listed file.
  QString start = m_outputFolder;
  if (start.isEmpty() && m_model->rowCount() > 0) {
    start = QFileInfo(m_model->Entry(m_model->rowCount() - 1).path).absolutePath();
  }
  if (!start.isEmpty()) dialog.setDirectory(start);
  // A cancelled dialog leaves the folder as it was, and CheckOutputFolders then sees it as
  // unchanged.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  SetOutputFolder(dialog.selectedFiles().front());
}

// A folder that does not exist yet gets an explanation. Otherwise the folder is handed to the
// desktop as a local URL, with a warning if nothing opens it.
void MainWindow::OpenFolder(const QString& folder) {
  if (!QFileInfo(folder).isDir()) {
    ShowMessage(this, QMessageBox::Information,
                tr("The folder %1 does not exist yet: the first conversion makes it.")
                    .arg(NativePath(folder)));
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
    ShowMessage(this, QMessageBox::Warning,
                tr("No program could be started to show the folder %1.").arg(NativePath(folder)));
  }
}

// Picks the row the same way ShowSelectedOutputFolder does. With no selection and four rows, it
// opens row 3's folder.
void MainWindow::OpenSelectedOutputFolder() {
  const QList<int> rows = SelectedRows();
  const QModelIndex current = m_view->currentIndex();
  int row = rows.isEmpty() ? -1 : rows.front();
  if (current.isValid() && rows.contains(current.row())) row = current.row();
  if (row < 0) row = m_model->rowCount() - 1;
  if (row < 0) return;
  OpenFolder(OutputFolderOfRow(row));
}

// Counts the rows that have their own options. When there are none, it answers Replace without
// asking. Otherwise button 0 means Replace, button 1 Keep Theirs, and any other answer Cancel.
MainWindow::OwnOptionsChoice MainWindow::AskAboutOwnOptions() {
  int own = 0;
  for (const FileEntry& entry : m_model->Entries()) own += entry.ownOptions ? 1 : 0;
  if (own == 0) return OwnOptionsChoice::kReplace;
  MessageQuestion question;
  question.icon = QMessageBox::Question;
  question.text = (own == 1 ? tr("Replace the options of 1 file that has its own?")
                            : tr("Replace the options of %1 files that have their own?").arg(own)) +
                  QStringLiteral("\n\n") +
                  tr("Replace: every listed file takes these options.\nKeep Theirs: the other "
                     "files take them; those keep their own.");
  question.buttons = {tr("Replace"), tr("Keep Theirs"), tr("Cancel")};
  switch (AskMessage(this, question).button) {
    case 0:
      return OwnOptionsChoice::kReplace;
    case 1:
      return OwnOptionsChoice::kKeep;
    default:
      return OwnOptionsChoice::kCancel;
  }
}

// Copies the global options into each row and clears the row's own-options mark. With kKeep, rows
// marked as having their own options are left alone.
void MainWindow::CopySettingsToFiles(OwnOptionsChoice choice) {
  for (int row = 0; row < m_model->rowCount(); ++row) {
    if (choice == OwnOptionsChoice::kKeep && m_model->Entry(row).ownOptions) continue;
    core::CopySettings(m_model->Settings(row), m_settings);
    m_model->SetOwnOptions(row, false);
  }
}

// Edits a copy, so a rejected dialog changes nothing. The confirmation lambda writes the user's
// answer into choice by reference and returns false for Cancel. CopySettingsToFiles then uses that
// answer after exec returns.
void MainWindow::EditOptions() {
  if (IsConverting()) return;
  core::ConversionSettings edited;
  core::CopySettings(edited, m_settings);
  OptionsDialog dialog(edited, this);
  dialog.setWindowTitle(tr("Options \u2013 all files"));
  // kReplace stands if the confirmation never runs.
  OwnOptionsChoice choice = OwnOptionsChoice::kReplace;
  dialog.SetConfirmation([&] {
    choice = AskAboutOwnOptions();
    return choice != OwnOptionsChoice::kCancel;
  });
  if (dialog.exec() != QDialog::Accepted) return;
  core::CopySettings(m_settings, edited);
  m_profile.StoreOptions(m_settings);
  CopySettingsToFiles(choice);
}

void MainWindow::InputAntennaHeight() {
  if (IsConverting()) return;
  AntennaHeightDialog dialog(AntennaFilePath(), this);
  dialog.setWindowTitle(tr("Input Ant Height \u2013 all files"));
  OwnOptionsChoice choice = OwnOptionsChoice::kReplace;
  dialog.SetConfirmation([&] {
    choice = AskAboutOwnOptions();
    return choice != OwnOptionsChoice::kCancel;
  });
  if (dialog.exec() != QDialog::Accepted) return;
  // A confirmed height switches headerTextsOn on and stores the reduced height as deltaH in the
  // global settings, before the settings are stored and copied to the files.
  m_settings.headerTextsOn = 1;
  m_settings.deltaH = static_cast<float>(dialog.ReducedHeight());
  // The antenna the height was reduced with is the one on the mast.
  if (!dialog.AntennaType().empty()) m_settings.antennaType = dialog.AntennaType();
  m_profile.StoreOptions(m_settings);
  CopySettingsToFiles(choice);
}

// Not guarded by IsConverting and not disabled during a run, unlike the other dialogs.
void MainWindow::ManageAntennas() {
  AntennaManageDialog dialog(AntennaFilePath(), this);
  dialog.exec();
}

void MainWindow::About() {
  AboutBox box(this);
  box.exec();
}

void MainWindow::ShowRowMenu(const QPoint& global_position) { m_rowMenu->popup(global_position); }

// The export bar is refreshed afterwards, because the row it showed may have been removed.
void MainWindow::DeleteSelectedRows() {
  if (IsConverting()) return;
  m_model->RemoveRows(SelectedRows());
  ShowSelectedOutputFolder();
}

void MainWindow::ClearList() {
  if (IsConverting()) return;
  m_model->Clear();
  ShowSelectedOutputFolder();
}

// The dialog gets the topmost selected row's settings. On OK they are copied to the other selected
// rows, and each selected row is marked as having its own options, which a later global edit may
// keep. For example, with rows 1, 4 and 6 selected, row 1 is edited and copied to rows 4 and 6.
void MainWindow::EditSelectedOptions() {
  if (IsConverting()) return;
  const QList<int> rows = SelectedRows();
  if (rows.isEmpty()) return;
  const int first = rows.front();
  QStringList paths;
  for (int row : rows) paths.append(m_model->Entry(row).path);
  OptionsDialog dialog(m_model->Settings(first), this);
  // The title names the files the options are for.
  dialog.setWindowTitle(tr("Options \u2013 %1").arg(FileNamesText(paths)));
  if (dialog.exec() != QDialog::Accepted) return;
  for (int row : rows) {
    if (row != first) core::CopySettings(m_model->Settings(row), m_model->Settings(first));
    m_model->SetOwnOptions(row, true);
  }
}

// m_closeRequested is set first, so OnRunFinished closes the window once a run ends. When idle, it
// saves the geometry and column layout for RestoreFromProfile and accepts. During a run it asks
// the runner to stop and refuses this close.
void MainWindow::closeEvent(QCloseEvent* event) {
  m_closeRequested = true;
  if (!IsConverting()) {
    m_profile.StoreWindow(saveGeometry(), m_view->horizontalHeader()->saveState());
    event->accept();
    return;
  }
  // The worker stops at its next check point, cleans up, and then closes us.
  m_runner->RequestCancel();
  statusBar()->showMessage(tr("Stopping the conversion..."));
  event->ignore();
}

// Accepts the drag only when idle and at least one URL is a local file, so a drag made only of web
// links is refused.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (IsConverting() || !event->mimeData()->hasUrls()) return;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      return;
    }
  }
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (IsConverting()) return;
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    // URLs that are not local files are dropped without a message; AddFiles reports local paths
    // that are not files.
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  }
  event->acceptProposedAction();
  AddFiles(paths);
}

}  // namespace morvex::ui
