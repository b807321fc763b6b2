// Message handlers of the NovAtel decoder and the helpers they share. Internal
// to decoders/; the framing calls FindLogHandler for each intact frame.
#pragma once

#include <cstdint>
#include <span>

#include "core/byte_cursor.h"
#include "core/records.h"
#include "decoders/novatel_decoder.h"

namespace morvex::core {
class CStation;
}

namespace morvex::decoders {

// What a handler may use besides its body.
struct LogContext {
  core::CStation& station;
  const EpochSink& sink;
  core::Obs_Data& record;  // scratch epoch record
  int headerWeek = 0;      // full GPS week of the frame header
  bool stop = false;       // set when the sink refused an epoch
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
void DecodeRawEphem(LogContext& ctx, core::ByteCursor body);          // 41
void DecodeRange(LogContext& ctx, core::ByteCursor body);             // 43
void DecodeRangeCmp(LogContext& ctx, core::ByteCursor body);          // 140
void DecodeGloEphemeris(LogContext& ctx, core::ByteCursor body);      // 723
void DecodeBdsEphemerisLog(LogContext& ctx, core::ByteCursor body);   // 1583
void DecodeBdsEphemeris1696(LogContext& ctx, core::ByteCursor body);  // 1696

}  // namespace morvex::decoders
