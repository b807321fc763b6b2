#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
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

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace morvex::ui {

namespace {

constexpr int WINDOW_WIDTH = 750;
constexpr int WINDOW_HEIGHT = 500;
constexpr char APPLICATION_TITLE[] = "Morvex";
constexpr char READY_TEXT[] = "Ready";
constexpr char STATUS_FAILED[] = "Failed";
constexpr char STATUS_CANCELLED[] = "Cancelled";
constexpr char STATUS_REFUSED[] = "Refused";
constexpr char STATUS_SKIPPED[] = "Skipped";

QString NativePath(const QString& path) { return QDir::toNativeSeparators(path); }

// The path as the file system takes it: local 8-bit bytes, not UTF-16.
std::filesystem::path FileSystemPath(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

class AboutBox : public QDialog {
 public:
  explicit AboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QObject::tr("About Morvex"));
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    auto* product = new QLabel(QObject::tr("<b>Morvex</b>, raw GNSS data to RINEX"), this);
    auto* version =
        new QLabel(QObject::tr("Version %1").arg(QString::fromLatin1(GUI_VERSION)), this);
    version->setObjectName(QStringLiteral("version"));
    auto* maker = new QLabel(QObject::tr("Converts NovAtel OEM4/V/6, Trimble BD950/970 and\n"
                                         "Hemisphere raw data into RINEX 2.00 to 3.02."),
                             this);
    auto* text = new QVBoxLayout;
    text->addWidget(product);
    text->addWidget(version);
    text->addWidget(maker);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(8);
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
  explicit LockIndicators(QStatusBar* bar) : QObject(bar) {
    const char* names[] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
      m_labels[i] = new QLabel(QString::fromLatin1(names[i]), bar);
      m_labels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      bar->addPermanentWidget(m_labels[i]);
    }
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { Refresh(); });
    timer->start(250);
    Refresh();
  }

 private:
  void Refresh() {
    const int keys[] = {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL};
    for (int i = 0; i < 3; ++i) m_labels[i]->setEnabled((::GetKeyState(keys[i]) & 1) != 0);
  }
  QLabel* m_labels[3] = {};
};
#endif

}  // namespace

void PrepareApplication() {
  QApplication::setApplicationName(QString::fromLatin1(APPLICATION_TITLE));
  QApplication::setApplicationDisplayName(QString());
  QApplication::setWindowIcon(AppIcon());
  // The conversion reads and writes numbers with the C library, which follows
  // LC_NUMERIC; Qt sets it from the user's locale, where a decimal comma
  // would misread container headers and put commas into RINEX files.
  std::setlocale(LC_NUMERIC, "C");
}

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

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  core::SetDefaultSettings(m_settings);
  setWindowTitle(QString::fromLatin1(APPLICATION_TITLE));
  setAcceptDrops(true);

  m_model = new FileListModel(this);
  m_runner = new ConversionRunner(this);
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
  UpdateCommands();
  resize(WINDOW_WIDTH, WINDOW_HEIGHT);
}

MainWindow::~MainWindow() {
  // The runner's destructor cancels and waits; nothing it posts may arrive here.
  disconnect(m_runner, nullptr, this, nullptr);
}

QAction* MainWindow::MakeAction(const QString& text, const QString& status_tip,
                                const QString& tool_tip, const char* name) {
  auto* action = new QAction(text, this);
  action->setObjectName(QString::fromLatin1(name));
  if (!status_tip.isEmpty()) action->setStatusTip(status_tip);
  if (!tool_tip.isEmpty()) action->setToolTip(tool_tip);
  addAction(action);  // its shortcut works with the bars hidden
  return action;
}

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
  m_antConfigAction =
      MakeAction(tr("Ant. Config"), tr("Ant. Config"), tr("Ant. Config"), "antConfigAction");
  m_antConfigAction->setIcon(AntennaIcon());
  m_optionsAction = MakeAction(tr("Options"), tr("Options"), tr("Options"), "optionsAction");
  m_optionsAction->setShortcut(QKeySequence(Qt::Key_F4));
  m_optionsAction->setIcon(OptionsIcon());
  m_antHeightAction =
      MakeAction(tr("Ant Height Settings"), QString(), QString(), "antHeightAction");
  m_antHeightAction->setShortcut(QKeySequence(Qt::Key_F3));
  m_aboutAction = MakeAction(tr("&About Morvex..."), tr("About"), tr("About"), "aboutAction");
  m_aboutAction->setIcon(AboutIcon());
  m_exitAction = MakeAction(tr("E&xit"), QStringLiteral("退出应用程序；提示保存文档"),
                            QStringLiteral("退出"), "exitAction");
  m_toolBarAction = MakeAction(tr("&Tool Bar"), QStringLiteral("显示或隐藏工具栏"),
                               QStringLiteral("显隐工具栏"), "toolBarAction");
  m_statusBarAction = MakeAction(tr("&Status Bar"), QStringLiteral("显示或隐藏状态栏"),
                                 QStringLiteral("显隐状态栏"), "statusBarAction");
  m_deleteAction = MakeAction(tr("Delete"), QString(), QString(), "deleteAction");
  m_rowOptionsAction = MakeAction(tr("Optrion Setting"), QString(), QString(), "rowOptionsAction");

  connect(m_openAction, &QAction::triggered, this, &MainWindow::Import);
  connect(m_importAction, &QAction::triggered, this, &MainWindow::Import);
  connect(m_convertAction, &QAction::triggered, this, &MainWindow::Convert);
  connect(m_antConfigAction, &QAction::triggered, this, &MainWindow::ManageAntennas);
  connect(m_optionsAction, &QAction::triggered, this, &MainWindow::EditOptions);
  connect(m_antHeightAction, &QAction::triggered, this, &MainWindow::InputAntennaHeight);
  connect(m_aboutAction, &QAction::triggered, this, &MainWindow::About);
  connect(m_exitAction, &QAction::triggered, this, &QWidget::close);
  connect(m_deleteAction, &QAction::triggered, this, &MainWindow::DeleteSelectedRows);
  connect(m_rowOptionsAction, &QAction::triggered, this, &MainWindow::EditSelectedOptions);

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
  RebuildRecentFiles();

  QMenu* convert = menuBar()->addMenu(tr("&Convert"));
  convert->addAction(m_importAction);
  convert->addAction(m_convertAction);
  convert->addAction(m_antHeightAction);

  QMenu* view = menuBar()->addMenu(tr("&View"));
  m_toolBarAction->setCheckable(true);
  m_statusBarAction->setCheckable(true);
  view->addAction(m_toolBarAction);
  view->addAction(m_statusBarAction);

  QMenu* about = menuBar()->addMenu(tr("&About"));
  about->addAction(m_aboutAction);

  m_rowMenu = new QMenu(tr("Operation"), this);
  m_rowMenu->addAction(m_deleteAction);
  m_rowMenu->addAction(m_rowOptionsAction);
}

void MainWindow::BuildToolBars() {
  m_toolBar = addToolBar(tr("Tool Bar"));
  m_toolBar->setObjectName(QStringLiteral("toolBar"));
  m_toolBar->setIconSize(QSize(32, 32));
  m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  m_toolBar->addAction(m_importAction);
  m_toolBar->addSeparator();
  m_toolBar->addAction(m_convertAction);
  m_toolBar->addSeparator();
  m_toolBar->addAction(m_antConfigAction);
  m_toolBar->addAction(m_optionsAction);
  m_toolBar->addSeparator();
  m_toolBar->addAction(m_aboutAction);
  m_toolBarAction->setChecked(true);
  connect(m_toolBarAction, &QAction::toggled, m_toolBar, &QWidget::setVisible);
  connect(m_toolBar, &QToolBar::visibilityChanged, m_toolBarAction, &QAction::setChecked);

  addToolBarBreak();
  m_exportToolBar = addToolBar(tr("Export Path"));
  m_exportToolBar->setObjectName(QStringLiteral("exportPathBar"));
  m_exportBar = new ExportPathBar(m_exportToolBar);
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
  m_statusBarAction->setChecked(true);
  connect(m_statusBarAction, &QAction::toggled, bar, &QWidget::setVisible);
}

void MainWindow::BuildList() {
  m_view = new FileListView(this);
  m_view->setObjectName(QStringLiteral("fileList"));
  m_view->setModel(m_model);
  m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_view->setShowGrid(true);
  m_view->setWordWrap(false);
  m_view->setTextElideMode(Qt::ElideLeft);  // a long path still shows its file name
  m_view->verticalHeader()->hide();
  m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
  QHeaderView* header = m_view->horizontalHeader();
  header->setDefaultAlignment(Qt::AlignCenter);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  // The classic widths (807 pixels in all) do not fit the 750-pixel window:
  // the figures' columns are as wide as their titles need and the file name
  // takes the rest, so that every column, Status included, is in view.
  for (int column = 1; column < COLUMN_COUNT; ++column) {
    const QString title = QString::fromLatin1(FILE_COLUMNS[column].header);
    const QString widest = column == COLUMN_STATUS ? QStringLiteral("Cancelled") : title;
    const int need = std::max(header->fontMetrics().horizontalAdvance(title),
                              m_view->fontMetrics().horizontalAdvance(widest)) +
                     20;
    header->resizeSection(column, need);
  }
  header->setMinimumSectionSize(40);
  header->setSectionResizeMode(COLUMN_FILE_NAME, QHeaderView::Stretch);
  connect(m_view, &FileListView::RowMenuRequested, this, &MainWindow::ShowRowMenu);
  setCentralWidget(m_view);
}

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
  for (QAction* action : {m_openAction, m_importAction, m_optionsAction, m_antHeightAction,
                          m_deleteAction, m_rowOptionsAction}) {
    action->setEnabled(idle);
  }
  for (QAction* recent : m_recentActions) recent->setEnabled(idle);
  m_convertAction->setEnabled(idle && rows);
}

QList<int> MainWindow::SelectedRows() const {
  QList<int> rows;
  for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
    rows.append(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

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
    m_profile.AddRecentFile(full);
    m_exportBar->ShowExportFolderOf(full);
  }
  RebuildRecentFiles();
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
  dialog.setNameFilters({tr("Dornel Obs. File(*.ZRB)"), tr("OEM4/V(*.NOV)"), tr("CSI(*.RAW)"),
                         tr("BD950/970(*.BD9)")});
  if (dialog.exec() != QDialog::Accepted) return;
  AddFiles(dialog.selectedFiles());
}

void MainWindow::Convert() {
  if (IsConverting() || m_model->rowCount() == 0) return;
  std::vector<ConversionJob> jobs;
  for (int row = 0; row < m_model->rowCount(); ++row) {
    for (int column = COLUMN_EPOCH_DECODED; column < COLUMN_STATUS; ++column) {
      m_model->SetText(row, column, QString());
    }
    m_model->SetText(row, COLUMN_STATUS, QString::fromLatin1(STATUS_WAIT));
    m_model->SetDetail(row, QString());
    jobs.push_back({row, FileSystemPath(m_model->Entry(row).path), m_model->Entry(row).settings});
  }
  m_runner->Start(std::move(jobs));
  UpdateCommands();
}

void MainWindow::OnProgress(int row, int column, qlonglong count) {
  m_model->SetText(row, column, QString::number(count));
}

void MainWindow::OnRefused(int, const QString& message) {
  ShowMessage(this, QMessageBox::Critical, message);
  m_runner->AcknowledgeMessage();
}

void MainWindow::OnFileFinished(int row, const conversion::ConversionResult& result,
                                const core::ConversionSettings& settings) {
  if (row < 0 || row >= m_model->rowCount()) return;
  // What the conversion stored in the file's settings stays with the file.
  core::CopySettings(m_model->Settings(row), settings);
  m_model->SetText(row, COLUMN_EPOCH_DECODED, QString::number(result.epochsDecoded));
  m_model->SetText(row, COLUMN_EPOCH_CONVERTED, QString::number(result.epochs));
  m_model->SetText(row, COLUMN_GPS_EPH, QString::number(result.gpsEph));
  m_model->SetText(row, COLUMN_GLO_EPH, QString::number(result.gloEph));
  m_model->SetText(row, COLUMN_BDS_EPH, QString::number(result.bdsEph));
  m_model->SetText(row, COLUMN_ANT_HEIGHT, QString::asprintf("%.3f", result.antHeight));
  // "Finish" only where RINEX was written: a refused or skipped file has no
  // output, and the list outlives the message box that said why (the reason
  // stays in the row's tooltip).
  const char* status = STATUS_FINISH;
  switch (result.status) {
    case conversion::ConversionStatus::kFinished:
      break;
    case conversion::ConversionStatus::kRefused:
      status = STATUS_REFUSED;
      break;
    case conversion::ConversionStatus::kSkipped:
      status = STATUS_SKIPPED;
      break;
    case conversion::ConversionStatus::kFailed:
      status = STATUS_FAILED;
      break;
    case conversion::ConversionStatus::kCancelled:
      status = STATUS_CANCELLED;
      break;
  }
  m_model->SetText(row, COLUMN_STATUS, QString::fromLatin1(status));
  m_model->SetDetail(row, QString::fromStdString(result.message));
}

void MainWindow::OnRunFinished(bool cancelled) {
  if (m_closeRequested) {
    close();
    return;
  }
  if (!cancelled) ShowMessage(this, QMessageBox::Information, tr("Convertion Complete!"));
  UpdateCommands();
}

void MainWindow::CopySettingsToEveryFile() {
  for (int row = 0; row < m_model->rowCount(); ++row) {
    core::CopySettings(m_model->Settings(row), m_settings);
  }
}

void MainWindow::EditOptions() {
  if (IsConverting()) return;
  OptionsDialog dialog(m_settings, this);
  if (dialog.exec() == QDialog::Accepted) CopySettingsToEveryFile();
}

void MainWindow::InputAntennaHeight() {
  if (IsConverting()) return;
  AntennaHeightDialog dialog(AntennaFilePath(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  m_settings.headerTextsOn = 1;
  m_settings.deltaH = static_cast<float>(dialog.ReducedHeight());
  CopySettingsToEveryFile();
}

void MainWindow::ManageAntennas() {
  AntennaManageDialog dialog(AntennaFilePath(), this);
  dialog.exec();
}

void MainWindow::About() {
  AboutBox box(this);
  box.exec();
}

void MainWindow::ShowRowMenu(const QPoint& global_position) { m_rowMenu->popup(global_position); }

void MainWindow::DeleteSelectedRows() {
  if (IsConverting()) return;
  m_model->RemoveRows(SelectedRows());
}

void MainWindow::EditSelectedOptions() {
  if (IsConverting()) return;
  const QList<int> rows = SelectedRows();
  if (rows.isEmpty()) return;
  const int first = rows.front();
  OptionsDialog dialog(m_model->Settings(first), this);
  if (dialog.exec() != QDialog::Accepted) return;
  for (int row : rows) {
    if (row != first) core::CopySettings(m_model->Settings(row), m_model->Settings(first));
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  m_closeRequested = true;
  if (!IsConverting()) {
    event->accept();
    return;
  }
  // The worker stops at its next check point, cleans up, and then closes us.
  m_runner->RequestCancel();
  statusBar()->showMessage(tr("Stopping the conversion..."));
  event->ignore();
}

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
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  }
  event->acceptProposedAction();
  AddFiles(paths);
}

}  // namespace morvex::ui
