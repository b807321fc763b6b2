// Trimble BD950/970 data-collector packets.
#pragma once

namespace morvex::core {
class CStation;
}

namespace morvex::decoders {

// Reads m_rawFile from its first byte to its end: RAWDATA observation records
// become epochs in the temporary epoch file, RETSVDATA ephemerides enter the
// context. Stops early on a cancel request or when an epoch cannot be written
// (m_ioStatus).
void DecodeTrimbleStream(core::CStation& station);

}  // namespace morvex::decoders
