// Numbers typed by the user or read from the antenna file, independent of the
// process's locale.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <string_view>

namespace morvex::ui {

// A number as a surveyor types it into a field, and the one rule of every
// field that takes a number: blanks around it, an optional sign, digits with
// at most one decimal separator, "." or "," (both are typed, whatever the
// keyboard's locale), and an optional exponent. Nothing else: no thousands
// separators, no units, no "inf" or "nan", nothing empty. std::nullopt when
// the text is no such number or none a double holds.
std::optional<double> TypedNumber(QStringView text);
std::optional<double> TypedNumber(std::string_view text);

// The text of a number that TypedNumber accepted, the way files keep it: no
// blanks around it and "." as the decimal separator.
QString StoredNumberText(const QString& typed);

// "%f": six decimals, the way the dialogs show coordinates and offsets.
QString FixedSix(double value);

}  // namespace morvex::ui
