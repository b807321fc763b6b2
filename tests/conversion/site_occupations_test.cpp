#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/os_files.h"
#include "core/station.h"
#include "decoders/point_records.h"
#include "gnss/coordinates.h"
#include "gnss/time.h"
#include "rinex/site_events.h"
#include "rinex/text_writer.h"
#include "tests/support/point_record_builder.h"

namespace morvex::conversion {
namespace {

using namespace core;
using decoders::ScanSiteOccupations;
using rinex::WriteSiteEvents;

namespace fs = std::filesystem;

constexpr int kWeek = 1750;

std::vector<std::uint8_t> Start(double tow, const std::string& name, double lat = 55.5,
                                double lon = 8.5, double h = 40.0) {
  return testing::PointStart(kWeek, tow, name, lat, lon, h);
}
std::vector<std::uint8_t> End(double tow) { return testing::PointEnd(kWeek, tow); }
std::vector<std::uint8_t> Height(float h) { return testing::PointHeight(h); }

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
    station.m_rawFile.reset(core::OpenFile(path_, "rb"));
    ScanSiteOccupations(station, run);
  }
  ~Scan() {
    station.m_rawFile.reset();  // Windows removes no file that is open
    fs::remove(path_);
  }
  CStaPos station;
  core::FileRun run;
  // Where the event writer stands in the observation file being written.
  rinex::SiteEventState events;

 private:
  fs::path path_;
};

// The event records written before `epoch`, with "\n" line ends.
std::string Events(Scan& scan, const Obs_Data& epoch) {
  const fs::path path =
      fs::temp_directory_path() / ("morvex-events-" + std::to_string(::getpid()) + ".txt");
  rinex::TextWriter out;
  EXPECT_TRUE(out.Open(path).ok());
  WriteSiteEvents(scan.station, scan.events, epoch.epoch, out);
  EXPECT_TRUE(out.Commit().ok());
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();  // Windows removes no file that is open
  fs::remove(path);
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return lines;
}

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

// The decoder's reading feeds the scan in blocks: fed in pieces of any size,
// frames cut by a piece's end included, the scan finds what one look at the
// whole input finds.
TEST(ScanSiteOccupations, PiecesOfAnySizeFindTheSameOccupations) {
  std::vector<std::uint8_t> input = {'n', 0x01, 0x0B, 0x01, 0x0B, 0xF4};
  auto add = [&input](const std::vector<std::uint8_t>& bytes) {
    input.insert(input.end(), bytes.begin(), bytes.end());
  };
  for (int k = 0; k < 6; ++k) {
    add(Start(100 + 100 * k, "P" + std::to_string(k)));
    if (k % 2 == 0) add({0x01});  // a stray sync byte right before the next frame
    add(Height(1.0f + k));
    add(End(150 + 100 * k));
    auto damaged = Start(170 + 100 * k, "BAD");
    damaged[10] ^= 0x40;  // checksum no longer matches
    add(damaged);
  }
  add(Start(900, "OPEN"));  // no end: appended by Finish
  auto summary = [](const CStation& station) {
    std::string text = std::to_string(station.m_eventCount) + ":";
    for (const PointInfo& p : station.m_pointList) {
      text += std::string(p.name) + "/" + std::to_string(p.startTow) + "/" +
              std::to_string(p.endTow) + "/" + std::to_string(p.hasEnd) + "/" +
              std::to_string(p.antHeight) + " ";
    }
    return text;
  };
  CStaPos whole;
  whole.m_antennaHeight = 0.5;
  decoders::PointRecordScanner one(whole);
  one.Scan(input);
  one.Finish();
  const std::string expected = summary(whole);
  ASSERT_EQ(whole.m_pointList.size(), 7u) << expected;
  for (std::size_t piece : {1u, 2u, 3u, 155u, 156u, 157u, 311u, 4096u}) {
    SCOPED_TRACE(piece);
    CStaPos station;
    station.m_antennaHeight = 0.5;
    decoders::PointRecordScanner scanner(station);
    for (std::size_t at = 0; at < input.size(); at += piece) {
      const std::size_t n = std::min(piece, input.size() - at);
      scanner.Scan(std::span<const std::uint8_t>(input.data() + at, n));
    }
    scanner.Finish();
    EXPECT_EQ(summary(station), expected);
  }
}

TEST(ScanSiteOccupations, HeightsThatCannotBeRightAreIgnored) {
  // A height of 1e20 m would print past its header columns: the start record
  // is damaged, and an antenna height record of 1e20 m is not taken.
  Scan scan({Start(100, "HIGH", 55.5, 8.5, 1e20), Height(1e20f), Start(200, "PT02"), End(260)});
  ASSERT_EQ(scan.station.m_pointList.size(), 1u);
  EXPECT_STREQ(scan.station.m_pointList[0].name, "PT02");
  EXPECT_DOUBLE_EQ(scan.station.m_pointList[0].antHeight, 1.5);
}

// The site event of PT01 (55.5 N, 8.5 E, 40 m, antenna 1.5 m) after its
// event line.
std::string SiteRecords() {
  double ecef[3];
  gnss::GeodeticDegreesToEcef(55.5, 8.5, 40.0, ecef);
  char position[64];
  std::snprintf(position, sizeof position, "%14.4f%14.4f%14.4f", ecef[0], ecef[1], ecef[2]);
  return "PT01                                                        MARKER NAME         \n"
         "PT01                                                        MARKER NUMBER       \n" +
         std::string(position) + "                  APPROX POSITION XYZ \n" +
         "        1.5000        0.0000        0.0000                  ANTENNA: DELTA H/E/N\n"
         "  *** NEW SITE OCCUPATION FOLLOWS ! ***                     COMMENT\n";
}

// RINEX 2 keeps the flag in column 29 and blank epoch fields; RINEX 3 readers
// need ">" in column 1, the flag in column 32 and the record count in columns
// 33-35, and some read the epoch fields of every such line: they carry the
// event's time (GPS week 1750 begins on 2013-07-21). The opening move has no
// time of its own and takes that of the first epoch.
TEST(WriteSiteEvents, StartMovingSiteAndEndAroundAnOccupationInBothVersions) {
  struct Case {
    double version;
    std::string opening_line, site_line, moving_line;
  };
  const Case cases[] = {
      {2.11, std::string(28, ' ') + "2  1\n", std::string(28, ' ') + "3  5\n",
       std::string(28, ' ') + "2  1\n"},
      {3.02, "> 2013 07 21 00 00  0.0000000  2  1\n", "> 2013 07 21 00 01 40.0000000  3  5\n",
       "> 2013 07 21 00 02 40.0000000  2  1\n"},
  };
  const std::string comment =
      "  *** START MOVING ANTENNA ! ***                            COMMENT\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Scan scan({Start(100, "PT01"), End(160)});
    scan.station.m_rinexVersion = c.version;
    const std::string before_first = Events(scan, EpochAt(0));
    for (int t = 1; t < 100; t += 7) EXPECT_EQ(Events(scan, EpochAt(t)), "") << t;
    const std::string at_100 = Events(scan, EpochAt(100));
    const std::string at_101 = Events(scan, EpochAt(101));
    const std::string at_160 = Events(scan, EpochAt(160));
    EXPECT_EQ(scan.station.m_eventCount, 0);
    const std::string after = Events(scan, EpochAt(161));

    EXPECT_EQ(before_first, c.opening_line + comment);
    EXPECT_EQ(at_100, c.site_line + SiteRecords());
    EXPECT_EQ(at_101, "");
    EXPECT_EQ(at_160, c.moving_line + comment);
    EXPECT_EQ(after, "");
  }
}

// The seconds of an event line are those of the point record, rounded to the
// field's seven decimals (a second that rounds up carries into the minute).
TEST(WriteSiteEvents, Rinex3EventLinesCarryThePointTimes) {
  struct Case {
    double start_tow, end_tow;
    const char* site_line;
    const char* moving_line;
  };
  const Case cases[] = {
      {100.5, 130.25, "> 2013 07 21 00 01 40.5000000  3  5", "> 2013 07 21 00 02 10.2500000  2  1"},
      {86399.99999999, 86459.00000004, "> 2013 07 22 00 00  0.0000000  3  5",
       "> 2013 07 22 00 00 59.0000000  2  1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.site_line);
    Scan scan({Start(c.start_tow, "PT01"), End(c.end_tow)});
    scan.station.m_rinexVersion = 3.05;
    Events(scan, EpochAt(0));
    const std::string site = Events(scan, EpochAt(c.start_tow));
    const std::string moving = Events(scan, EpochAt(c.end_tow));
    EXPECT_EQ(site.substr(0, site.find('\n')), c.site_line);
    EXPECT_EQ(moving.substr(0, moving.find('\n')), c.moving_line);
  }
}

TEST(WriteSiteEvents, OpenEndedOccupationEndsAfterItsSiteEvent) {
  Scan scan({Start(100.5, "OPEN")});
  EXPECT_EQ(Events(scan, EpochAt(99)), kMoving);
  EXPECT_NE(Events(scan, EpochAt(100)).find("OPEN"), std::string::npos);  // 0.5 < 0.9
  EXPECT_EQ(scan.station.m_eventCount, 0);
}

// Values no F14.4 field can hold come only from damaged records; they are
// ignored like values that are not numbers, so every announced record is
// written and no line is wider than 80 columns.
TEST(WriteSiteEvents, DamagedValuesNeverWidenOrMiscountTheRecords) {
  Scan scan({Start(10, "HUGE", 55.5, 8.5, 1e300), Height(1e30f), Start(20, "BAD\nNAME"), End(30)},
            1e20);
  ASSERT_EQ(scan.station.m_pointList.size(), 1u);
  const PointInfo& p = scan.station.m_pointList[0];
  EXPECT_STREQ(p.name, "BAD\nNAME");
  EXPECT_DOUBLE_EQ(p.antHeight, 0.0);  // neither the container's 1e20 nor the record's 1e30

  scan.station.m_rinexVersion = 3.02;
  const std::string text = Events(scan, EpochAt(0)) + Events(scan, EpochAt(20));
  std::istringstream lines(text);
  std::string line;
  int event_lines = 0, announced = 0, records = 0;
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 80u) << line;
    if (!line.empty() && line[0] == '>') {
      ++event_lines;
      announced += std::stoi(line.substr(32, 3));
    } else {
      ++records;
    }
  }
  EXPECT_EQ(event_lines, 2);
  EXPECT_EQ(records, announced);
  EXPECT_NE(text.find("BAD NAME"), std::string::npos);
}

}  // namespace
}  // namespace morvex::conversion
