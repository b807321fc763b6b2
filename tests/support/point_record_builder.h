// Point records of stop-and-go surveys as receivers embed them in their raw
// data (sync 01 0B F4, length, payload, 16-bit sum): occupation start, end
// and antenna height.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvex::testing {

// A framed point record around `payload` (padded to the 37-byte minimum).
std::vector<std::uint8_t> PointFrame(std::vector<std::uint8_t> payload);
std::vector<std::uint8_t> PointStart(int week, double tow, const std::string& name,
                                     double lat_deg = 55.5, double lon_deg = 8.5,
                                     double height_m = 40.0);
std::vector<std::uint8_t> PointEnd(int week, double tow, std::int32_t value = 77);
std::vector<std::uint8_t> PointHeight(float height_m);

}  // namespace morvex::testing
