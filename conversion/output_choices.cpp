/*
 * Checks the user's output choices in the order of OutputChoice and stops at the first wrong one.
 * Choices checked before it leave their upper-cased or parsed values in `checked`.
 */
#include "conversion/output_choices.h"

#include "core/epoch_selection.h"
#include "gnss/time.h"
#include "rinex/obs_types.h"
#include "rinex/output_names.h"

namespace morvex::conversion {

// `checked` is cleared first, so no value from an earlier call survives.
std::optional<OutputChoice> CheckOutputChoices(const OutputChoices& choices,
                                               CheckedOutputChoices* checked) {
  *checked = CheckedOutputChoices{};
  // Long names are refused only when a version is given; without versionText this check is
  // skipped.
  if (choices.longFileNames && choices.versionText &&
      !rinex::IsRinex3(rinex::RinexVersionNumber(*choices.versionText))) {
    return OutputChoice::kLongNames;
  }
  if (choices.countryCode) {
    if (!rinex::ValidCountryCode(*choices.countryCode)) return OutputChoice::kCountryCode;
    std::string code = *choices.countryCode;
    // Upper-cases ASCII letters by hand and leaves other characters as they are: "deu" becomes
    // "DEU".
    for (char& c : code) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    checked->countryCode = code;
  }
  if (choices.decimationInterval) {
    // 0 keeps every epoch in the settings, but typed it is no interval.
    const double seconds = *choices.decimationInterval;
    // Written as !(seconds > 0.0) so that NaN, the value of empty text, is refused as well.
    if (!(seconds > 0.0) || !core::ValidDecimationInterval(seconds)) {
      return OutputChoice::kDecimationInterval;
    }
    checked->decimationInterval = seconds;
  }
  if (choices.windowStart) {
    checked->windowStart = gnss::ParseIsoDateTime(*choices.windowStart);
    if (!checked->windowStart) return OutputChoice::kWindowStart;
  }
  if (choices.windowEnd) {
    checked->windowEnd = gnss::ParseIsoDateTime(*choices.windowEnd);
    if (!checked->windowEnd) return OutputChoice::kWindowEnd;
  }
  // Runs only when both times parsed; equal times also fail, since the end must come strictly
  // after the start.
  if (checked->windowStart && checked->windowEnd &&
      gnss::TimeDiff(*checked->windowEnd, *checked->windowStart) <= 0.0) {
    return OutputChoice::kWindowOrder;
  }
  return std::nullopt;
}

}  // namespace morvex::conversion
