// The real ESBC recording (GPS, GLONASS and BeiDou observations and
// broadcast ephemerides) as a Trimble BD9 file and a Trimble ZRB container,
// converted to RINEX 2.11 and 3.02: the header's approximate position is the
// station's, the BeiDou navigation records carry the broadcast epochs, and
// the observations are the recorded values. The answers come from the
// station's own files, not from the decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "conversion/convert.h"
#include "core/station.h"
#include "tests/conversion/conversion_test_util.h"
#include "tests/gnss/esbc_broadcast.h"
#include "tests/support/esbc_trimble_stream.h"

namespace morvex::conversion {
namespace {

namespace fs = std::filesystem;
using testing::Lines;

// The approximate position is a single epoch's solution without an
// ionosphere model.
constexpr double POSITION_TOLERANCE_M = 5.0;
// Values travel in the record's units (1/128 m, 2^-15 cycles, 1/256 Hz) and
// are printed to 1/1000.
constexpr double RANGE_TOLERANCE_M = 1.0 / 256.0 + 0.0005;
constexpr double PHASE_TOLERANCE_CYCLES = 0.0005 + 1.0 / 65536.0;

const testing::EsbcTrimbleRecording& Recording() {
  static const testing::EsbcTrimbleRecording recording = testing::EsbcTrimbleStream();
  return recording;
}

double PositionError(const std::string& observations) {
  for (const std::string& line : Lines(observations)) {
    if (line.find("APPROX POSITION XYZ") != 60) continue;
    double d2 = 0;
    for (int k = 0; k < 3; ++k) {
      d2 += std::pow(
          std::stod(line.substr(14 * static_cast<std::size_t>(k), 14)) - testdata::ESBC_POSITION[k],
          2);
    }
    return std::sqrt(d2);
  }
  return -1.0;
}

// BeiDou navigation epochs as "Cnn yyyy mm dd hh mm ss", from the records of a
// RINEX 3 mixed file or (rinex2) of a RINEX 2 BeiDou file.
std::multiset<std::string> BeidouEpochs(const std::string& navigation, bool rinex2) {
  std::multiset<std::string> epochs;
  bool body = false;
  for (const std::string& l : Lines(navigation)) {
    if (!body) {
      body = l.find("END OF HEADER") == 60;
      continue;
    }
    if (!rinex2) {
      if (l.rfind("C", 0) == 0) epochs.insert(l.substr(0, 23));
      continue;
    }
    if (l.size() < 22 || (l[0] == ' ' && l[1] == ' ')) continue;  // continuation lines
    char text[32];
    std::snprintf(text, sizeof text, "C%02d 20%02d %02d %02d %02d %02d %02d",
                  std::atoi(l.substr(0, 2).c_str()), std::atoi(l.substr(3, 2).c_str()),
                  std::atoi(l.substr(6, 2).c_str()), std::atoi(l.substr(9, 2).c_str()),
                  std::atoi(l.substr(12, 2).c_str()), std::atoi(l.substr(15, 2).c_str()),
                  static_cast<int>(std::atof(l.substr(17, 5).c_str())));
    epochs.insert(text);
  }
  return epochs;
}

// The fields of every satellite line of a RINEX 3 observation file: per epoch
// (in order) the satellite's fields by type.
using Fields = std::map<std::string, std::string>;
std::vector<std::map<std::string, Fields>> Rinex3Epochs(const std::string& observations) {
  std::map<char, std::vector<std::string>> types;
  std::vector<std::map<std::string, Fields>> epochs;
  bool body = false;
  char system = 0;
  for (const std::string& l : Lines(observations)) {
    if (!body) {
      if (l.find("SYS / # / OBS TYPES") == 60) {
        if (l[0] != ' ') system = l[0];
        for (std::size_t c = 7; c + 3 <= 58; c += 4) {
          if (l.substr(c, 3) != "   ") types[system].push_back(l.substr(c, 3));
        }
      }
      body = l.find("END OF HEADER") == 60;
      continue;
    }
    if (l.rfind(">", 0) == 0) {
      epochs.emplace_back();
      continue;
    }
    if (epochs.empty() || l.size() < 3) continue;
    Fields& f = epochs.back()[l.substr(0, 3)];
    const std::vector<std::string>& list = types[l[0]];
    for (std::size_t k = 0; k < list.size(); ++k) {
      const std::size_t at = 3 + 16 * k;
      f[list[k]] = at < l.size() ? l.substr(at, 14) : "";
    }
  }
  return epochs;
}

std::string SatelliteId(int sat) {
  const int system = core::SatelliteSystem(sat);
  const char letter = system == core::SYS_GPS ? 'G' : system == core::SYS_GLONASS ? 'R' : 'C';
  char text[8];
  std::snprintf(text, sizeof text, "%c%02d", letter, core::SatellitePrn(sat));
  return text;
}

double Value(const Fields& f, const std::string& type) {
  const auto it = f.find(type);
  return it == f.end() ? 0.0 : std::atof(it->second.c_str());
}

TEST(TrimbleEsbc, GpsGlonassBeidouFilesConvert) {
  const testing::EsbcTrimbleRecording& rec = Recording();
  ASSERT_FALSE(rec.bytes.empty());
  ASSERT_EQ(rec.epochs.size(), 240u);
  ASSERT_GT(rec.beidou.size(), 50u);
  std::multiset<std::string> broadcast;
  for (const testing::BeidouNavRecord& r : rec.beidou) broadcast.insert(r.epoch_text);

  testing::Folder folder("trimble-esbc");
  testing::WriteBytes(folder.path() / "ESBC1770.BD9", "", rec.bytes);
  testing::WriteBytes(folder.path() / "ESBC1771.ZRB",
                      "ver 60.00\r\nReceiverID:ESBC01\r\nAntHigh: 0.216\r\n", rec.bytes);
  for (const char* file : {"ESBC1770.BD9", "ESBC1771.ZRB"}) {
    for (const char* version : {"2.11", "3.02"}) {
      SCOPED_TRACE(std::string(file) + " " + version);
      const bool rinex2 = std::string(version) == "2.11";
      core::ConversionSettings settings;
      core::SetDefaultSettings(settings);
      settings.versionText = version;
      ConversionHooks hooks;
      hooks.outputDir = folder.path() / (std::string("out-") + version);
      const ConversionResult r = ConvertFile(folder.path() / file, settings, hooks);
      ASSERT_EQ(r.status, ConversionStatus::kFinished) << r.message;
      EXPECT_EQ(r.message, "");
      EXPECT_EQ(r.epochs, 240);
      EXPECT_EQ(r.gpsEph, rec.gps_ephemerides);
      EXPECT_EQ(r.gloEph, rec.glonass_ephemerides);
      EXPECT_EQ(r.bdsEph, static_cast<int>(rec.beidou.size()));

      const std::string base = (hooks.outputDir / fs::path(file).stem()).string() + ".20";
      const std::string observations = testing::ReadText(base + "O");
      const double error_m = PositionError(observations);
      EXPECT_GE(error_m, 0.0);
      EXPECT_LT(error_m, POSITION_TOLERANCE_M);
      RecordProperty(std::string(file) + "_" + version + "_position_error_m",
                     std::to_string(error_m));

      const std::string navigation = testing::ReadText(base + (rinex2 ? "C" : "N"));
      EXPECT_EQ(BeidouEpochs(navigation, rinex2), broadcast);
    }
  }

  // The values of the RINEX 3 file are those of the station's file.
  const auto epochs = Rinex3Epochs(testing::ReadText(folder.path() / "out-3.02" / "ESBC1770.20O"));
  ASSERT_EQ(epochs.size(), rec.epochs.size());
  int compared = 0;
  for (std::size_t e = 0; e < epochs.size(); ++e) {
    const core::Obs_Data& source = rec.epochs[e];
    for (int i = 0; i < source.n; ++i) {
      const core::Obs_Sat s = source.sat[i];
      const int system = core::SatelliteSystem(s.sat);
      if (system != core::SYS_GPS && system != core::SYS_GLONASS && system != core::SYS_BEIDOU) {
        continue;
      }
      const int slot = system == core::SYS_BEIDOU ? 1 : 0;
      if (s.p[slot] == 0.0) continue;
      SCOPED_TRACE(::testing::Message() << "epoch " << e << " " << SatelliteId(s.sat));
      const auto found = epochs[e].find(SatelliteId(s.sat));
      ASSERT_NE(found, epochs[e].end());
      const std::string band = system == core::SYS_BEIDOU ? "1I" : "1C";
      EXPECT_NEAR(Value(found->second, "C" + band), s.p[slot], RANGE_TOLERANCE_M);
      EXPECT_NEAR(Value(found->second, "L" + band), s.l[slot], PHASE_TOLERANCE_CYCLES);
      EXPECT_EQ(Value(found->second, "S" + band), s.snr[slot]);
      ++compared;
    }
  }
  EXPECT_GT(compared, 240 * 20);
}

}  // namespace
}  // namespace morvex::conversion
