/*
 * Builds a byte stream of Hemisphere binary messages in memory. AddMessage frames a body with
 * "$BIN", the id, the body length, a 16-bit sum of the body bytes and CR LF, and records where
 * each message starts. AddEphemeris and AddObservations lay out the bodies of the two message
 * kinds and pass them to AddMessage. AddBytes appends raw bytes with no framing and records no
 * offset. WriteFile writes the stream as built so far.
 */
#include "tests/support/hemisphere_stream_builder.h"

#include <bit>
#include <fstream>
#include <stdexcept>

#include "tests/support/gps_subframe_builder.h"
#include "tests/support/novatel_stream_builder.h"

namespace morvex::testing {

namespace {
constexpr int CHANNELS = 12;
}

HemisphereStreamBuilder& HemisphereStreamBuilder::AddMessage(std::uint16_t id,
                                                             std::span<const std::uint8_t> data) {
  // The length field is 16 bits wide, so longer bodies are refused rather than truncated.
  if (data.size() > 0xFFFF) throw std::invalid_argument("message data too long");
  // The offset of the message's '$' in the stream.
  m_messages.push_back(m_bytes.size());
  LeWriter w;
  w.U8('$').U8('B').U8('I').U8('N').U16(id).U16(static_cast<std::uint16_t>(data.size()));
  unsigned sum = 0;
  // The checksum covers the body only and keeps its low 16 bits. Example: 300 bytes of 0xFF sum to
  // 76500, sent as 0x2AD4.
  for (std::uint8_t b : data) sum += b;
  m_bytes.insert(m_bytes.end(), w.Bytes().begin(), w.Bytes().end());
  m_bytes.insert(m_bytes.end(), data.begin(), data.end());
  LeWriter t;
  t.U16(static_cast<std::uint16_t>(sum)).U8('\r').U8('\n');
  m_bytes.insert(m_bytes.end(), t.Bytes().begin(), t.Bytes().end());
  return *this;
}

// Body layout: PRN as u16, then a zero u16 and a zero u32, then the ten words of each of the three
// subframes as u32, 128 bytes in all.
std::vector<std::uint8_t> HemisphereEphemerisData(int prn, const std::uint32_t (&words)[3][10]) {
  LeWriter w;
  w.U16(static_cast<std::uint16_t>(prn)).U16(0).U32(0);
  for (const auto& subframe : words) {
    for (std::uint32_t word : subframe) w.U32(word);
  }
  return w.Bytes();
}

// The words carry data in bits 29..6 with zero parity, from the same packing the other builders
// use.
HemisphereStreamBuilder& HemisphereStreamBuilder::AddEphemeris(int prn, const core::eph_t& eph) {
  const GpsSubframeSet set = EncodeGpsSubframes(eph);
  std::uint32_t words[3][10];
  const PackedGpsSubframe* subframes[3] = {&set.sf1, &set.sf2, &set.sf3};
  for (int s = 0; s < 3; ++s) {
    const std::array<std::uint32_t, 10> w = ToGpsWords(*subframes[s]);
    for (int k = 0; k < 10; ++k) words[s][k] = w[static_cast<std::size_t>(k)];
  }
  return AddMessage(HEMISPHERE_MSG_EPHEMERIS, HemisphereEphemerisData(prn, words));
}

HemisphereStreamBuilder& HemisphereStreamBuilder::AddObservations(
    int week, double tow_s, std::span<const HemisphereChannel> channels) {
  // The message always holds 12 channel slots; slots past the given channels are filled with
  // default HemisphereChannel values.
  if (channels.size() > CHANNELS) throw std::invalid_argument("at most 12 channels");
  LeWriter w;
  w.U16(0).U16(static_cast<std::uint16_t>(week)).F64(tow_s);
  for (std::size_t k = 0; k < CHANNELS; ++k) {
    HemisphereChannel c;
    if (k < channels.size()) c = channels[k];
    // The first word holds the PRN in its low byte and the SNR count in the next byte; the second
    // holds the Doppler count shifted up 4 bits with bit 0 set when the phase is valid.
    const std::uint32_t a = static_cast<std::uint32_t>(c.prn & 0xFF) |
                            static_cast<std::uint32_t>(c.snr_count & 0xFF) << 8;
    const std::uint32_t b =
        (static_cast<std::uint32_t>(c.doppler_count) << 4) | (c.phase_valid ? 1u : 0u);
    // Each slot takes 24 bytes, so the body is 12 + 12·24 = 300 bytes.
    w.U32(a).U32(b).F64(c.psr_m).F64(c.phase_m);
  }
  return AddMessage(HEMISPHERE_MSG_OBSERVATIONS, w.Bytes());
}

// Appends bytes outside any frame, so tests can put noise or broken messages between frames.
HemisphereStreamBuilder& HemisphereStreamBuilder::AddBytes(std::span<const std::uint8_t> bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

// Returns false when the file cannot be opened or written, as seen through the stream's state
// after the flush.
bool HemisphereStreamBuilder::WriteFile(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(m_bytes.data()),
            static_cast<std::streamsize>(m_bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace morvex::testing
