// Message handlers of the NovAtel decoder and the helpers they share. Internal
// to decoders/; the framing calls FindLogHandler for each intact frame.
#pragma once

#include <cstdint>
#include <vector>

#include "core/byte_cursor.h"
#include "core/records.h"
#include "decoders/novatel_decoder.h"

namespace morvex::core {
class CStation;
}

namespace morvex::decoders {

// The last phase of each satellite and signal, so that a phase continues the
// one before it within a lock, across RANGE and RANGECMP logs alike.
struct PhaseTrack {
  double adr = 0;       // cycles, NovAtel sign, with every rollover put back
  double doppler = 0;   // Hz
  double lockTime = 0;  // s, as logged
  core::GnssTime time;  // of the epoch
  bool valid = false;
};

class PhaseHistory {
 public:
  PhaseHistory() : m_tracks(std::size_t{core::MaxSatellites} * core::OBS_CODE_COUNT) {}
  // sat 1..144, code 1..OBS_CODE_COUNT-1 (checked by the caller).
  PhaseTrack& At(int sat, int code) {
    return m_tracks[static_cast<std::size_t>(sat - 1) * core::OBS_CODE_COUNT +
                    static_cast<std::size_t>(code)];
  }

 private:
  std::vector<PhaseTrack> m_tracks;
};

// What a handler may use besides its body.
struct LogContext {
  core::CStation& station;
  const EpochSink& sink;
  core::Obs_Data& record;          // scratch epoch record
  int headerWeek = 0;              // full GPS week of the frame header
  bool stop = false;               // set when the sink refused an epoch
  PhaseHistory* phases = nullptr;  // kept by the decoder across logs
};

using LogHandlerFn = void (*)(LogContext& ctx, core::ByteCursor body);

struct LogHandler {
  std::uint16_t id;
  std::uint16_t minLength;  // body bytes
  LogHandlerFn handle;
};

// The handler of a message id, or nullptr for logs that are passed over.
const LogHandler* FindLogHandler(std::uint16_t id);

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
