// What every epoch the RINEX readers keep must be, whatever bytes they read:
// as many epochs as counted, each with 1 to MAX_EPOCH_SATELLITES satellites
// and finite values only. Aborts (a fuzzer finding) otherwise.
#pragma once

#include <cmath>
#include <cstdlib>

#include "core/station.h"

namespace morvex::fuzz {

inline void CheckReadEpochs(const core::CStaPos& station) {
  if (station.m_epochsDecoded != static_cast<int>(station.m_obsList.size())) std::abort();
  for (const core::Obs_Data& epoch : station.m_obsList) {
    if (epoch.n < 1 || epoch.n > core::MAX_EPOCH_SATELLITES) std::abort();
    for (int i = 0; i < epoch.n; ++i) {
      for (int f = 0; f < 3; ++f) {
        if (!std::isfinite(epoch.sat[i].p[f]) || !std::isfinite(epoch.sat[i].l[f])) std::abort();
      }
    }
  }
}

}  // namespace morvex::fuzz
