// The file driver of the Hemisphere decoder.
#include "decoders/hemisphere.h"

#include "core/station.h"
#include "decoders/common/stream_driver.h"
#include "decoders/hemisphere_decoder.h"

namespace morvex::decoders {

void DecodeHemisphereStream(core::CStation& station, PointRecordScanner* points) {
  HemisphereDecoder decoder(station, [&station](const core::Obs_Data& record) {
    return AppendEpochInTimeOrder(station, record);
  });
  DecodeFileInBlocks(
      station, HEMISPHERE_MAX_FRAME_BYTES,
      [&decoder](std::span<const std::uint8_t> bytes, bool final) {
        return decoder.Decode(bytes, final);
      },
      [&decoder] { return decoder.Stopped(); }, points);
  if (!decoder.Stopped()) {
    core::ReportProgress(station, core::PROGRESS_DECODING, station.m_epochsDecoded);
  }
  // The receiver's own position is not in these messages; positioning finds it.
  station.m_approxPos[0] = station.m_approxPos[1] = station.m_approxPos[2] = 0.0;
}

}  // namespace morvex::decoders
