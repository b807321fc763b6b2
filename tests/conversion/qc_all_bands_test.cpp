// The quality check keeps every band a RINEX file lists: the CEDA excerpt
// (Septentrio, Galileo E1 E6 E5a E5b E5 and GLONASS) holds satellite epochs
// with only E6, E5b or E5 values, which the conversion record's three slots
// (bands 1, 2 and 5) have no place for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "conversion/qc_files.h"
#include "conversion/qc_report.h"
#include "conversion_test_util.h"
#include "gnss/time.h"

namespace morvex::conversion {
namespace {

namespace fs = std::filesystem;

const QcSignalFigures* Signal(const QcReport& report, char system, const std::string& band) {
  for (const QcSignalFigures& s : report.bands) {
    if (s.system == system && s.band == band) return &s;
  }
  return nullptr;
}

TEST(QualityCheckAllBandsTest, CedaCountsEveryGalileoBand) {
  testing::Folder folder("qc-ceda-bands");
  const fs::path data(MORVEX_TEST_DATA);
  fs::copy_file(data / "CEDA00USA_R_20182101300_03H_15S_MO.rnx",
                folder.path() / "CEDA00USA_R_20182101300_03H_15S_MO.rnx");
  // The day's navigation file, under the name that makes it the companion.
  fs::copy_file(data / "CEDA00USA_R_20182100000_01D_MN.rnx",
                folder.path() / "CEDA00USA_R_20182101300_01D_MN.rnx");
  const QcFileResult result =
      CheckRinexFile(folder.path() / "CEDA00USA_R_20182101300_03H_15S_MO.rnx", {});
  ASSERT_EQ(result.status, ConversionStatus::kFinished) << result.message;
  const QcReport& report = result.report;

  // Satellite epochs with a code or a phase of the band, counted from the
  // file's columns by a separate script; the last three had no slot before.
  struct Expected {
    char system;
    const char* band;
    long observations;
  };
  const Expected table[] = {
      {'E', "E1", 922}, {'E', "E5a", 218}, {'E', "E6", 703}, {'E', "E5b", 282},
      {'E', "E5", 114}, {'R', "G1", 567},  {'R', "G2", 573},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(std::string(1, e.system) + " " + e.band);
    const QcSignalFigures* signal = Signal(report, e.system, e.band);
    ASSERT_NE(signal, nullptr);
    EXPECT_EQ(signal->observations, e.observations);
  }
  EXPECT_EQ(report.bands.size(), std::size(table));

  // 607 epochs; 14:17:15 holds E30 with E6 alone.
  EXPECT_EQ(report.epochsPresent, 607);
  EXPECT_EQ(report.last, gnss::CalendarToTime({2018, 7, 29, 15, 59, 45.0}));
  long e30Epochs = 0;
  for (const QcSatelliteFigures& s : report.satellites) {
    if (s.id == "E30") {
      e30Epochs = s.epochs;
      EXPECT_EQ(s.bands, 5);
    }
  }
  EXPECT_GT(e30Epochs, 0);

  // The report lists each satellite's five Galileo bands.
  const std::string json = QcJson(report);
  const std::string key = "{\"id\":\"E30\",\"observations\":[";
  const std::size_t at = json.find(key);
  ASSERT_NE(at, std::string::npos);
  const std::string counts = json.substr(at + key.size(), json.find(']', at) - at - key.size());
  EXPECT_EQ(std::count(counts.begin(), counts.end(), ','), 4) << counts;
}

// A Galileo satellite whose E5a comes and goes: the slip combinations change
// bands with it and start afresh, so only the one injected slip is found.
TEST(QualityCheckAllBandsTest, BandsComingAndGoingAreNoSlips) {
  constexpr double C = 299792458.0;
  const double f[3] = {1575.42e6, 1176.45e6, 1207.14e6};  // E1, E5a, E5b
  QcInputs inputs;
  inputs.fileName = "synthetic";
  inputs.readFromRinex = true;
  inputs.bandsBySystem[2] = {'1', '5', '7'};
  QualityCheck check(inputs);
  const int sat = core::SatelliteNumber(11, core::SYS_GALILEO);
  const int slipEpoch = 70;
  for (int k = 0; k < 100; ++k) {
    const double t = 30.0 * k;
    QcObservation o;
    o.sat = static_cast<std::uint8_t>(sat);
    const double range = 2.5e7 + 250.0 * t;
    const double iono1 = 4.0 + 0.0004 * t;
    for (int s = 0; s < 3; ++s) {
      const double iono = iono1 * (f[0] / f[s]) * (f[0] / f[s]);
      o.code[static_cast<std::size_t>(s)] = range + iono;
      o.phase[static_cast<std::size_t>(s)] = (range - iono) * f[s] / C + 1000.0 * (s + 1);
      o.snr[static_cast<std::size_t>(s)] = 44;
    }
    if (k % 7 == 3) o.phase[1] = o.code[1] = 0;  // E5a lost now and then
    if (k >= slipEpoch) o.phase[0] += 5;         // five cycles on E1
    check.Observe(gnss::TimeAdd(gnss::GpsWeekToTime(2100, 0.0), t),
                  std::span<const QcObservation>(&o, 1));
  }
  const QcReport report = check.Finish();
  ASSERT_EQ(report.slipMarks.size(), 1u);
  EXPECT_DOUBLE_EQ(report.slipMarks[0].t_s, 30.0 * slipEpoch);
  EXPECT_NEAR(report.mp1Rms_m, 0.0, 1e-3);
}

}  // namespace
}  // namespace morvex::conversion
