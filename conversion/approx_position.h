// Approximate receiver position from the first decoded epochs.
#pragma once

#include "gnss/navset.h"

namespace morvex::core {
class CStaPos;
struct FileRun;
}  // namespace morvex::core

namespace morvex::conversion {

using core::CStaPos;
using core::FileRun;

// At most this many epochs are positioned per file, however long it is.
constexpr int APPROX_POSITION_MAX_EPOCHS = 500;

// Positions up to the first 500 epochs of the temporary epoch file and keeps
// the most precise solution in m_approxPos. Returns 1 when the navigation set
// could be built and the file rewound. Polls the cancel request once per epoch.
int ComputeApproxPosition(CStaPos& station, FileRun& run);

// The navigation set of the context's ephemerides: GPS list then BeiDou list
// (BeiDou PRNs renumbered to satellite numbers), GLONASS list, GPS ionosphere
// parameters and the carrier wavelengths. 1, or 0 when memory ran out (the set
// then holds no ephemerides).
int BuildNavSet(const CStaPos& station, gnss::NavSet* nav);

// Carrier wavelength (m) of a satellite number 1..MaxSatellites on frequency slot 0..2;
// GLONASS from the frequency channel of its first ephemeris in the set. 0 when
// unknown.
double CarrierWavelengthFromList(const gnss::NavSet& nav, int slot, int sat);

}  // namespace morvex::conversion
