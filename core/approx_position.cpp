/*
 * Defines the approximate-position entry point declared in the matching header.
 */
#include "core/approx_position.h"

#include "core/station.h"

namespace morvex::core {

int ComputeApproxPosition(CStaPos& /*station*/) { return 1; }

}  // namespace morvex::core
