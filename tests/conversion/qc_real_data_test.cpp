// The quality check on real RINEX files of tests/data, against figures
// worked out by hand from the file's own values.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/qc_files.h"
#include "conversion_test_util.h"
#include "gnss/time.h"

namespace morvex::conversion {
namespace {

namespace fs = std::filesystem;

constexpr double MULTIPATH_TOLERANCE_M = 1e-4;
constexpr double SPEED_OF_LIGHT_M_S = 299792458.0;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// DELF with its navigation companion (CBW1 of the same day) in a scratch
// folder; `keep` chooses the epochs by their header line.
template <typename Keep>
fs::path CopyDelf(const testing::Folder& folder, Keep keep) {
  const std::string text = ReadText(fs::path(MORVEX_TEST_DATA) / "delf0010.21o");
  std::ofstream out(folder.path() / "delf0010.21o", std::ios::binary);
  std::istringstream lines(text);
  std::string line;
  bool header = true;
  bool kept = true;
  while (std::getline(lines, line)) {
    if (!header && line.rfind(" 21  1  1", 0) == 0) kept = keep(line);
    if (header || kept) out << line << "\n";
    if (line.find("END OF HEADER") != std::string::npos) header = false;
  }
  fs::copy_file(fs::path(MORVEX_TEST_DATA) / "cbw10010.21n", folder.path() / "delf0010.21n");
  return folder.path() / "delf0010.21o";
}

core::GnssTime DelfTime(int minute, int second) {
  return gnss::CalendarToTime(
      {2021, 1, 1, 0, static_cast<double>(minute), static_cast<double>(second)});
}

const QcSatelliteFigures* Satellite(const QcReport& report, const std::string& id) {
  for (const QcSatelliteFigures& s : report.satellites) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

// G11 of delf0010.21o, 00:38:00 to 00:52:00: C1 (m), L1 and L2 (cycles) as
// the file has them. The receiver (TPS ODYSSEY_E) steps its clock by 1 ms
// with codes and phases together: between 00:47:00 and 00:47:30 every value
// leaps by about 300 km.
struct DelfRow {
  const char* time;
  double c1_m;
  double l1_cycles;
  double l2_cycles;
};
constexpr DelfRow G11_ARC[] = {
    {"00:38:00", 22606776.804, 118799413.467, 92570992.359},
    {"00:38:30", 22581742.683, 118667859.023, 92468482.394},
    {"00:39:00", 22556741.868, 118536477.933, 92366107.549},
    {"00:39:30", 22531774.192, 118405272.124, 92263869.266},
    {"00:40:00", 22506840.868, 118274243.683, 92161769.19},
    {"00:40:30", 22481940.093, 118143394.118, 92059808.512},
    {"00:41:00", 22457074.745, 118012724.434, 91957987.986},
    {"00:41:30", 22432244.471, 117882236.342, 91856308.958},
    {"00:42:00", 22407447.691, 117751931.621, 91754772.809},
    {"00:42:30", 22382685.927, 117621809.395, 91653378.861},
    {"00:43:00", 22357960.274, 117491873.84, 91552130.385},
    {"00:43:30", 22333270.027, 117362126.124, 91451028.28},
    {"00:44:00", 22308616.016, 117232568.388, 91350074.199},
    {"00:44:30", 22283998.265, 117103199.614, 91249267.361},
    {"00:45:00", 22259416.476, 116974023.548, 91148610.683},
    {"00:45:30", 22234872.039, 116845040.916, 91048104.738},
    {"00:46:00", 22210363.922, 116716253.269, 90947750.741},
    {"00:46:30", 22185894.22, 116587661.07, 90847549.046},
    {"00:47:00", 22161461.342, 116459267.654, 90747502.243},
    {"00:47:30", 22436860.004, 117906496.972, 91875213.405},
    {"00:48:00", 22412503.503, 117778502.839, 91775477.735},
    {"00:48:30", 22388185.497, 117650710.325, 91675899.156},
    {"00:49:00", 22363906.865, 117523123.138, 91576480.571},
    {"00:49:30", 22339667.109, 117395743.264, 91477223.533},
    {"00:50:00", 22315467.166, 117268571.115, 91378128.355},
    {"00:50:30", 22291306.84, 117141607.086, 91279195.355},
    {"00:51:00", 22267186.519, 117014853.994, 91180426.721},
    {"00:51:30", 22243106.619, 116888311.588, 91081822.256},
    {"00:52:00", 22219067.192, 116761984.012, 90983385.183},
};

// MP1 = C1 - (1 + 2/(a-1)) l1 L1 + 2/(a-1) l2 L2, a = (f1/f2)^2, RMS about
// the arc's mean.
double HandMp1Rms(const DelfRow* rows, std::size_t count) {
  const double f1 = 1575.42e6;
  const double f2 = 1227.60e6;
  const double a = (f1 / f2) * (f1 / f2);
  std::vector<double> mp;
  for (std::size_t i = 0; i < count; ++i) {
    mp.push_back(rows[i].c1_m - (1 + 2 / (a - 1)) * SPEED_OF_LIGHT_M_S / f1 * rows[i].l1_cycles +
                 2 / (a - 1) * SPEED_OF_LIGHT_M_S / f2 * rows[i].l2_cycles);
  }
  double mean = 0;
  for (const double v : mp) mean += v / static_cast<double>(mp.size());
  double squares = 0;
  for (const double v : mp) squares += (v - mean) * (v - mean);
  return std::sqrt(squares / static_cast<double>(mp.size()));
}

TEST(QualityCheckRealDataTest, DelfMultipathAndClockJumpsAgreeWithTheHandFigures) {
  testing::Folder folder("qc-delf");
  const fs::path input = CopyDelf(folder, [](const std::string&) { return true; });
  const QcFileResult result = CheckRinexFile(input, {});
  ASSERT_EQ(result.status, ConversionStatus::kFinished) << result.message;
  const QcReport& report = result.report;

  const QcSatelliteFigures* g11 = Satellite(report, "G11");
  ASSERT_NE(g11, nullptr);
  EXPECT_EQ(g11->epochs, 29);
  EXPECT_EQ(g11->arcs, 1);
  EXPECT_EQ(g11->slips, 0);
  const double hand = HandMp1Rms(G11_ARC, std::size(G11_ARC));
  EXPECT_NEAR(hand, 0.3034, 0.0001);  // worked out once more by a short script
  EXPECT_NEAR(g11->multipathRms_m[0], hand, MULTIPATH_TOLERANCE_M);

  // The table shows the step: C1 leaps by 1 ms of light beyond its trend.
  const double leap = (G11_ARC[19].c1_m - G11_ARC[18].c1_m) - (G11_ARC[18].c1_m - G11_ARC[17].c1_m);
  EXPECT_NEAR(leap / (SPEED_OF_LIGHT_M_S * 1e-3), 1.0, 0.01);
  // The same steps in every satellite's values, at 00:02:00, 00:24:30 and
  // 00:47:30: clock jumps, not slips.
  ASSERT_EQ(report.clockJumps.size(), 3u);
  EXPECT_EQ(report.clockJumps[0].time, DelfTime(2, 0));
  EXPECT_EQ(report.clockJumps[1].time, DelfTime(24, 30));
  EXPECT_EQ(report.clockJumps[2].time, DelfTime(47, 30));
  for (const QcClockJump& jump : report.clockJumps) EXPECT_EQ(jump.milliseconds, 1.0);

  // G13 loses L2 at 00:18:30 and 00:20:00; each time it comes back slipped.
  // By hand from the file (C1, P2, L1, L2): the geometry-free phase L1 - L2
  // goes from -3.485 m (00:18:00) to -4.967 m (00:19:00) and from -4.964 m
  // (00:19:30) to -5.963 m (00:20:30), against centimetres from epoch to
  // epoch elsewhere; Melbourne-Wuebbena from -14 to -21 and from -19 to -26
  // wide-lane cycles. No other satellite slips.
  ASSERT_EQ(report.slipMarks.size(), 2u);
  EXPECT_EQ(report.slipMarks[0].sat, core::SatelliteNumber(13, core::SYS_GPS));
  EXPECT_EQ(gnss::TimeAdd(report.first, report.slipMarks[0].t_s), DelfTime(19, 0));
  EXPECT_EQ(gnss::TimeAdd(report.first, report.slipMarks[1].t_s), DelfTime(20, 30));
  const QcSatelliteFigures* g13 = Satellite(report, "G13");
  ASSERT_NE(g13, nullptr);
  EXPECT_EQ(g13->slipsGeometryFree, 2);
  EXPECT_EQ(g13->slipsWideLane, 2);
  EXPECT_EQ(report.slips, 2);

  // A geodetic station: plausible figures.
  EXPECT_GT(report.mp1Rms_m, 0.1);
  EXPECT_LT(report.mp1Rms_m, 1.0);
  EXPECT_GT(report.completenessAboveMask_pct, 90.0);
  EXPECT_EQ(report.epochsExpected, 105);
  EXPECT_EQ(report.epochsPresent, 105);
  EXPECT_TRUE(report.gaps.empty());
  EXPECT_EQ(result.outputs.size(), 2u);
  EXPECT_TRUE(fs::exists(folder.path() / "delf0010.21o.qc.json"));
  EXPECT_TRUE(fs::exists(folder.path() / "delf0010.21o.qc.html"));
}

TEST(QualityCheckRealDataTest, DelfWithTenMinutesCutOutListsTheGap) {
  testing::Folder folder("qc-delf-gap");
  // Epochs 00:20:00 to 00:29:30 (20 of 105) left out.
  const fs::path input = CopyDelf(folder, [](const std::string& line) {
    const int minute = std::stoi(line.substr(13, 2));
    return minute < 20 || minute >= 30;
  });
  const QcFileResult result = CheckRinexFile(input, folder.path() / "reports");
  ASSERT_EQ(result.status, ConversionStatus::kFinished) << result.message;
  const QcReport& report = result.report;
  EXPECT_EQ(report.epochsExpected, 105);
  EXPECT_EQ(report.epochsPresent, 85);
  EXPECT_NEAR(report.completeness_pct, 100.0 * 85 / 105, 1e-9);
  ASSERT_EQ(report.gaps.size(), 1u);
  EXPECT_EQ(report.gaps[0].from, DelfTime(19, 30));
  EXPECT_EQ(report.gaps[0].to, DelfTime(30, 0));
  EXPECT_DOUBLE_EQ(report.gaps[0].seconds, 630.0);
  // Every satellite seen on both sides has two arcs.
  const QcSatelliteFigures* g07 = Satellite(report, "G07");
  ASSERT_NE(g07, nullptr);
  EXPECT_EQ(g07->arcs, 2);
  EXPECT_TRUE(fs::exists(folder.path() / "reports" / "delf0010.21o.qc.json"));
}

TEST(QualityCheckRealDataTest, EsbcMixedFileIsPlausible) {
  testing::Folder folder("qc-esbc");
  for (const char* name :
       {"ESBC00DNK_R_20201770000_02H_30S_MO.rnx", "ESBC00DNK_R_20201770000_01D_MN.rnx"}) {
    fs::copy_file(fs::path(MORVEX_TEST_DATA) / name, folder.path() / name);
  }
  const QcFileResult result =
      CheckRinexFile(folder.path() / "ESBC00DNK_R_20201770000_02H_30S_MO.rnx", {});
  ASSERT_EQ(result.status, ConversionStatus::kFinished) << result.message;
  const QcReport& report = result.report;
  EXPECT_EQ(report.epochsPresent, 240);
  EXPECT_GT(report.mp1Rms_m, 0.1);
  EXPECT_LT(report.mp1Rms_m, 1.0);
  EXPECT_GT(report.completenessAboveMask_pct, 90.0);
  EXPECT_GT(report.observationsPerSlip, 200);
  EXPECT_TRUE(report.clockJumps.empty());
  // The header's position (the station's adopted coordinates) against one
  // from the codes and broadcast orbits: metres apart, not more.
  ASSERT_TRUE(report.hasComputedPosition);
  for (const double d : report.positionDifference_m) EXPECT_LT(std::fabs(d), 10.0);
  EXPECT_EQ(result.outputs.front(),
            (folder.path() / "ESBC00DNK_R_20201770000_02H_30S_MO.qc.json").string());
}

}  // namespace
}  // namespace morvex::conversion
