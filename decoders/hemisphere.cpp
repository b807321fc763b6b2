// The file driver of the Hemisphere decoder.
#include "decoders/hemisphere.h"

#include "core/station.h"
#include "decoders/common/stream_driver.h"
#include "decoders/hemisphere_decoder.h"

namespace morvex::decoders {

void DecodeHemisphereStream(core::CStation& station, core::FileRun& run,
                            PointRecordScanner* points) {
  HemisphereDecoder decoder(station, run, EpochFileSink(station, run));
  DecodeWholeFile(station, run, decoder, HEMISPHERE_MAX_FRAME_BYTES, points);
  // The receiver's own position is not in these messages; positioning finds it.
  station.m_approxPos[0] = station.m_approxPos[1] = station.m_approxPos[2] = 0.0;
}

}  // namespace morvex::decoders
