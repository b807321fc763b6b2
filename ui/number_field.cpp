#include "ui/number_field.h"

#include <QLineEdit>
#include <cmath>

#include "ui/messages.h"
#include "ui/text_number.h"

namespace morvex::ui {

std::optional<double> ReadNumberField(QWidget* dialog, QLineEdit* edit, double limit) {
  const std::optional<double> value = TypedNumber(edit->text());
  QString why;
  if (!value) {
    why = QObject::tr(NOT_A_NUMBER_PROMPT);
  } else if (std::fabs(*value) > limit) {
    // Beyond the limit a value is no measurement, and its RINEX field would
    // overflow.
    why = QObject::tr("Please enter a number from -%1 to %1.").arg(limit, 0, 'f', 0);
  } else {
    return value;
  }
  ShowMessage(dialog, QMessageBox::Warning, why);
  edit->setFocus();
  edit->selectAll();
  return std::nullopt;
}

}  // namespace morvex::ui
