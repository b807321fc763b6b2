// NovAtel OEM4/V/6 binary logs.
#pragma once

namespace morvex::core {
class CStation;
}

namespace morvex::decoders {

// Reads m_rawFile from its first byte to its end: range logs become epochs in
// the temporary epoch file, ephemeris logs ephemerides in the context. Stops
// early on a cancel request or when an epoch cannot be written (m_ioStatus).
void DecodeNovatelStream(core::CStation& station);

}  // namespace morvex::decoders
