// The file driver of the Trimble decoder.
#include "decoders/trimble.h"

#include "core/station.h"
#include "decoders/common/stream_driver.h"
#include "decoders/trimble_decoder.h"

namespace morvex::decoders {

namespace {

// Runs `decoder` over the whole file.
void RunOverFile(core::CStation& station, TrimbleDecoder& decoder, PointRecordScanner* points) {
  DecodeFileInBlocks(
      station, TRIMBLE_MAX_FRAME_BYTES,
      [&decoder](std::span<const std::uint8_t> bytes, bool final) {
        return decoder.Decode(bytes, final);
      },
      [&decoder] { return decoder.Stopped(); }, points);
}

// Checksums that (nearly) never agree at the start of a file come from a
// rule other than the data collector's, not from damage: such a file is
// read without them rather than dropped whole.
TrimbleChecksums ChooseChecksums(core::CStation& station) {
  TrimbleDecoder counter(station, [](const core::Obs_Data&) { return true; });
  counter.CountOnly(TRIMBLE_CHECKSUM_SAMPLE);
  RunOverFile(station, counter, nullptr);
  return ChecksumsAgree(counter.Stats()) ? TrimbleChecksums::kVerify : TrimbleChecksums::kIgnore;
}

}  // namespace

void DecodeTrimbleStream(core::CStation& station, PointRecordScanner* points) {
  station.m_lastEpochTime = core::GnssTime{};
  const TrimbleChecksums checksums = ChooseChecksums(station);
  if (CancelRequested(station) || !station.m_ioStatus.ok()) return;
  station.m_checksumsUnverified = checksums == TrimbleChecksums::kIgnore;
  TrimbleDecoder decoder(
      station,
      [&station](const core::Obs_Data& record) { return AppendEpochInTimeOrder(station, record); },
      checksums);
  RunOverFile(station, decoder, points);
  if (!decoder.Stopped()) {
    core::ReportProgress(station, core::PROGRESS_DECODING, station.m_epochsDecoded);
  }
}

}  // namespace morvex::decoders
