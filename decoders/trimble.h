// Trimble BD950/970 data-collector packets.
#pragma once

namespace morvex::core {
class CStation;
struct FileRun;
}  // namespace morvex::core

namespace morvex::decoders {

class PointRecordScanner;

// Reads m_rawFile from its first byte to its end: RAWDATA observation records
// become epochs in the temporary epoch file, RETSVDATA ephemerides enter the
// context. Stops early on a cancel request or when an epoch cannot be written
// (the run's m_ioStatus).
// When `points` is given, every byte read is handed to it as well, so that
// the point records are found in the same pass.
void DecodeTrimbleStream(core::CStation& station, core::FileRun& run,
                         PointRecordScanner* points = nullptr);

}  // namespace morvex::decoders
