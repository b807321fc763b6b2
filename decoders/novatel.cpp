#include "decoders/novatel.h"

#include "core/station.h"

namespace morvex::decoders {

void DecodeNovatelStream(core::CStation& /*station*/) {}

}  // namespace morvex::decoders
