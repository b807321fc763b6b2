#include "core/site_occupations.h"

#include "core/station.h"

namespace morvex::core {

void ScanSiteOccupations(CStation& /*station*/) {}

}  // namespace morvex::core
