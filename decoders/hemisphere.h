// Hemisphere/CSI "$BIN" binary messages.
#pragma once

namespace morvex::core {
class CStation;
}

namespace morvex::decoders {

// Reads m_rawFile from its first byte to its end: message 96 observations
// become epochs in the temporary epoch file, message 95 GPS ephemerides enter
// the context; the approximate position is cleared so that positioning finds
// it. Stops early on a cancel request or when an epoch cannot be written
// (m_ioStatus).
void DecodeHemisphereStream(core::CStation& station);

}  // namespace morvex::decoders
