// The file driver of the NovAtel decoder.
#include "decoders/novatel.h"

#include "core/station.h"
#include "decoders/common/stream_driver.h"
#include "decoders/novatel_decoder.h"

namespace morvex::decoders {

void DecodeNovatelStream(core::CStation& station, core::FileRun& run, PointRecordScanner* points) {
  NovatelDecoder decoder(station, run, EpochFileSink(station, run));
  DecodeWholeFile(station, run, decoder, NOVATEL_MAX_FRAME_BYTES, points);
}

}  // namespace morvex::decoders
