// Fields that take a number: every dialog reads them through here, so that
// one rule decides what a number is (TypedNumber) and one message says so.
// User-interface thread only.
#pragma once

#include <QString>
#include <optional>

class QLineEdit;
class QWidget;

namespace morvex::ui {

// The prompt of a field whose text is no number.
inline constexpr char NOT_A_NUMBER_PROMPT[] = "Please enter a number.";

// The number typed into `edit`, or std::nullopt after telling the user why
// not (no number, or beyond +-limit) with the field focused and its text
// selected, so that the dialog can stay open for the correction.
std::optional<double> ReadNumberField(QWidget* dialog, QLineEdit* edit, double limit);

}  // namespace morvex::ui
