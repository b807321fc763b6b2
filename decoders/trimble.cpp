// The file driver of the Trimble decoder.
#include "decoders/trimble.h"

#include "core/station.h"
#include "decoders/common/stream_driver.h"
#include "decoders/trimble_decoder.h"

namespace morvex::decoders {

void DecodeTrimbleStream(core::CStation& station, PointRecordScanner* points) {
  station.m_lastEpochTime = core::GnssTime{};
  TrimbleDecoder decoder(station, [&station](const core::Obs_Data& record) {
    return AppendEpochInTimeOrder(station, record);
  });
  DecodeFileInBlocks(
      station, TRIMBLE_MAX_FRAME_BYTES,
      [&decoder](std::span<const std::uint8_t> bytes, bool final) {
        return decoder.Decode(bytes, final);
      },
      [&decoder] { return decoder.Stopped(); }, points);
  if (!decoder.Stopped()) {
    core::ReportProgress(station, core::PROGRESS_DECODING, station.m_epochsDecoded);
  }
}

}  // namespace morvex::decoders
