#include "conversion/format_recognition.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/byte_cursor.h"
#include "core/os_files.h"
#include "core/station.h"
#include "decoders/common/crc32.h"
#include "decoders/hemisphere_decoder.h"
#include "decoders/novatel_decoder.h"
#include "decoders/trimble_decoder.h"

namespace morvex::conversion {

namespace {

using core::ByteCursor;
using core::FieldAt;

// NovAtel OEM4 binary logs: AA 44 12, the header's length, ..., the body's
// length at offset 8; a CRC-32 behind the body.
constexpr std::uint8_t NOVATEL_SYNC[] = {0xAA, 0x44, 0x12};
constexpr std::size_t NOVATEL_BODY_LENGTH_OFFSET = 8;
constexpr std::string_view HEMISPHERE_SYNC = "$BIN";
constexpr std::size_t HEMISPHERE_LENGTH_OFFSET = 6;
constexpr std::size_t TRIMBLE_LENGTH_OFFSET = 3;
constexpr int TRIMBLE_PACKETS_IN_A_ROW = 3;
constexpr std::string_view RINEX_LABEL = "RINEX VERSION / TYPE";
constexpr std::string_view COMPACT_RINEX_LABEL = "CRINEX VERS   / TYPE";
constexpr std::size_t RINEX_LABEL_COLUMN = 60;
// Every range the CRC helper is asked for lies within the head.
static_assert(RECOGNITION_BYTES <= decoders::CRC_SHIFT_MAX_BYTES);

// `crc` covers `bytes`; it keeps a flood of sync patterns, each claiming a
// long frame, from costing a CRC of the rest of the head per pattern.
bool NovatelFrameAt(std::span<const std::uint8_t> bytes, std::size_t at, decoders::RangeCrc& crc) {
  const std::span<const std::uint8_t> rest = bytes.subspan(at);
  if (rest.size() < decoders::NOVATEL_HEADER_BYTES + decoders::NOVATEL_CRC_BYTES) return false;
  if (std::memcmp(rest.data(), NOVATEL_SYNC, sizeof NOVATEL_SYNC) != 0) return false;
  const std::size_t header = rest[3];
  if (header < decoders::NOVATEL_HEADER_BYTES) return false;
  const std::size_t body =
      FieldAt(ByteCursor(rest), NOVATEL_BODY_LENGTH_OFFSET, &ByteCursor::ReadU16Le);
  const std::size_t covered = header + body;
  if (rest.size() < covered + decoders::NOVATEL_CRC_BYTES) return false;
  const std::uint32_t stored = FieldAt(ByteCursor(rest), covered, &ByteCursor::ReadU32Le);
  return crc.Of(at, at + covered) == stored;
}

bool HemisphereFrameAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  const std::span<const std::uint8_t> rest = bytes.subspan(at);
  if (rest.size() < decoders::HEMISPHERE_HEADER_BYTES + decoders::HEMISPHERE_TRAILER_BYTES) {
    return false;
  }
  if (std::memcmp(rest.data(), HEMISPHERE_SYNC.data(), HEMISPHERE_SYNC.size()) != 0) return false;
  const std::size_t length =
      FieldAt(ByteCursor(rest), HEMISPHERE_LENGTH_OFFSET, &ByteCursor::ReadU16Le);
  if (length > decoders::HEMISPHERE_MAX_DATA_BYTES) return false;
  const std::size_t frame =
      decoders::HEMISPHERE_HEADER_BYTES + length + decoders::HEMISPHERE_TRAILER_BYTES;
  return rest.size() >= frame && decoders::HemisphereChecksum(rest.first(frame));
}

// The length of the Trimble packet framed at `at`, or 0.
std::size_t TrimblePacketAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  const std::span<const std::uint8_t> rest = bytes.subspan(at);
  if (rest.size() < decoders::TRIMBLE_FRAME_OVERHEAD || rest[0] != decoders::TRIMBLE_STX) return 0;
  const std::size_t length = rest[TRIMBLE_LENGTH_OFFSET];
  if (length > decoders::TRIMBLE_MAX_DATA_BYTES) return 0;
  const std::size_t frame = length + decoders::TRIMBLE_FRAME_OVERHEAD;
  if (rest.size() < frame || rest[frame - 1] != decoders::TRIMBLE_ETX) return 0;
  return frame;
}

// An STX, a length and an ETX match by chance every few thousand bytes of
// other data; three packets back to back do not.
bool TrimblePacketsAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  for (int i = 0; i < TRIMBLE_PACKETS_IN_A_ROW; ++i) {
    const std::size_t frame = TrimblePacketAt(bytes, at);
    if (frame == 0) return false;
    at += frame;
  }
  return true;
}

bool StartsWithRinexHeader(std::span<const std::uint8_t> head) {
  const auto* text = reinterpret_cast<const char*>(head.data());
  std::string_view first(text, head.size());
  first = first.substr(0, first.find('\n'));
  if (first.size() < RINEX_LABEL_COLUMN + RINEX_LABEL.size()) return false;
  const std::string_view label = first.substr(RINEX_LABEL_COLUMN);
  return label.substr(0, RINEX_LABEL.size()) == RINEX_LABEL ||
         label.substr(0, COMPACT_RINEX_LABEL.size()) == COMPACT_RINEX_LABEL;
}

// gzip (1F 8B) and Unix compress (1F 9D) are archives' wrappings of RINEX
// files; the RINEX reader inflates the one and names the other. Their
// compressed bytes must not be searched for receiver frames.
bool StartsCompressed(std::span<const std::uint8_t> head) {
  return head.size() >= 2 && head[0] == 0x1f && (head[1] == 0x8b || head[1] == 0x9d);
}

}  // namespace

int RecognizeFormat(std::span<const std::uint8_t> head) {
  if (StartsWithRinexHeader(head) || StartsCompressed(head)) return core::FORMAT_RINEX;
  head = head.first(std::min(head.size(), RECOGNITION_BYTES));
  decoders::RangeCrc crc(head);
  for (std::size_t at = 0; at < head.size(); ++at) {
    if (NovatelFrameAt(head, at, crc)) return core::FORMAT_NOVATEL;
    if (HemisphereFrameAt(head, at)) return core::FORMAT_HEMISPHERE;
    if (TrimblePacketsAt(head, at)) return core::FORMAT_TRIMBLE;
  }
  return core::FORMAT_RINEX;
}

int RecognizeFileFormat(const std::filesystem::path& path) {
  const core::UniqueFile file(core::OpenFile(path, "rb"));
  if (!file) return core::FORMAT_RINEX;
  std::vector<std::uint8_t> head(RECOGNITION_BYTES);
  head.resize(std::fread(head.data(), 1, head.size(), file.get()));
  return RecognizeFormat(head);
}

}  // namespace morvex::conversion
