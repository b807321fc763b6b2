/*
 * Implements the file list as a flat Qt table model over a vector of FileEntry, one per row. The
 * view reads text, tooltips and alignment through data and headerData. Each setter changes one row
 * and emits dataChanged for only the cell and roles it touched. Adds, removals and Clear wrap
 * their change to the vector in Qt's insert, remove and reset notifications.
 */
#include "ui/file_list_model.h"

#include <QDir>
#include <algorithm>

#include "ui/qc_window.h"

namespace morvex::ui {

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {}

int FileListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent has no children, which keeps the model a flat table.
  return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= COLUMN_COUNT) return {};
  const FileEntry& entry = m_entries[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      if (index.column() == COLUMN_FILE_NAME) return QDir::toNativeSeparators(entry.path);
      // Column 0 comes from the path; every other column comes from texts, where SetText and
      // SetQuality put it.
      return entry.texts[static_cast<std::size_t>(index.column())];
    case Qt::ToolTipRole:
      if (index.column() == COLUMN_FILE_NAME) return QDir::toNativeSeparators(entry.path);
      if (index.column() == COLUMN_STATUS && !entry.detail.isEmpty()) return entry.detail;
      if (index.column() == COLUMN_QC) return QcColumnToolTip(entry.quality.get());
      return {};
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    default:
      return {};
  }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT) return {};
  if (role == Qt::DisplayRole) return QString::fromLatin1(FILE_COLUMNS[section].header);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
  return {};
}

bool FileListModel::Contains(const QString& path) const {
  return std::any_of(m_entries.begin(), m_entries.end(),
                     [&path](const FileEntry& e) { return e.path == path; });
}

bool FileListModel::AddFile(const QString& path, const core::ConversionSettings& settings) {
  // Paths match only as exact strings: no case folding or separator normalisation happens here.
  if (path.isEmpty() || Contains(path)) return false;
  const int row = rowCount();
  // beginInsertRows must come before the push_back so that views see the new row inside the
  // bracket.
  beginInsertRows({}, row, row);
  FileEntry entry;
  entry.path = path;
  core::CopySettings(entry.settings, settings);
  m_entries.push_back(std::move(entry));
  endInsertRows();
  return true;
}

void FileListModel::RemoveRows(QList<int> rows) {
  // Sorted and made unique first: rows {3, 1, 3} become {1, 3}, and row 3 is removed before row 1.
  // Rows out of range are skipped.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  // From the bottom up, so that the rows still to remove keep their numbers.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const int row = *it;
    if (row < 0 || row >= rowCount()) continue;
    beginRemoveRows({}, row, row);
    m_entries.erase(m_entries.begin() + row);
    endRemoveRows();
  }
}

void FileListModel::Clear() {
  // An empty list sends no reset.
  if (m_entries.empty()) return;
  beginResetModel();
  m_entries.clear();
  endResetModel();
}

void FileListModel::SetText(int row, int column, const QString& text) {
  // Column 0 is refused because the file name comes from path, not from texts; an unchanged text
  // emits nothing.
  if (row < 0 || row >= rowCount() || column <= COLUMN_FILE_NAME || column >= COLUMN_COUNT) return;
  QString& cell = m_entries[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(column)];
  if (cell == text) return;
  cell = text;
  const QModelIndex changed = index(row, column);
  emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void FileListModel::SetQuality(int row, std::shared_ptr<const conversion::QcReport> report,
                               const QString& html) {
  if (row < 0 || row >= rowCount()) return;
  FileEntry& entry = m_entries[static_cast<std::size_t>(row)];
  entry.quality = std::move(report);
  // Without a report the HTML is dropped, so quality and qualityHtml are null and empty together.
  entry.qualityHtml = entry.quality != nullptr ? html : QString();
  entry.texts[COLUMN_QC] = QcColumnText(entry.quality.get());
  const QModelIndex changed = index(row, COLUMN_QC);
  emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::ToolTipRole});
}

void FileListModel::SetDetail(int row, const QString& detail) {
  if (row < 0 || row >= rowCount()) return;
  m_entries[static_cast<std::size_t>(row)].detail = detail;
  const QModelIndex changed = index(row, COLUMN_STATUS);
  // Only the tooltip role changes: the status text itself is set through SetText.
  emit dataChanged(changed, changed, {Qt::ToolTipRole});
}

}  // namespace morvex::ui
