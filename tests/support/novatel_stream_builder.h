// Writes NovAtel OEM4/V/6 binary streams from physical values: 28-byte header,
// body and CRC-32 per log. Tests, golden files and benchmarks state their
// inputs as observations and ephemerides and let this class lay out bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "core/records.h"

namespace morvex::testing {

// One tracked signal as a receiver logs it.
struct NovatelObservation {
  int system = core::SYS_GPS;  // core::SYS_*
  int prn = 0;                 // the system's own number; GLONASS: slot
  int signal = 0;              // NovAtel signal type (GPS 0 L1 C/A, 9 L2 P(Y), ...)
  double psr_m = 0;
  double adr_cycles = 0;  // NovAtel sign: about -psr / wavelength
  float doppler_hz = 0;
  float cn0_dbhz = 45;
  float lock_time_s = 100;
  bool phase_locked = true;
  bool code_locked = true;
  bool parity_known = true;
  int glonass_channel = 0;  // frequency channel k, -7..13
};

// Channel tracking status word of an observation.
std::uint32_t NovatelTrackingStatus(const NovatelObservation& obs);

// Message ids.
constexpr std::uint16_t NOVATEL_GPSEPHEM = 7;
constexpr std::uint16_t NOVATEL_RAWEPHEM = 41;
constexpr std::uint16_t NOVATEL_RANGE = 43;
constexpr std::uint16_t NOVATEL_RANGECMP = 140;
constexpr std::uint16_t NOVATEL_BESTXYZ = 241;
constexpr std::uint16_t NOVATEL_GLOEPHEMERIS = 723;
constexpr std::uint16_t NOVATEL_BDSEPHEMERIS = 1583;
constexpr std::uint16_t NOVATEL_BDSEPHEMERIS_1696 = 1696;

class NovatelStreamBuilder {
 public:
  // Header time of the logs added after this call.
  NovatelStreamBuilder& At(int week, double tow_s);

  NovatelStreamBuilder& AddRange(std::span<const NovatelObservation> obs);
  NovatelStreamBuilder& AddRangeCmp(std::span<const NovatelObservation> obs);
  // GPS subframes 1-3 built from eph (see gps_subframe_builder.h).
  NovatelStreamBuilder& AddRawEphem(int prn, const core::eph_t& eph);
  // eph.week is the week of toe; t_trans, toc, toe_sow, a and the rest as decoded.
  NovatelStreamBuilder& AddGpsEphem(int prn, const core::eph_t& eph);
  // geph.sat 32 + slot, any slot (those beyond the numbering too); toe and
  // tof in GPS time. offset_s: GLONASS minus GPS time of day as the receiver
  // logs it (10800 - leap seconds).
  NovatelStreamBuilder& AddGloEphemeris(const core::geph_t& geph, std::uint32_t offset_s = 10782);
  // eph.week is the BeiDou week + 1356 (a GPS-numbered week), eph.toc_sow the
  // toc = toe seconds; id 1583 or 1696.
  NovatelStreamBuilder& AddBdsEphemeris(int prn, const core::eph_t& eph,
                                        std::uint16_t id = NOVATEL_BDSEPHEMERIS);
  // Any log with the given body; message_type 0 is a binary log.
  NovatelStreamBuilder& AddLog(std::uint16_t id, std::span<const std::uint8_t> body,
                               std::uint8_t message_type = 0);
  // Bytes outside any frame.
  NovatelStreamBuilder& AddBytes(std::span<const std::uint8_t> bytes);

  const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
  // Offset of each frame's first sync byte, in order of adding.
  const std::vector<std::size_t>& FrameOffsets() const { return m_frames; }
  bool WriteFile(const std::filesystem::path& path) const;

  // Damage for robustness tests.
  void IncrementByte(std::size_t offset) { ++m_bytes.at(offset); }
  // Sets a frame's length field without fixing its CRC.
  void SetLengthField(std::size_t frame, std::uint16_t length);

 private:
  std::vector<std::uint8_t> m_bytes;
  std::vector<std::size_t> m_frames;
  int m_week = 0;
  std::int32_t m_ms = 0;
  std::uint16_t m_sequence = 0;
};

// A little-endian body writer for hand-made logs.
class LeWriter {
 public:
  LeWriter& U8(std::uint8_t v);
  LeWriter& U16(std::uint16_t v);
  LeWriter& U32(std::uint32_t v);
  LeWriter& U64(std::uint64_t v);
  LeWriter& F32(float v);
  LeWriter& F64(double v);
  LeWriter& Zeros(std::size_t n);
  const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
  std::size_t Size() const { return m_bytes.size(); }

 private:
  std::vector<std::uint8_t> m_bytes;
};

}  // namespace morvex::testing
