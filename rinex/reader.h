// RINEX observation files with their navigation companions as input.
#pragma once

#include <filesystem>

namespace morvex::core {
class CStation;
}

namespace morvex::rinex {

// Reads the observation file and its companions into the context.
void ReadRinexInput(const std::filesystem::path& path, core::CStation& station);

}  // namespace morvex::rinex
