// Real broadcast ephemerides (station ESBC, 2020-06-25) sent as a Trimble and
// as a Hemisphere receiver sends them, with pseudoranges simulated for the
// station: the converted file's approximate position is the station's. This
// checks every orbit and clock field of both ephemeris decoders (units,
// semicircles, weeks) through the positioning that uses them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "conversion/convert.h"
#include "gnss/time.h"
#include "tests/gnss/esbc_broadcast.h"
#include "tests/gnss/simulated_epoch.h"
#include "tests/support/hemisphere_stream_builder.h"
#include "tests/support/trimble_stream_builder.h"

namespace morvex::conversion {
namespace {

namespace fs = std::filesystem;

// The decoded ephemerides differ from the transcribed decimal values by the
// rounding of their fields (the GPS subframes of the Hemisphere messages).
constexpr double POSITION_TOLERANCE_M = 0.05;
constexpr int EPOCHS = 5;
constexpr double FIRST_TOW = 345600.0 + 3600.0;  // 2020-06-25 01:00:00 GPS

// Builds a navigation set from every ESBC GPS record and simulates one epoch at the station with a
// 150 m receiver clock offset. The buffer is sized for the largest epoch, then cut to the n
// observations the simulation returns. The clock offset is the same in every range, so the
// positioning solves for it and the position stays the station's.
std::vector<core::satobs_t> Simulate(double tow) {
  gnss::NavSet nav = testdata::NavSetOf({});
  for (const auto& r : testdata::ESBC_GPS_RECORDS) nav.eph.push_back(testdata::EsbcEphemeris(r));
  testdata::Simulation sim;
  for (int k = 0; k < 3; ++k) sim.receiver[k] = testdata::ESBC_POSITION[k];
  sim.clock_m = 150.0;
  std::vector<core::satobs_t> obs(core::MAX_EPOCH_SATELLITES);
  const int n = testdata::SimulateEpoch(nav, gnss::GpsWeekToTime(testdata::ESBC_GPS_WEEK, tow), sim,
                                        obs.data(), core::MAX_EPOCH_SATELLITES);
  obs.resize(static_cast<std::size_t>(n));
  return obs;
}

// All ephemerides go ahead of the epochs. Each epoch carries only the L1 pseudorange and Doppler,
// because has_l2 is false. This means the position rests on the L1 code alone.
std::vector<std::uint8_t> TrimbleFile() {
  testing::TrimbleStreamBuilder b;
  for (const auto& r : testdata::ESBC_GPS_RECORDS) {
    b.AddGpsEphemeris(r.prn, testdata::EsbcEphemeris(r));
  }
  for (int k = 0; k < EPOCHS; ++k) {
    std::vector<testing::TrimbleGpsSatellite> sats;
    for (const core::satobs_t& o : Simulate(FIRST_TOW + k)) {
      testing::TrimbleGpsSatellite s;
      s.prn = o.sat;
      s.l1_psr_m = o.p[0];
      s.l1_doppler_hz = o.d[0];
      s.has_l2 = false;
      sats.push_back(s);
    }
    b.AddGpsRecord(FIRST_TOW + k, sats, static_cast<std::uint8_t>(k));
  }
  return b.Bytes();
}

// The phase is set equal to the pseudorange only so the channel is filled; the position check
// reads only the pseudorange. No more than 12 channels go into one message. The ephemerides follow
// the first epoch's observations, so the decoder must keep that epoch until orbits arrive.
std::vector<std::uint8_t> HemisphereFile() {
  testing::HemisphereStreamBuilder b;
  for (int k = 0; k < EPOCHS; ++k) {
    std::vector<testing::HemisphereChannel> channels;
    for (const core::satobs_t& o : Simulate(FIRST_TOW + k)) {
      testing::HemisphereChannel c;
      c.prn = o.sat;
      c.snr_count = 200;
      c.psr_m = o.p[0];
      c.phase_m = o.p[0];
      if (channels.size() < 12) channels.push_back(c);
    }
    b.AddObservations(testdata::ESBC_GPS_WEEK, FIRST_TOW + k, channels);
    if (k == 0) {
      for (const auto& r : testdata::ESBC_GPS_RECORDS) {
        b.AddEphemeris(r.prn, testdata::EsbcEphemeris(r));
      }
    }
  }
  return b.Bytes();
}

// The process id in the folder name keeps runs in different processes from writing to the same
// files.
TEST(TrimbleAndHemispherePosition, ApproximatePositionIsTheStation) {
  const fs::path dir =
      fs::temp_directory_path() / ("morvex-esbc-boards-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {{"ESBC1770.BD9", TrimbleFile()}, {"ESBC1771.RAW", HemisphereFile()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(dir / c.name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(c.bytes.data()),
                static_cast<std::streamsize>(c.bytes.size()));
    }
    core::ConversionSettings settings;
    core::SetDefaultSettings(settings);
    settings.versionText = "3.02";
    ConversionHooks hooks;
    hooks.outputDir = dir / "out";
    const ConversionResult r = ConvertFile(dir / c.name, settings, hooks);
    ASSERT_EQ(r.status, ConversionStatus::kFinished) << r.message;
    EXPECT_EQ(r.epochs, EPOCHS);
    EXPECT_EQ(r.gpsEph, static_cast<int>(std::size(testdata::ESBC_GPS_RECORDS)));
    // The extension is the two-digit year of the data (20) followed by O.
    std::ifstream in(hooks.outputDir / (fs::path(c.name).stem().string() + ".20O"));
    std::string line;
    // If the header line is missing, xyz stays at zero. The distance to the station is then
    // roughly the Earth's radius, so the check fails.
    double xyz[3] = {};
    while (std::getline(in, line)) {
      // The label starts at column 60. X, Y and Z fill the first three 14-character fields.
      if (line.find("APPROX POSITION XYZ") == 60) {
        for (int k = 0; k < 3; ++k) xyz[k] = std::stod(line.substr(14 * k, 14));
        break;
      }
    }
    double d2 = 0;
    // Squared Euclidean distance between the written position and the station.
    for (int k = 0; k < 3; ++k) d2 += std::pow(xyz[k] - testdata::ESBC_POSITION[k], 2);
    EXPECT_LT(std::sqrt(d2), POSITION_TOLERANCE_M);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace morvex::conversion
