#include "ui/text_number.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace morvex::ui {

double LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                             text[i] == '\r' || text[i] == '\v' || text[i] == '\f')) {
    ++i;
  }
  if (i + 1 < text.size() && text[i] == '+' && text[i + 1] != '-') ++i;
  double value = 0.0;
  const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
  if (result.ec != std::errc() || !std::isfinite(value)) return 0.0;
  return value;
}

double LeadingNumber(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return LeadingNumber(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString FixedSix(double value) { return QString::asprintf("%f", value); }

}  // namespace morvex::ui
