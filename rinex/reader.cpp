#include "rinex/reader.h"

#include "core/station.h"

namespace morvex::rinex {

void ReadRinexInput(const std::filesystem::path& /*path*/, core::CStation& /*station*/) {}

}  // namespace morvex::rinex
