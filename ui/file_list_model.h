// The file list: one row per imported input file with the figures of its last
// conversion and its own copy of the conversion settings. Lives on the
// user-interface thread; the conversion worker reaches it only through
// queued calls.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "conversion/qc.h"
#include "core/settings.h"

namespace morvex::ui {

enum FileColumn {
  COLUMN_FILE_NAME = 0,
  COLUMN_EPOCH_DECODED = 1,    // counts while decoding
  COLUMN_EPOCH_CONVERTED = 2,  // counts while the observation file is written
  COLUMN_GPS_EPH = 3,
  COLUMN_GLO_EPH = 4,
  COLUMN_BDS_EPH = 5,
  COLUMN_ANT_HEIGHT = 6,
  COLUMN_STATUS = 7,
  COLUMN_QC = 8,  // completeness, MP1 RMS, observations per slip; empty without a check
  COLUMN_COUNT = 9,
};

struct ColumnSpec {
  const char* header;
  int width;  // pixels at the standard font
};

constexpr std::array<ColumnSpec, COLUMN_COUNT> FILE_COLUMNS = {{
    {"File Name", 100},
    {"Epoch Decoded", 100},
    {"Epoch Converted", 100},
    {"GPS Eph", 100},
    {"GLO Eph", 100},
    {"BDS Eph", 100},
    {"Ant.Height", 100},
    {"Status", 107},
    {"QC", 100},
}};

inline constexpr char STATUS_WAIT[] = "Wait...";
inline constexpr char STATUS_CONVERTING[] = "Converting\u2026";
inline constexpr char STATUS_FINISH[] = "Finish";

struct FileEntry {
  QString path;                             // full path, shown in column 0
  std::array<QString, COLUMN_COUNT> texts;  // columns 1..7 as shown; [0] unused
  QString detail;                           // why a file failed, shown as a tooltip
  core::ConversionSettings settings;        // this file's own copy
  // Set by the row's own Options dialog: the settings for all files then ask
  // before they replace this copy.
  bool ownOptions = false;
  // The quality check of its last conversion and its HTML report; null and
  // empty when none ran.
  std::shared_ptr<const conversion::QcReport> quality;
  QString qualityHtml;
};

class FileListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit FileListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // Appends a row for `path` with a copy of `settings`; false (and nothing
  // changes) when the exact path is already listed.
  bool AddFile(const QString& path, const core::ConversionSettings& settings);
  bool Contains(const QString& path) const;
  // Removes the given rows; the other rows keep every figure and setting.
  void RemoveRows(QList<int> rows);

  void SetText(int row, int column, const QString& text);
  void SetDetail(int row, const QString& detail);
  // The row's quality check (null: none) and its HTML report; fills the QC column.
  void SetQuality(int row, std::shared_ptr<const conversion::QcReport> report, const QString& html);

  const FileEntry& Entry(int row) const { return m_entries.at(static_cast<std::size_t>(row)); }
  core::ConversionSettings& Settings(int row) {
    return m_entries.at(static_cast<std::size_t>(row)).settings;
  }
  void SetOwnOptions(int row, bool own) {
    m_entries.at(static_cast<std::size_t>(row)).ownOptions = own;
  }
  // Removes every row.
  void Clear();
  const std::vector<FileEntry>& Entries() const { return m_entries; }

 private:
  std::vector<FileEntry> m_entries;
};

}  // namespace morvex::ui
