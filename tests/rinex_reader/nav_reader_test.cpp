/*
 * Checks the navigation reader. RINEX 2 and 3 navigation text is built with the fixture helpers,
 * written to a temporary file, and decoded by ReadRinexFile into a CStaPos. The test then inspects
 * the station's ephemeris lists, counts, latest-per-satellite arrays, header values and not-kept
 * phrases. StoreNavEphemeris and StoreGlonassEphemeris are also called directly on value arrays to
 * pin down which records are refused. GpsValues and GlonassValues give complete records in file
 * order. Shorter and WithField damage those records to test cut-off or malformed input.
 */
#include "rinex/reader/nav_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/station.h"
#include "gnss/time.h"
#include "rinex/reader/reader.h"
#include "rinex_fixture.h"

namespace morvex::rinex {
namespace {

using testing::EndOfHeader;
using testing::HeaderLine;
using testing::NavRecord;

// The rewind makes reading start at the first byte written. The FileRun is a throwaway whose
// status is not checked. A failed ASSERT_NE here only returns from this helper, not from the
// calling test.
void ReadText(core::CStation& station, const std::string& text) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  core::FileRun run;
  ReadRinexFile(station, run, file);
  std::fclose(file);
}

// A GPS record of 2021-01-01 02:00:00 (GPS week 2138, 439200 s of week).
std::vector<double> GpsValues(double iode) {
  // The values follow the file's field order after the epoch line, and the iode argument fills
  // both index 3 (IODE) and index 26 (IODC). Index 27 is the transmission time, 432978 s of week
  // 2138, which the test expects as 00:16:18 on 2021-01-01. Index 28 is the fit interval of 4.
  return {7.874774746600e-04,
          -5.911715561520e-12,
          0.0,
          iode,
          -7.362500000000e+01,
          4.318037039040e-09,
          2.893520298160e-02,
          -3.784894943240e-06,
          1.022444642150e-02,
          1.076608896260e-06,
          5.153693731310e+03,
          4.392000000000e+05,
          -2.048909664150e-08,
          -8.087355908090e-01,
          1.639127731320e-07,
          9.827409334590e-01,
          3.673750000000e+02,
          8.219747770630e-01,
          -8.439637433360e-09,
          -3.007268045700e-10,
          1.0,
          2138.0,
          0.0,
          2.0,
          0.0,
          5.122274160390e-09,
          iode,
          4.329780000000e+05,
          4.0,
          0.0,
          0.0};
}

// A GLONASS record: -tau, gamma, frame time, then x, vx, ax, health, y, vy, ay,
// channel, z, vz, az, age.
std::vector<double> GlonassValues(double frameTime, double channel) {
  // The frameTime and channel arguments land at index 2 and 10. Positions, velocities and
  // accelerations are in file units, and the reader scales them by 1000.
  return {-1.0e-05, 1.0e-12, frameTime, 10000.0, 1.5, 1.0e-09,  0.0, -20000.0,
          -0.5,     2.0e-09, channel,   5000.0,  3.0, -3.0e-09, 0.0};
}

const std::string V2_NAV_VERSION =
    HeaderLine("     2.11           N: GPS NAV DATA", "RINEX VERSION / TYPE");
const std::string V3_NAV_VERSION =
    HeaderLine("     3.04           NAVIGATION DATA     M (MIXED)", "RINEX VERSION / TYPE");

// A shorter vector makes NavRecord write fewer fields. This models a short last line, or a record
// cut off by the next record or by the end of the file.
std::vector<double> Shorter(std::vector<double> values, std::size_t count) {
  values.resize(count);
  return values;
}

// m_gpsEphList keeps every record in file order, while m_gpsEph holds one entry per PRN at index
// PRN-1, and the second PRN 1 record (IODE 53, 04:00) replaces the first.
TEST(NavReader, Rinex2GpsRecords) {
  const std::vector<double> first = GpsValues(52);
  const std::string text = V2_NAV_VERSION + EndOfHeader() +
                           NavRecord(false, " 1", 2021, 1, 1, 2, 0, 0, first) +
                           // The fit interval is often left out; the short last line reads it as 0.
                           NavRecord(false, " 7", 2021, 1, 1, 0, 0, 0, Shorter(GpsValues(10), 28)) +
                           NavRecord(false, " 1", 2021, 1, 1, 4, 0, 0, GpsValues(53));
  core::CStaPos station;
  ReadText(station, text);
  ASSERT_EQ(station.m_gpsEphNum, 3);
  ASSERT_EQ(station.m_gpsEphList.size(), 3u);
  EXPECT_EQ(station.m_gpsEph[0].iode, 53);  // the later record of PRN 1
  EXPECT_EQ(station.m_gpsEph[6].iode, 10);
  EXPECT_DOUBLE_EQ(station.m_gpsEphList[1].fit, 0.0);

  const core::eph_t& eph = station.m_gpsEphList[0];
  EXPECT_EQ(eph.sat, 1);
  EXPECT_EQ(eph.iode, 52);
  EXPECT_EQ(eph.iodc, 52);
  EXPECT_EQ(eph.week, 2138);
  EXPECT_EQ(eph.l2_codes, 1);
  EXPECT_EQ(eph.health, 0);
  EXPECT_EQ(eph.ura_index, 0);  // 2.0 m
  EXPECT_DOUBLE_EQ(eph.af0, first[0]);
  EXPECT_DOUBLE_EQ(eph.af1, first[1]);
  EXPECT_DOUBLE_EQ(eph.crs, first[4]);
  EXPECT_DOUBLE_EQ(eph.delta_n, first[5]);
  EXPECT_DOUBLE_EQ(eph.m0, first[6]);
  EXPECT_DOUBLE_EQ(eph.cuc, first[7]);
  EXPECT_DOUBLE_EQ(eph.e, first[8]);
  EXPECT_DOUBLE_EQ(eph.cus, first[9]);
  EXPECT_DOUBLE_EQ(eph.sqrt_a, first[10]);
  // The semi-major axis is derived by squaring sqrt A.
  EXPECT_DOUBLE_EQ(eph.a, first[10] * first[10]);
  EXPECT_DOUBLE_EQ(eph.toe_sow, 439200.0);
  EXPECT_DOUBLE_EQ(eph.cic, first[12]);
  EXPECT_DOUBLE_EQ(eph.omega0, first[13]);
  EXPECT_DOUBLE_EQ(eph.cis, first[14]);
  EXPECT_DOUBLE_EQ(eph.i0, first[15]);
  EXPECT_DOUBLE_EQ(eph.crc, first[16]);
  EXPECT_DOUBLE_EQ(eph.omega, first[17]);
  EXPECT_DOUBLE_EQ(eph.omega_dot, first[18]);
  EXPECT_DOUBLE_EQ(eph.idot, first[19]);
  EXPECT_DOUBLE_EQ(eph.tgd[0], first[25]);
  EXPECT_DOUBLE_EQ(eph.fit, 4.0);
  const core::GnssTime toc = gnss::CalendarToTime({2021, 1, 1, 2, 0, 0});
  EXPECT_EQ(eph.toc.time, toc.time);
  EXPECT_EQ(eph.toe.time, toc.time);  // toe 439200 s of week 2138 is the same instant
  // Index 27 gives 432978 s of week, which is 00:16:18.
  EXPECT_EQ(eph.t_trans.time, gnss::CalendarToTime({2021, 1, 1, 0, 16, 18}).time);
}

TEST(NavReader, Rinex3MixedRecords) {
  std::vector<double> galileo = GpsValues(100);
  galileo[26] = 7.0e-09;  // BGD E5b/E1
  // The fifth line for this record is appended by hand after the NavRecord text.
  std::vector<double> extraLineGlonass = GlonassValues(345600, 1);
  const std::string text =
      V3_NAV_VERSION + EndOfHeader() + NavRecord(true, "G01", 2021, 1, 1, 2, 0, 0, GpsValues(52)) +
      NavRecord(true, "R05", 2021, 1, 1, 0, 15, 0, GlonassValues(431100, 1)) +
      NavRecord(true, "C10", 2021, 1, 1, 0, 0, 0, GpsValues(1)) +
      NavRecord(true, "E11", 2021, 1, 1, 2, 0, 0, galileo) +
      NavRecord(true, "E12", 2021, 1, 1, 2, 0, 0, GpsValues(1023)) +  // IODnav has 10 bits
      // SBAS records have four lines; the record after one must not be lost.
      NavRecord(true, "S20", 2021, 1, 1, 0, 0, 0, Shorter(GlonassValues(0, 0), 15)) +
      NavRecord(true, "J01", 2021, 1, 1, 2, 0, 0, GpsValues(60)) +
      NavRecord(true, "G02", 2021, 1, 1, 2, 0, 0, GpsValues(61)) +
      NavRecord(true, "R06", 2021, 1, 1, 0, 15, 0, GlonassValues(431100, 250)) +
      NavRecord(true, "R07", 2021, 1, 1, 0, 15, 0, GlonassValues(431100, 14)) +
      // RINEX 3.05 adds a fifth line to GLONASS records.
      NavRecord(true, "R08", 2021, 1, 1, 0, 15, 0, extraLineGlonass) +
      "                         .999999999999E+09 1.500000000000E+01\n" +
      NavRecord(true, "G03", 2021, 1, 1, 2, 0, 0, GpsValues(62));
  core::CStaPos station;
  ReadText(station, text);

  std::vector<int> sats;
  for (const core::eph_t& eph : station.m_gpsEphList) sats.push_back(eph.sat);
  // Kept records stay in file order, and J01 maps to QZSS PRN 193.
  const std::vector<int> expected = {1,
                                     core::SatelliteNumber(11, core::SYS_GALILEO),
                                     core::SatelliteNumber(12, core::SYS_GALILEO),
                                     core::SatelliteNumber(193, core::SYS_QZSS),
                                     2,
                                     3};
  EXPECT_EQ(sats, expected);
  EXPECT_EQ(station.m_gpsEphNum, 6);
  EXPECT_EQ(station.m_bdsEphNum, 0);
  EXPECT_TRUE(station.m_bdsEphList.empty());
  ASSERT_EQ(station.m_gpsEphList.size(), 6u);
  const core::eph_t& e11 = station.m_gpsEphList[1];
  EXPECT_EQ(e11.iode, 100);
  // For Galileo, index 26 holds the BGD, which goes to tgd[1], so the IODC stays 0.
  EXPECT_EQ(e11.iodc, 0);
  EXPECT_DOUBLE_EQ(e11.tgd[1], 7.0e-09);
  EXPECT_EQ(station.m_gpsEphList[2].iode, 1023);
  // Only GPS records have a latest-ephemeris entry.
  EXPECT_EQ(station.m_gpsEph[0].iode, 52);
  EXPECT_EQ(station.m_gpsEph[1].iode, 61);

  ASSERT_EQ(station.m_gloEphNum, 3);
  ASSERT_EQ(station.m_gloEphList.size(), 3u);
  // R05, R06 and R08 become 37, 38 and 40. Channel 250 is stored as -6, and m_gloEph is indexed by
  // slot minus one.
  EXPECT_EQ(station.m_gloEphList[0].sat, 37);
  EXPECT_EQ(station.m_gloEphList[1].sat, 38);
  EXPECT_EQ(station.m_gloEphList[1].freq_channel, -6);
  EXPECT_EQ(station.m_gloEphList[2].sat, 40);
  EXPECT_EQ(station.m_gloEph[4].sat, 37);

  // What was read over is named: R07's channel 14 is no channel.
  const std::vector<std::string> notKept = {
      "1 GLONASS navigation record not kept (unusable values)",
      "1 BeiDou navigation record not kept", "1 SBAS navigation record not kept"};
  EXPECT_EQ(station.m_notKept.Phrases(), notKept);
}

// The file gives 16 leap seconds and a record epoch of 00:44:59 UTC. toe is that epoch rounded to
// the quarter hour, plus 16 s. tof comes from the frame time of 2670 s of the day, plus the same
// 16 s.
TEST(NavReader, GlonassRecordTimesAndUnits) {
  const std::string text =
      HeaderLine("     2.11           GLONASS NAV DATA", "RINEX VERSION / TYPE") +
      HeaderLine("    16", "LEAP SECONDS") + EndOfHeader() +
      // 00:44:59 UTC; frame time 00:44:30 as seconds of the day.
      NavRecord(false, " 3", 2013, 8, 15, 0, 44, 59, GlonassValues(2670, 250));
  core::CStaPos station;
  ReadText(station, text);
  // Leap seconds from a GLONASS navigation header are stored in m_obsLeapSeconds.
  EXPECT_EQ(station.m_obsLeapSeconds, 16);
  ASSERT_EQ(station.m_gloEphNum, 1);
  const core::geph_t& geph = station.m_gloEphList[0];
  EXPECT_EQ(geph.sat, 35);
  // The nearest quarter hour, 00:45:00 UTC, is 00:45:16 GPS time.
  EXPECT_EQ(geph.toe.time, gnss::CalendarToTime({2013, 8, 15, 0, 45, 16}).time);
  // The frame time of 2670 s is 00:44:30 UTC, which is 00:44:46 after adding 16 s.
  EXPECT_EQ(geph.tof.time, gnss::CalendarToTime({2013, 8, 15, 0, 44, 46}).time);
  EXPECT_EQ(geph.freq_channel, -6);
  // The file holds -tau (-1e-05), so the stored value has its sign flipped.
  EXPECT_DOUBLE_EQ(geph.tau_n, 1.0e-05);
  EXPECT_DOUBLE_EQ(geph.gamma_n, 1.0e-12);
  // Position 10000 km is stored as 10000e3 m. Velocity and acceleration are scaled the same way.
  EXPECT_DOUBLE_EQ(geph.pos[0], 10000.0e3);
  EXPECT_DOUBLE_EQ(geph.pos[1], -20000.0e3);
  EXPECT_DOUBLE_EQ(geph.pos[2], 5000.0e3);
  EXPECT_DOUBLE_EQ(geph.vel[0], 1.5e3);
  EXPECT_DOUBLE_EQ(geph.vel[2], 3.0e3);
  EXPECT_DOUBLE_EQ(geph.acc[1], 2.0e-06);
  EXPECT_EQ(station.m_gloEph[2].sat, 35);
}

// Channels from -7 to 13 are kept as they are. 250 and 249 are taken as 250-256 = -6 and 249-256 =
// -7. 248, 14 and 1e12 make the record refused, and nothing is stored.
TEST(NavReader, GlonassFrequencyChannels) {
  struct Case {
    double channel;
    bool stored;
    int expected;
  };
  const Case cases[] = {{250, true, -6}, {249, true, -7}, {248, false, 0}, {14, false, 0},
                        {13, true, 13},  {-7, true, -7},  {0, true, 0},    {1e12, false, 0}};
  const core::GnssTime toc = gnss::CalendarToTime({2021, 1, 1, 0, 15, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    core::CStaPos station;
    const std::vector<double> values = GlonassValues(0, c.channel);
    EXPECT_EQ(StoreGlonassEphemeris(station, 33, toc, values.data(), 3), c.stored);
    EXPECT_EQ(station.m_gloEphNum, c.stored ? 1 : 0);
    if (c.stored) {
      EXPECT_EQ(station.m_gloEphList[0].freq_channel, c.expected);
    }
  }
}

// Each case spoils one value of a good record. The spoilers are a non-finite value, sqrt A whose
// square overflows (1e200 squared is inf), an IODE above 255 for GPS or QZSS, an IODC or Galileo
// IODnav above 1023, a negative IODE, an absurd week, BeiDou or SBAS satellites, and satellite 0.
// Every case must return false and leave the station empty.
TEST(NavReader, UnusableRecordsAreDropped) {
  struct Case {
    const char* name;
    int index;
    double value;
    int sat;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"not finite sqrt A", 10, nan, 1},
      {"infinite clock", 0, inf, 1},
      {"square of sqrt A overflows", 10, 1e200, 1},
      {"IODC above 1023", 26, 1024, 1},
      {"IODE above 255", 3, 256, 1},
      {"QZSS IODE above 255", 3, 256, core::SatelliteNumber(193, core::SYS_QZSS)},
      {"Galileo IODnav above 1023", 3, 1024, core::SatelliteNumber(12, core::SYS_GALILEO)},
      {"negative IODE", 3, -1, 1},
      {"garbage week", 21, 1e15, 1},
      {"BeiDou", 3, 1, core::SatelliteNumber(10, core::SYS_BEIDOU)},
      {"SBAS", 3, 1, core::SatelliteNumber(120, core::SYS_SBAS)},
      {"no satellite", 3, 1, 0},
  };
  const core::GnssTime toc = gnss::CalendarToTime({2021, 1, 1, 2, 0, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> values = GpsValues(52);
    values[static_cast<std::size_t>(c.index)] = c.value;
    core::CStaPos station;
    EXPECT_FALSE(StoreNavEphemeris(values.data(), station, c.sat, toc));
    EXPECT_EQ(station.m_gpsEphNum, 0);
    EXPECT_TRUE(station.m_gpsEphList.empty());
  }
  std::vector<double> glonass = GlonassValues(0, 1);
  glonass[3] = nan;
  core::CStaPos station;
  EXPECT_FALSE(StoreGlonassEphemeris(station, 33, toc, glonass.data(), 3));

  // In a file: the record with a "nan" field is dropped, the one cut off by
  // the end of the file is lost, the others are kept.
  std::vector<double> broken = GpsValues(11);
  // Index 8 is the eccentricity.
  broken[8] = nan;
  const std::string text = V2_NAV_VERSION + EndOfHeader() +
                           NavRecord(false, " 1", 2021, 1, 1, 2, 0, 0, GpsValues(10)) +
                           NavRecord(false, " 2", 2021, 1, 1, 2, 0, 0, broken) +
                           NavRecord(false, " 3", 2021, 1, 1, 2, 0, 0, GpsValues(12)) +
                           NavRecord(false, " 4", 2021, 1, 1, 2, 0, 0, Shorter(GpsValues(13), 19));
  core::CStaPos fromFile;
  ReadText(fromFile, text);
  ASSERT_EQ(fromFile.m_gpsEphNum, 2);
  EXPECT_EQ(fromFile.m_gpsEphList[0].sat, 1);
  EXPECT_EQ(fromFile.m_gpsEphList[1].sat, 3);
  // The NaN record and the cut-off record are counted together in one phrase.
  const std::vector<std::string> notKept = {"2 GPS navigation records not kept (unusable values)"};
  EXPECT_EQ(fromFile.m_notKept.Phrases(), notKept);
}

TEST(NavReader, RecordsOfSatellitesWithoutAPlaceAreCounted) {
  // Galileo E36 and GLONASS R27 are numbered; E37, R28 and J11 are not. IRNSS
  // records (8 lines) and a record cut short by the next one are read over.
  const std::string text = V3_NAV_VERSION + EndOfHeader() +
                           NavRecord(true, "E36", 2021, 1, 1, 2, 0, 0, GpsValues(5)) +
                           NavRecord(true, "E37", 2021, 1, 1, 2, 0, 0, GpsValues(5)) +
                           NavRecord(true, "R27", 2021, 1, 1, 0, 15, 0, GlonassValues(431100, 1)) +
                           NavRecord(true, "R28", 2021, 1, 1, 0, 15, 0, GlonassValues(431100, 1)) +
                           NavRecord(true, "J11", 2021, 1, 1, 2, 0, 0, GpsValues(5)) +
                           NavRecord(true, "I05", 2021, 1, 1, 2, 0, 0, GpsValues(5)) +
                           NavRecord(true, "G05", 2021, 1, 1, 2, 0, 0, Shorter(GpsValues(5), 12)) +
                           NavRecord(true, "C63", 2021, 1, 1, 2, 0, 0, GpsValues(5)) +
                           NavRecord(true, "G06", 2021, 1, 1, 2, 0, 0, GpsValues(5));
  core::CStaPos station;
  ReadText(station, text);
  // Only E36 and G06 are kept. E37 and J11 fall outside the numbered ranges. G05, cut off after 12
  // values by the C63 line, counts as unusable. The eight-line I05 and C63 are read over.
  ASSERT_EQ(station.m_gpsEphNum, 2);
  EXPECT_EQ(station.m_gpsEphList[0].sat, core::SatelliteNumber(36, core::SYS_GALILEO));
  EXPECT_EQ(station.m_gpsEphList[1].sat, 6);
  ASSERT_EQ(station.m_gloEphNum, 1);
  EXPECT_EQ(station.m_gloEphList[0].sat, core::SatelliteNumber(27, core::SYS_GLONASS));
  // m_gloEph is indexed by slot minus one, so R27 sits at 26.
  EXPECT_EQ(station.m_gloEph[26].sat, station.m_gloEphList[0].sat);
  const std::vector<std::string> notKept = {
      "1 GPS navigation record not kept (unusable values)",
      "1 GLONASS navigation record not kept (satellites outside R01-R27)",
      "1 Galileo navigation record not kept (satellites outside E01-E36)",
      "1 QZSS navigation record not kept (satellites outside J01-J10)",
      "1 BeiDou navigation record not kept",
      "1 IRNSS navigation record not kept",
  };
  EXPECT_EQ(station.m_notKept.Phrases(), notKept);
}

// Replaces the 19-column field that holds value `index` (0-based) of a
// record's text written by NavRecord.
std::string WithField(std::string record, bool rinex3, int index, const std::string& field) {
  // Values 0 to 2 sit on the epoch line, starting at column 23 (RINEX 3) or 22 (RINEX 2). Later
  // lines hold four 19-wide fields after a 4- or 3-column indent. Example: index 10 in RINEX 2 is
  // on line (10-3)/4+1 = 2, at column 3 + 3*19 = 60.
  const std::size_t first = rinex3 ? 23 : 22;
  const std::size_t indent = rinex3 ? 4 : 3;
  std::size_t line_start = 0;
  std::size_t column = first + static_cast<std::size_t>(index) * 19;
  if (index >= 3) {
    const int line = (index - 3) / 4 + 1;
    // Finds the start of the target line by skipping one newline per preceding line.
    for (int i = 0; i < line; ++i) line_start = record.find('\n', line_start) + 1;
    column = indent + static_cast<std::size_t>((index - 3) % 4) * 19;
  }
  std::string padded = field;
  // Padding or cutting to exactly 19 characters keeps every later field in its column.
  padded.resize(19, ' ');
  record.replace(line_start + column, 19, padded);
  return record;
}

// Each case replaces one field of the first record. Stars, trailing letters, a word and two
// numbers in one field all drop the record. A blank field reads as zero, and a D exponent is
// accepted. In every case the following G02 record must still be kept, in both RINEX versions.
TEST(NavReader, RecordsWithFieldsThatAreNoNumbersAreDropped) {
  struct Case {
    const char* name;
    int index;
    const char* field;
    int kept;
  };
  const Case cases[] = {
      {"stars", 10, "*******************", 0},
      {"letters", 8, "   0.96D-02abc", 0},
      {"a word", 0, "       unknown", 0},
      {"two numbers", 24, "          0.0 1.0", 0},
      {"blank: zero", 28, "", 1},
      {"D exponent", 16, " 2.1153125000D+02", 1},
  };
  for (bool rinex3 : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (rinex3 ? " (RINEX 3)" : " (RINEX 2)"));
      const std::string id = rinex3 ? "G01" : " 1";
      const std::string record = WithField(
          NavRecord(rinex3, id, 2021, 1, 1, 2, 0, 0, GpsValues(52)), rinex3, c.index, c.field);
      core::CStaPos station;
      ReadText(station,
               (rinex3 ? V3_NAV_VERSION : V2_NAV_VERSION) + EndOfHeader() + record +
                   NavRecord(rinex3, rinex3 ? "G02" : " 2", 2021, 1, 1, 2, 0, 0, GpsValues(53)));
      EXPECT_EQ(station.m_gpsEphNum, c.kept + 1);
      ASSERT_EQ(station.m_gpsEphList.size(), static_cast<std::size_t>(c.kept + 1));
      EXPECT_EQ(station.m_gpsEphList.back().sat, 2);
    }
  }
  // A GLONASS record with a letter in its position is dropped too.
  const std::string glonass =
      WithField(NavRecord(false, " 1", 2021, 1, 1, 0, 15, 0, GlonassValues(0, 1)), false, 3,
                "  1.2345O7890D+04");
  core::CStaPos station;
  ReadText(station, HeaderLine("     2.11           GLONASS NAV DATA", "RINEX VERSION / TYPE") +
                        EndOfHeader() + glonass);
  EXPECT_EQ(station.m_gloEphNum, 0);
}

// In RINEX 3, IONOSPHERIC CORR lines are sorted by their label. GAL has three values, so its
// fourth stays 0, and upper-case E exponents are read as well. LEAP SECONDS goes to
// m_navLeapSeconds. In RINEX 2, ION ALPHA, ION BETA and DELTA-UTC use D exponents.
TEST(NavReader, HeaderValues) {
  const std::string v3 =
      V3_NAV_VERSION + HeaderLine("GAL    2.8250e+01  7.8125e-03  1.0071e-02", "IONOSPHERIC CORR") +
      HeaderLine("GPSA   4.6566e-09  1.4901e-08 -5.9605e-08 -1.1921E-07", "IONOSPHERIC CORR") +
      HeaderLine("GPSB   8.1920e+04  9.8304e+04 -6.5536e+04 -5.2429E+05", "IONOSPHERIC CORR") +
      HeaderLine("QZSA   1.0000e-08  2.0000e-08  3.0000e-08  4.0000E-08", "IONOSPHERIC CORR") +
      HeaderLine("QZSB   1.0000e+05  2.0000e+05  3.0000e+05  4.0000E+05", "IONOSPHERIC CORR") +
      HeaderLine("GPUT  9.3132257462E-10 2.664535259E-15 589824 2111", "TIME SYSTEM CORR") +
      HeaderLine("    18", "LEAP SECONDS") + EndOfHeader();
  core::CStaPos station;
  ReadText(station, v3);
  const double gal[4] = {28.25, 7.8125e-03, 1.0071e-02, 0.0};
  const double alpha[4] = {4.6566e-09, 1.4901e-08, -5.9605e-08, -1.1921e-07};
  const double beta[4] = {8.1920e+04, 9.8304e+04, -6.5536e+04, -5.2429e+05};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(station.m_galIon[i], gal[i]);
    EXPECT_DOUBLE_EQ(station.m_ionAlpha[i], alpha[i]);
    EXPECT_DOUBLE_EQ(station.m_ionBeta[i], beta[i]);
    EXPECT_DOUBLE_EQ(station.m_qzsAlpha[i], 1.0e-08 * (i + 1));
    EXPECT_DOUBLE_EQ(station.m_qzsBeta[i], 1.0e+05 * (i + 1));
    // The GPUT TIME SYSTEM CORR line leaves m_utcParams at zero.
    EXPECT_DOUBLE_EQ(station.m_utcParams[i], 0.0);
  }
  EXPECT_EQ(station.m_navLeapSeconds, 18);

  const std::string v2 =
      V2_NAV_VERSION +
      HeaderLine("    0.7451D-08 -0.1490D-07 -0.5960D-07  0.1192D-06", "ION ALPHA") +
      HeaderLine("    0.9011D+05 -0.6554D+05 -0.1311D+06  0.4588D+06", "ION BETA") +
      HeaderLine("   -0.931322574615D-09-0.888178419700D-14   503808     2138",
                 "DELTA-UTC: A0,A1,T,W") +
      EndOfHeader();
  core::CStaPos station2;
  ReadText(station2, v2);
  EXPECT_DOUBLE_EQ(station2.m_ionAlpha[0], 0.7451e-08);
  EXPECT_DOUBLE_EQ(station2.m_ionAlpha[3], 0.1192e-06);
  EXPECT_DOUBLE_EQ(station2.m_ionBeta[2], -0.1311e+06);
  EXPECT_DOUBLE_EQ(station2.m_utcParams[0], -0.931322574615e-09);
  EXPECT_DOUBLE_EQ(station2.m_utcParams[1], -0.888178419700e-14);
  // Stored in the header's order: A0, A1, T and W.
  EXPECT_DOUBLE_EQ(station2.m_utcParams[2], 503808.0);
  EXPECT_DOUBLE_EQ(station2.m_utcParams[3], 2138.0);
}

}  // namespace
}  // namespace morvex::rinex
