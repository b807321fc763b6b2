#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/station.h"
#include "decoders/point_records.h"
#include "gnss/time.h"
#include "rinex/site_events.h"

namespace morvex::conversion {
namespace {

using namespace core;
using decoders::ScanSiteOccupations;
using rinex::WriteSiteEvents;

namespace fs = std::filesystem;

constexpr int kWeek = 1750;

void PutLe(std::vector<std::uint8_t>& p, std::size_t at, const void* value, std::size_t n) {
  if (p.size() < at + n) p.resize(at + n);
  std::memcpy(p.data() + at, value, n);  // the test host is little-endian like the format
}

std::vector<std::uint8_t> Frame(std::vector<std::uint8_t> payload) {
  if (payload.size() < 37) payload.resize(37);
  std::vector<std::uint8_t> f(4 + payload.size());
  f[0] = 0x01;
  f[1] = 0x0B;
  f[2] = 0xF4;
  f[3] = static_cast<std::uint8_t>(payload.size());
  std::copy(payload.begin(), payload.end(), f.begin() + 4);
  unsigned sum = 0;
  for (auto b : f) sum += b;
  f.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  f.push_back(static_cast<std::uint8_t>((sum >> 8) & 0xFF));
  return f;
}

std::vector<std::uint8_t> Start(double tow, const std::string& name, double lat = 55.5,
                                double lon = 8.5, double h = 40.0) {
  std::vector<std::uint8_t> p(38, 0);
  p[0] = 6;
  const std::int32_t week = kWeek;
  PutLe(p, 1, &week, 4);
  PutLe(p, 5, &tow, 8);
  PutLe(p, 13, &lat, 8);
  PutLe(p, 21, &lon, 8);
  PutLe(p, 29, &h, 8);
  p[37] = static_cast<std::uint8_t>(name.size());
  p.insert(p.end(), name.begin(), name.end());
  return Frame(p);
}

std::vector<std::uint8_t> End(double tow) {
  std::vector<std::uint8_t> p(41, 0);
  p[0] = 7;
  const std::int32_t week = kWeek, value = 77;
  PutLe(p, 1, &week, 4);
  PutLe(p, 5, &tow, 8);
  PutLe(p, 37, &value, 4);
  return Frame(p);
}

std::vector<std::uint8_t> Height(float h) {
  std::vector<std::uint8_t> p(42, 0);
  p[0] = 12;
  PutLe(p, 38, &h, 4);
  return Frame(p);
}

class Scan {
 public:
  explicit Scan(const std::vector<std::vector<std::uint8_t>>& parts, double antenna_height = 1.5) {
    path_ = fs::temp_directory_path() / ("morvex-sites-" + std::to_string(::getpid()) + ".raw");
    std::ofstream out(path_, std::ios::binary);
    out << "noise\x01\x0B";
    for (const auto& part : parts)
      out.write(reinterpret_cast<const char*>(part.data()), part.size());
    out << "tail";
    out.close();
    station.m_antennaHeight = antenna_height;
    station.m_rawFile.reset(std::fopen(path_.c_str(), "rb"));
    ScanSiteOccupations(station);
  }
  ~Scan() { fs::remove(path_); }
  CStaPos station;

 private:
  fs::path path_;
};

Obs_Data EpochAt(double tow) {
  Obs_Data d = EmptyObsData();
  d.epoch.time = gnss::GpsWeekToTime(kWeek, tow);
  return d;
}

const std::string kMoving =
    "                            2  1\n"
    "  *** START MOVING ANTENNA ! ***                            COMMENT\n";

TEST(ScanSiteOccupations, FindsFramesAndSkipsDamagedOnes) {
  auto swapped = End(300);
  std::swap(swapped[swapped.size() - 1], swapped[swapped.size() - 2]);
  auto long_frame = Start(10, "LONG");
  long_frame[3] = 151;
  auto short_frame = Start(10, "SHRT");
  short_frame[3] = 36;
  const std::vector<std::uint8_t> stray = {0x01};  // a stray sync byte before a frame
  Scan scan({Start(100, "PT01"), long_frame, short_frame, stray, End(160), Height(2.25f),
             Start(200.5, "PT02"), swapped});
  ASSERT_EQ(scan.station.m_pointList.size(), 2u);
  EXPECT_EQ(scan.station.m_eventCount, 2);
  const PointInfo& first = scan.station.m_pointList[0];
  EXPECT_STREQ(first.name, "PT01");
  EXPECT_EQ(first.hasEnd, 1);
  EXPECT_EQ(first.endValue, 77);
  EXPECT_DOUBLE_EQ(first.antHeight, 1.5);
  EXPECT_DOUBLE_EQ(first.endTow, 160);
  double ecef[3];
  gnss::GeodeticDegreesToEcef(55.5, 8.5, 40.0, ecef);
  EXPECT_DOUBLE_EQ(first.ecef[0], ecef[0]);
  const PointInfo& second = scan.station.m_pointList[1];
  EXPECT_STREQ(second.name, "PT02");
  EXPECT_EQ(second.hasEnd, 0);               // its end record has swapped checksum bytes
  EXPECT_DOUBLE_EQ(second.antHeight, 2.25);  // the height record applies to later points
}

TEST(ScanSiteOccupations, HeightsThatCannotBeRightAreIgnored) {
  // A height of 1e20 m would print past its header columns: the start record
  // is damaged, and an antenna height record of 1e20 m is not taken.
  Scan scan({Start(100, "HIGH", 55.5, 8.5, 1e20), Height(1e20f), Start(200, "PT02"), End(260)});
  ASSERT_EQ(scan.station.m_pointList.size(), 1u);
  EXPECT_STREQ(scan.station.m_pointList[0].name, "PT02");
  EXPECT_DOUBLE_EQ(scan.station.m_pointList[0].antHeight, 1.5);
}

TEST(WriteSiteEvents, StartMovingSiteAndEndAroundAnOccupation) {
  Scan scan({Start(100, "PT01"), End(160)});
  std::string before_first, at_100, at_101, at_160, after;
  WriteSiteEvents(scan.station, EpochAt(0), before_first);
  for (int t = 1; t < 100; ++t) {
    std::string none;
    WriteSiteEvents(scan.station, EpochAt(t), none);
    EXPECT_EQ(none, "") << t;
  }
  WriteSiteEvents(scan.station, EpochAt(100), at_100);
  WriteSiteEvents(scan.station, EpochAt(101), at_101);
  WriteSiteEvents(scan.station, EpochAt(160), at_160);
  EXPECT_EQ(scan.station.m_eventCount, 0);
  WriteSiteEvents(scan.station, EpochAt(161), after);

  EXPECT_EQ(before_first, kMoving);
  double ecef[3];
  gnss::GeodeticDegreesToEcef(55.5, 8.5, 40.0, ecef);
  char position[64];
  std::snprintf(position, sizeof position, "%14.4f%14.4f%14.4f", ecef[0], ecef[1], ecef[2]);
  const std::string expected =
      "                            3  5\n"
      "PT01                                                        MARKER NAME         \n"
      "PT01                                                        MARKER NUMBER       \n" +
      std::string(position) + "                  APPROX POSITION XYZ \n" +
      "        1.5000        0.0000        0.0000                  ANTENNA: DELTA H/E/N\n"
      "  *** NEW SITE OCCUPATION FOLLOWS ! ***                     COMMENT\n";
  EXPECT_EQ(at_100, expected);
  EXPECT_EQ(at_101, "");
  EXPECT_EQ(at_160, kMoving);
  EXPECT_EQ(after, "");
}

TEST(WriteSiteEvents, OpenEndedOccupationEndsAfterItsSiteEvent) {
  Scan scan({Start(100.5, "OPEN")});
  std::string out;
  WriteSiteEvents(scan.station, EpochAt(99), out);
  EXPECT_EQ(out, kMoving);
  out.clear();
  WriteSiteEvents(scan.station, EpochAt(100), out);  // 100.5 - 100 < 0.9
  EXPECT_NE(out.find("OPEN"), std::string::npos);
  EXPECT_EQ(scan.station.m_eventCount, 0);
}

}  // namespace
}  // namespace morvex::conversion
