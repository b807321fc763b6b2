// The file driver of the NovAtel decoder.
#include "decoders/novatel.h"

#include "core/station.h"
#include "decoders/common/stream_driver.h"
#include "decoders/novatel_decoder.h"

namespace morvex::decoders {

void DecodeNovatelStream(core::CStation& station, PointRecordScanner* points) {
  NovatelDecoder decoder(station, [&station](const core::Obs_Data& record) {
    return AppendEpochInTimeOrder(station, record);
  });
  DecodeFileInBlocks(
      station, NOVATEL_MAX_FRAME_BYTES,
      [&decoder](std::span<const std::uint8_t> bytes, bool final) {
        return decoder.Decode(bytes, final);
      },
      [&decoder] { return decoder.Stopped(); }, points);
}

}  // namespace morvex::decoders
