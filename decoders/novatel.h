// NovAtel OEM4/V/6 binary logs.
#pragma once

namespace morvex::core {
class CStation;
}

namespace morvex::decoders {

// Reads m_rawFile from its first byte to its end: range logs become epochs in
// the temporary epoch file, ephemeris logs ephemerides in the context.
void DecodeNovatelStream(core::CStation& station);

}  // namespace morvex::decoders
