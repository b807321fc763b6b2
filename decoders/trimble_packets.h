// Packet handlers of the Trimble decoder. Internal to decoders/; the framing
// calls FindTrimbleHandler for each framed packet.
#pragma once

#include <cstdint>

#include "core/byte_cursor.h"
#include "core/records.h"
#include "decoders/common/stream_driver.h"
#include "decoders/trimble_decoder.h"

namespace morvex::core {
class CStation;
}

namespace morvex::decoders {

// What a handler may use besides the packet's data.
struct PacketContext {
  core::CStation& station;
  const EpochSink& sink;
  core::Obs_Data& record;      // scratch epoch record
  TrimblePageSequence& pages;  // of the decoder
  bool stop = false;           // set when the sink refused an epoch
};

using PacketHandlerFn = void (*)(PacketContext& ctx, core::ByteCursor data);

struct PacketHandler {
  std::uint8_t type;
  std::uint8_t minLength;  // data bytes
  PacketHandlerFn handle;
};

// The handler of a packet type, or nullptr for packets that are passed over.
const PacketHandler* FindTrimbleHandler(std::uint8_t type);

// RETSVDATA (0x55): GPS, BeiDou and GLONASS ephemerides by subtype.
void DecodeRetSvData(PacketContext& ctx, core::ByteCursor data);
// RAWDATA (0x57): pages of observation records of type 0 and 6.
void DecodeRawData(PacketContext& ctx, core::ByteCursor data);

}  // namespace morvex::decoders
