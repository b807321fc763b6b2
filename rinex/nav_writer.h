// RINEX navigation files: for RINEX 2 a GPS file, a GLONASS file and a BeiDou
// file; for RINEX 3 one mixed file with GPS, then GLONASS, then BeiDou records.
// Records are written in the order the decoders accepted them.
#pragma once

#include <array>
#include <string_view>

#include "core/records.h"
#include "core/settings.h"
#include "rinex/text_writer.h"

namespace morvex::core {
class CStation;
}

namespace morvex::rinex {

// " %18.10le" with a three-digit exponent; magnitudes below 1e-15 are written
// as 0, values that are not finite as 19 blanks.
void WriteNavField(TextWriter& out, double value);

// RINEX 3 satellite identifier of a system's own number ("G05", "C05", "J01"
// for QZSS PRN 193); empty for a number outside the system's range.
std::array<char, 4> SystemPrnText(int system, int number);

// The curve fit interval in hours, as RINEX writes it, of a GPS record whose
// `fit` holds the fit interval flag as the decoders keep it (0, non-zero for
// an extended fit, or FIT_FLAG_UNKNOWN, written as 0).
double GpsFitIntervalHours(double fit_flag, int iodc);

// The time fields of a GPS (system 1) or BeiDou (32) record as RINEX wants
// them: GPS records in GPS time; BeiDou records, which the context keeps in
// GPS time like every other, in BeiDou time with the BDT week.
struct RecordTimes {
  core::GnssTime epoch;     // toc, on the record's own clock
  int week = 0;             // the week field
  double toe_sow = 0;       // toe, seconds of that clock's week
  double transmission = 0;  // seconds of `week` (may pass its ends)
};
RecordTimes NavRecordTimes(const core::eph_t& eph, int system);

// One GPS (system 1) or BeiDou (32) record; nothing when the system is not
// an output system.
void WriteEphRecord(TextWriter& out, const core::eph_t& eph, const core::CStation& station,
                    const core::ConversionSettings& settings, int system);
// One GLONASS record for slot 1..24; nothing when GLONASS is not an output system.
void WriteGephRecord(TextWriter& out, const core::CStation& station,
                     const core::ConversionSettings& settings, const core::geph_t& geph, int slot);

// Whole files. `first` is the first epoch record (its time sets the leap seconds).
void WriteGpsNavFile(TextWriter& out, const core::CStation& station,
                     const core::ConversionSettings& settings, const core::Obs_Data& first);
void WriteGlonassNavFile(TextWriter& out, const core::CStation& station,
                         const core::ConversionSettings& settings);
void WriteBeidouNavFile(TextWriter& out, const core::CStation& station,
                        const core::ConversionSettings& settings);

}  // namespace morvex::rinex
