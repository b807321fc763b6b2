// Writes Hemisphere/CSI "$BIN" streams from physical values: message 95 GPS
// ephemerides (subframe words built from an eph_t) and message 96 L1
// observations, each framed with "$BIN", block id, length, sum and CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "core/records.h"

namespace morvex::testing {

// One channel of message 96 as the receiver sends it.
struct HemisphereChannel {
  int prn = 0;                     // 0 = empty channel; 1..32 GPS, above SBAS
  int snr_count = 0;               // 8 bits
  bool phase_valid = true;         // word B bit 0
  std::int32_t doppler_count = 0;  // signed 28 bits of 2^-12 m/s (sent as word B bits 4..31)
  double psr_m = 0;
  double phase_m = 0;
};

constexpr std::uint16_t HEMISPHERE_MSG_EPHEMERIS = 95;
constexpr std::uint16_t HEMISPHERE_MSG_OBSERVATIONS = 96;

class HemisphereStreamBuilder {
 public:
  // A message with the given block id and data.
  HemisphereStreamBuilder& AddMessage(std::uint16_t id, std::span<const std::uint8_t> data);
  // GPS subframes 1-3 built from eph (see gps_subframe_builder.h).
  HemisphereStreamBuilder& AddEphemeris(int prn, const core::eph_t& eph);
  // Up to 12 channels; missing ones are sent empty.
  HemisphereStreamBuilder& AddObservations(int week, double tow_s,
                                           std::span<const HemisphereChannel> channels);
  HemisphereStreamBuilder& AddBytes(std::span<const std::uint8_t> bytes);

  const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
  // Offset of each message's "$", in order of adding.
  const std::vector<std::size_t>& MessageOffsets() const { return m_messages; }
  bool WriteFile(const std::filesystem::path& path) const;

  void IncrementByte(std::size_t offset) { ++m_bytes.at(offset); }

 private:
  std::vector<std::uint8_t> m_bytes;
  std::vector<std::size_t> m_messages;
};

// The data of a message 95 from three subframes' words (for damaged sets).
std::vector<std::uint8_t> HemisphereEphemerisData(int prn, const std::uint32_t (&words)[3][10]);

}  // namespace morvex::testing
