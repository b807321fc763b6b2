// Hemisphere/CSI "$BIN" binary messages.
#pragma once

namespace morvex::core {
class CStation;
struct FileRun;
}  // namespace morvex::core

namespace morvex::decoders {

class PointRecordScanner;

// Reads m_rawFile from its first byte to its end: message 96 observations
// become epochs in the temporary epoch file, message 95 GPS ephemerides enter
// the context; the approximate position is cleared so that positioning finds
// it. Stops early on a cancel request or when an epoch cannot be written
// (the run's m_ioStatus).
// When `points` is given, every byte read is handed to it as well, so that
// the point records are found in the same pass.
void DecodeHemisphereStream(core::CStation& station, core::FileRun& run,
                            PointRecordScanner* points = nullptr);

}  // namespace morvex::decoders
