// Message handlers of the NovAtel decoder and the helpers they share. Internal
// to decoders/; the framing calls FindLogHandler for each intact frame.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/byte_cursor.h"
#include "core/records.h"
#include "decoders/novatel_decoder.h"

namespace morvex::core {
class CStation;
}

namespace morvex::decoders {

// The last phase of each satellite and signal, so that a phase continues the
// one before it within a lock, across RANGE and RANGECMP logs alike. Small
// on purpose: it is touched for every observation.
struct PhaseTrack {
  double adr = 0;      // cycles, NovAtel sign, with every rollover put back
  double time_s = 0;   // of the epoch, s since 1970 (GPS time); 0: no phase yet
  float doppler = 0;   // Hz
  float lockTime = 0;  // s, as logged
};

class PhaseHistory {
 public:
  PhaseHistory() : m_tracks(std::size_t{core::MaxSatellites} * COLUMNS) {}
  // The track of satellite 1..MaxSatellites and an observation code; null
  // for others.
  PhaseTrack* Find(int sat, int code) {
    if (sat < 1 || sat > core::MaxSatellites || code < 0 || code >= core::OBS_CODE_COUNT) {
      return nullptr;
    }
    const int column = COLUMN_OF_CODE[static_cast<std::size_t>(code)];
    if (column < 0) return nullptr;
    return &m_tracks[static_cast<std::size_t>((sat - 1) * COLUMNS + column)];
  }

 private:
  // The observation codes the decoder stores, each with a column of its own.
  static constexpr int CODES[] = {core::CODE_1C, core::CODE_1P, core::CODE_2C,
                                  core::CODE_2D, core::CODE_2X, core::CODE_2P,
                                  core::CODE_5I, core::CODE_5Q, core::CODE_7Q};
  static constexpr int COLUMNS = static_cast<int>(sizeof CODES / sizeof CODES[0]);
  static constexpr std::array<std::int8_t, core::OBS_CODE_COUNT> COLUMN_OF_CODE = [] {
    std::array<std::int8_t, core::OBS_CODE_COUNT> columns{};
    columns.fill(-1);
    for (int c = 0; c < COLUMNS; ++c)
      columns[static_cast<std::size_t>(CODES[c])] = static_cast<std::int8_t>(c);
    return columns;
  }();

  std::vector<PhaseTrack> m_tracks;
};

// What a handler may use besides its body.
struct LogContext {
  core::CStation& station;
  const EpochSink& sink;
  core::Obs_Data& record;          // scratch epoch record: created zero, kept zero beyond n
  int headerWeek = 0;              // full GPS week of the frame header
  bool stop = false;               // set when the sink refused an epoch
  PhaseHistory* phases = nullptr;  // kept by the decoder across logs
};

using LogHandlerFn = void (*)(LogContext& ctx, core::ByteCursor body);

struct LogHandler {
  std::uint16_t id;
  std::uint16_t minLength;  // body bytes
  LogHandlerFn handle;
  // 0: the body is exactly minLength bytes. Otherwise a 32-bit count N opens
  // the body and N records of this size follow: minLength + N * recordBytes.
  std::uint16_t recordBytes = 0;
};

// The handler of a message id, or nullptr for logs that are passed over.
const LogHandler* FindLogHandler(std::uint16_t id);

// Whether a body of `length` bytes, opened by `body` (at least its first four
// bytes when there are any), can be a log of the handler's id. Checked before
// the CRC, so that a flood of sync patterns with plausible lengths costs
// little.
bool LengthFitsLog(const LogHandler& handler, std::uint16_t length,
                   std::span<const std::uint8_t> body);

// Channel tracking status word of RANGE and RANGECMP records.
struct ChannelStatus {
  int slot = -1;   // frequency slot 0..2, -1 when the signal is not decoded
  int system = 0;  // system code
  int code = 0;    // observation code number
  int trackingState = 0;
  bool phaseLocked = false;
  bool parityKnown = false;
  bool codeLocked = false;
  bool halfCycleAdded = false;
};
ChannelStatus DecodeChannelStatus(std::uint32_t status);

// Index of sat in the record, appending a zeroed entry (and copying the epoch
// header into an empty record) when it is new. The caller keeps n below 64.
int AddSatToEpoch(core::Obs_Data& record, const core::Obs_Epoch& epoch, int sat);

// Carrier wavelength (m) of a satellite's frequency slot, 0 when unknown.
double CarrierWavelength(int sat, int slot, const core::CStation& station);

// Log handlers, by message id.
void DecodeGpsEphem(LogContext& ctx, core::ByteCursor body);          // 7
void DecodeIonUtc(LogContext& ctx, core::ByteCursor body);            // 8
void DecodeRawEphem(LogContext& ctx, core::ByteCursor body);          // 41
void DecodeRange(LogContext& ctx, core::ByteCursor body);             // 43
void DecodeRangeCmp(LogContext& ctx, core::ByteCursor body);          // 140
void DecodeGloEphemeris(LogContext& ctx, core::ByteCursor body);      // 723
void DecodeBdsEphemerisLog(LogContext& ctx, core::ByteCursor body);   // 1583
void DecodeBdsEphemeris1696(LogContext& ctx, core::ByteCursor body);  // 1696

}  // namespace morvex::decoders
