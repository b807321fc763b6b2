// The antenna dialogs: "Antenna Manage" keeps the antenna list of QvAnt.ini,
// "Add & Modify Ant Info" edits one entry for it, and "Input Ant Height"
// reduces a measured antenna height with an antenna's dimensions.
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ui/antenna_file.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace morvex::ui {

// The entry "Add & Modify Ant Info" opens with; it keeps what was last confirmed.
AntennaEntry& LastAntennaInfo();

// A side view of an antenna with its radius and phase-centre height.
class AntennaPicture : public QWidget {
  Q_OBJECT
 public:
  explicit AntennaPicture(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class AntennaInfoDialog : public QDialog {
  Q_OBJECT
 public:
  // Shows LastAntennaInfo(); OK stores the three texts into it once the type
  // is not empty and both dimensions are numbers.
  explicit AntennaInfoDialog(QWidget* parent = nullptr);
  void accept() override;

 private:
  QLineEdit* m_type;
  QLineEdit* m_radius;
  QLineEdit* m_height;
};

class AntennaManageDialog : public QDialog {
  Q_OBJECT
 public:
  // Reads `file`, writing the default list first when there is none.
  explicit AntennaManageDialog(std::filesystem::path file = AntennaFilePath(),
                               QWidget* parent = nullptr);

  // Saves the whole list; stays open when the file cannot be written.
  void accept() override;

  const std::vector<AntennaEntry>& Entries() const { return m_entries; }
  int CurrentIndex() const { return m_current; }
  void Add();
  void Modify();
  void Delete();
  void Select(int index);

 private:
  void Refill();
  void ShowEntry(int index);

  std::filesystem::path m_file;
  std::vector<AntennaEntry> m_entries;
  int m_current = 0;
  QComboBox* m_list;
  QLabel* m_radius;
  QLabel* m_height;
};

class AntennaHeightDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AntennaHeightDialog(std::filesystem::path file = AntennaFilePath(),
                               QWidget* parent = nullptr);

  // Checks the height, reduces it and closes; a height that is no number, or
  // an antenna whose dimensions are none, is refused with a prompt and the
  // dialog stays open.
  void accept() override;
  double ReducedHeight() const { return m_reducedHeight; }
  // The type of the antenna chosen (the list entry's text, for "ANT # / TYPE");
  // empty when the list had none.
  const std::string& AntennaType() const { return m_antennaType; }
  // Asked once the height is reduced, before the dialog closes with OK; false
  // keeps it open.
  void SetConfirmation(std::function<bool()> confirm) { m_confirm = std::move(confirm); }

 private:
  std::vector<AntennaEntry> m_entries;
  QLineEdit* m_height;
  QComboBox* m_method;
  QComboBox* m_type;
  double m_reducedHeight = 0.0;
  std::string m_antennaType;
  std::function<bool()> m_confirm;
};

}  // namespace morvex::ui
