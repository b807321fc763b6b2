// Numbers typed by the user or read from the antenna file, independent of the
// process's locale.
#pragma once

#include <QString>
#include <string_view>

namespace morvex::ui {

// The leading decimal number of `text` after blanks, as a C text-to-double
// conversion reads it; 0 when the text starts with no number or the number is
// not finite.
double LeadingNumber(std::string_view text);
double LeadingNumber(const QString& text);

// "%f": six decimals, the way the dialogs show coordinates and offsets.
QString FixedSix(double value);

}  // namespace morvex::ui
