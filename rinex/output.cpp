#include "rinex/output.h"

#include "core/station.h"

namespace morvex::rinex {

void WriteRinexFiles(core::CStation& /*station*/) {}

}  // namespace morvex::rinex
