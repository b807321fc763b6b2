// The file driver of the Trimble decoder.
#include "decoders/trimble.h"

#include "core/station.h"
#include "decoders/common/stream_driver.h"
#include "decoders/trimble_decoder.h"

namespace morvex::decoders {

namespace {

// Checksums that (nearly) never agree at the start of a file come from a
// rule other than the data collector's, not from damage: such a file is
// read without them rather than dropped whole.
TrimbleChecksums ChooseChecksums(core::CStation& station, core::FileRun& run) {
  TrimbleDecoder counter(station, run, [](const core::Obs_Data&) { return true; });
  counter.CountOnly(TRIMBLE_CHECKSUM_SAMPLE);
  DecodeWholeFile(station, run, counter, TRIMBLE_MAX_FRAME_BYTES, nullptr);
  return ChecksumsAgree(counter.Stats()) ? TrimbleChecksums::kVerify : TrimbleChecksums::kIgnore;
}

}  // namespace

void DecodeTrimbleStream(core::CStation& station, core::FileRun& run, PointRecordScanner* points) {
  station.m_lastEpochTime = core::GnssTime{};
  const TrimbleChecksums checksums = ChooseChecksums(station, run);
  if (core::CancelRequested(run) || !run.m_ioStatus.ok()) return;
  station.m_checksumsUnverified = checksums == TrimbleChecksums::kIgnore;
  TrimbleDecoder decoder(station, run, EpochFileSink(station, run), checksums);
  DecodeWholeFile(station, run, decoder, TRIMBLE_MAX_FRAME_BYTES, points);
}

}  // namespace morvex::decoders
