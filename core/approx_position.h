// Approximate receiver position from the first decoded epochs.
#pragma once

namespace morvex::core {

class CStaPos;

// Positions up to the first 500 epochs of the temporary epoch file and keeps
// the most precise solution in m_approxPos. Returns 1 when the navigation set
// could be built.
int ComputeApproxPosition(CStaPos& station);

}  // namespace morvex::core
