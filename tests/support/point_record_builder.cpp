/*
 * Builds point records framed as sync 01 0B F4, a one-byte payload length, the payload and a
 * little-endian 16-bit sum. PointStart, PointEnd and PointHeight fill a zeroed payload at fixed
 * offsets, type byte first, and pass it to PointFrame.
 */
#include "tests/support/point_record_builder.h"

#include <algorithm>
#include <cstring>

namespace morvex::testing {

namespace {
constexpr std::size_t MIN_PAYLOAD = 37;

// Grows the payload when the field would run past its end, so callers can write at any offset.
void PutLe(std::vector<std::uint8_t>& p, std::size_t at, const void* value, std::size_t n) {
  if (p.size() < at + n) p.resize(at + n);
  std::memcpy(p.data() + at, value, n);  // the test hosts are little-endian like the format
}
}  // namespace

// Padding keeps the length byte at 37 or more, and longer payloads are truncated to 8 bits. The
// sum covers sync, length and payload, so a zeroed 37-byte payload gives 1 + 11 + 244 + 37 = 293,
// sent as 25 01.
std::vector<std::uint8_t> PointFrame(std::vector<std::uint8_t> payload) {
  if (payload.size() < MIN_PAYLOAD) payload.resize(MIN_PAYLOAD);
  std::vector<std::uint8_t> f(4 + payload.size());
  f[0] = 0x01;
  f[1] = 0x0B;
  f[2] = 0xF4;
  f[3] = static_cast<std::uint8_t>(payload.size());
  std::copy(payload.begin(), payload.end(), f.begin() + 4);
  unsigned sum = 0;
  for (auto b : f) sum += b;
  f.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  f.push_back(static_cast<std::uint8_t>((sum >> 8) & 0xFF));
  return f;
}

// The 38-byte fixed part ends with the name length at byte 37, and the name bytes follow it.
std::vector<std::uint8_t> PointStart(int week, double tow, const std::string& name, double lat_deg,
                                     double lon_deg, double height_m) {
  std::vector<std::uint8_t> p(38, 0);
  p[0] = 6;
  const std::int32_t w = week;
  PutLe(p, 1, &w, 4);
  PutLe(p, 5, &tow, 8);
  PutLe(p, 13, &lat_deg, 8);
  PutLe(p, 21, &lon_deg, 8);
  PutLe(p, 29, &height_m, 8);
  p[37] = static_cast<std::uint8_t>(name.size());
  p.insert(p.end(), name.begin(), name.end());
  return PointFrame(p);
}

// Bytes 13-36 stay zero, and value occupies 37-40.
std::vector<std::uint8_t> PointEnd(int week, double tow, std::int32_t value) {
  std::vector<std::uint8_t> p(41, 0);
  p[0] = 7;
  const std::int32_t w = week;
  PutLe(p, 1, &w, 4);
  PutLe(p, 5, &tow, 8);
  PutLe(p, 37, &value, 4);
  return PointFrame(p);
}

// Only the type byte and the float at 38-41 are set.
std::vector<std::uint8_t> PointHeight(float height_m) {
  std::vector<std::uint8_t> p(42, 0);
  p[0] = 12;
  PutLe(p, 38, &height_m, 4);
  return PointFrame(p);
}

}  // namespace morvex::testing
