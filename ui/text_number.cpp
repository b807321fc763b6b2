/*
 * Parses numbers typed by the user independently of the locale. The std::string_view TypedNumber
 * trims blanks, checks the shape by hand, rewrites a decimal comma to a point and passes the text
 * to std::from_chars. The QStringView overload converts to UTF-8 and delegates. StoredNumberText
 * and FixedSix produce the text that is kept and shown.
 */
#include "ui/text_number.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace morvex::ui {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i;
}

}  // namespace

std::optional<double> TypedNumber(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // The shape is checked here; from_chars alone would accept "1e" as 1 and
  // read "0x1p3", "inf" and "nan".
  std::string number(text);
  std::size_t i = 0;
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
  const std::size_t intStart = i;
  i = SkipDigits(number, i);
  // Integer and fraction digits count together, so ".5" and "5." pass while "." or "-" alone
  // reaches zero and is rejected.
  std::size_t digits = i - intStart;
  if (i < number.size() && (number[i] == '.' || number[i] == ',')) {
    // from_chars only reads '.', so "1,5" becomes "1.5" before parsing.
    number[i] = '.';
    const std::size_t fracStart = ++i;
    i = SkipDigits(number, i);
    digits += i - fracStart;
  }
  if (digits == 0) return std::nullopt;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
    const std::size_t expStart = i;
    i = SkipDigits(number, i);
    // An exponent needs digits: "1e" and "1e+" are rejected here.
    if (i == expStart) return std::nullopt;
  }
  // Anything left over, as in "1.2.3" or "12 m", rejects the whole text.
  if (i != number.size()) return std::nullopt;
  const std::size_t start = number[0] == '+' ? 1 : 0;  // from_chars takes no plus sign
  double value = 0.0;
  const auto result = std::from_chars(number.data() + start, number.data() + number.size(), value);
  // A value too large for a double, such as "1e999", fails here.
  if (result.ec != std::errc() || result.ptr != number.data() + number.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> TypedNumber(QStringView text) {
  const QByteArray bytes = text.toUtf8();
  return TypedNumber(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString StoredNumberText(const QString& typed) {
  QString text = typed.trimmed();
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  return text;
}

QString FixedSix(double value) { return QString::asprintf("%f", value); }

}  // namespace morvex::ui
