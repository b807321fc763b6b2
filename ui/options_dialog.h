// "Options": edits one conversion settings record, either the one new files
// start from or one file's own copy. The dialog shows the record it edits,
// check boxes included, and writes it on OK only.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "core/settings.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QVBoxLayout;

namespace morvex::ui {

class OptionsDialog : public QDialog {
  Q_OBJECT

 public:
  // `record` must outlive the dialog.
  explicit OptionsDialog(core::ConversionSettings& record, QWidget* parent = nullptr);

  // Checks the version and every number (TypedNumber), then writes the
  // controls into the record, switches the header texts on and closes; a
  // refused value keeps the dialog open and the record as it was.
  void accept() override;
  // Asked once every value is checked, before anything is written; false
  // keeps the dialog open (the user wants to look again).
  void SetConfirmation(std::function<bool()> confirm) { m_confirm = std::move(confirm); }

 private:
  using Settings = core::ConversionSettings;
  struct TextControl {
    QLineEdit* edit;
    std::string Settings::*field;
  };
  struct NumberControl {
    QLineEdit* edit;
    std::variant<double Settings::*, float Settings::*> field;
    double limit;  // largest magnitude that is a measurement
  };
  struct BitControl {
    QCheckBox* box;
    int Settings::*set;
    int bit;
  };
  struct BitChoice {
    const char* text;
    int bit;
    bool enabled;
  };

  QLineEdit* AddText(std::string Settings::*field, const char* name, bool enabled = true);
  QLineEdit* AddNumber(std::variant<double Settings::*, float Settings::*> field, const char* name,
                       double limit);
  void AddRow(QGridLayout* grid, int row, const QString& label,
              const std::vector<QWidget*>& controls, const std::vector<int>& spans = {});
  QWidget* AddBitGroup(const QString& title, int Settings::*set,
                       const std::vector<BitChoice>& choices, int columns);

  void BuildHeaderTexts(QGridLayout* grid);
  void BuildOutputChoices(QVBoxLayout* column);
  QWidget* BuildOutputFiles();
  QWidget* BuildEpochChoices();
  // Checks the file and epoch choices and writes them into `record`; false,
  // with the reason shown and the record untouched, when one is no choice.
  bool TakeFileAndEpochChoices(Settings& record);

  Settings& m_record;
  QComboBox* m_version = nullptr;
  QComboBox* m_debug = nullptr;
  QCheckBox* m_longNames = nullptr;
  QLineEdit* m_country = nullptr;
  QCheckBox* m_compact = nullptr;
  QCheckBox* m_gzip = nullptr;
  QCheckBox* m_qualityCheck = nullptr;
  QLineEdit* m_interval = nullptr;
  QLineEdit* m_start = nullptr;
  QLineEdit* m_end = nullptr;
  std::vector<TextControl> m_texts;
  std::vector<NumberControl> m_numbers;
  std::vector<BitControl> m_bits;
  std::function<bool()> m_confirm;
};

}  // namespace morvex::ui
