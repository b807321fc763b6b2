// The real recording of station ESBC (2020-06-25 00:00-01:59:30 GPS, 30 s;
// tests/data) laid out as a Trimble BD950/970 sends it: RETSVDATA packets of
// the broadcast GPS, GLONASS and BeiDou ephemerides of the station's
// navigation file (BeiDou times on the GPS clock, as the receiver sends
// them), then one RAWDATA record of type 6 per epoch with the GPS, GLONASS
// and BeiDou observations. Used where a test needs a whole Trimble file of
// real values with answers known from elsewhere: the station's position, the
// broadcast BeiDou epochs, the observation file's values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/records.h"
#include "tests/support/beidou_nav_records.h"

namespace morvex::testing {

struct EsbcTrimbleRecording {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> packets;  // offset of each packet's STX
  int gps_ephemerides = 0;           // packets sent, one per broadcast record
  int glonass_ephemerides = 0;
  std::vector<BeidouNavRecord> beidou;  // the BeiDou records sent, in order
  // The epochs read from the observation file, as sent: satellite numbers,
  // code slots and values of the RINEX reader.
  std::vector<core::Obs_Data> epochs;
};

// Builds the recording; empty bytes when the files of tests/data cannot be
// read.
EsbcTrimbleRecording EsbcTrimbleStream();

}  // namespace morvex::testing
