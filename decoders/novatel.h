// NovAtel OEM4/V/6 binary logs.
#pragma once

namespace morvex::core {
class CStation;
struct FileRun;
}  // namespace morvex::core

namespace morvex::decoders {

class PointRecordScanner;

// Reads m_rawFile from its first byte to its end: range logs become epochs in
// the temporary epoch file, ephemeris logs ephemerides in the context. Stops
// early on a cancel request or when an epoch cannot be written (the run's m_ioStatus).
// When `points` is given, every byte read is handed to it as well, so that
// the point records are found in the same pass.
void DecodeNovatelStream(core::CStation& station, core::FileRun& run,
                         PointRecordScanner* points = nullptr);

}  // namespace morvex::decoders
