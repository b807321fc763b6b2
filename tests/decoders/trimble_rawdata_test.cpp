// RAWDATA observation records: page assembly, record type 0 (GPS L1/L2) and
// record type 6 (multi-system), and the limits of counts and lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/station.h"
#include "decoders/trimble_decoder.h"
#include "gnss/time.h"
#include "tests/decoders/stream_decode_util.h"
#include "tests/support/trimble_stream_builder.h"

namespace morvex {
namespace {

using decoders::TrimbleDecoder;
using testing::TrimbleGpsSatellite;
using testing::TrimbleMeasurement;
using testing::TrimbleSatellite;
using testing::TrimbleStreamBuilder;

constexpr int WEEK = 2300;
constexpr double PHASE_TOLERANCE_CYCLES = 1.0 / 32768.0;
constexpr double RANGE_TOLERANCE_M = 1.0 / 128.0;

// A GPS ephemeris packet: record type 0 takes its week from one.
TrimbleStreamBuilder WithGpsWeek() {
  core::eph_t e;
  e.iode = 1;
  e.toe = gnss::GpsWeekToTime(WEEK, 7200);
  e.toc = e.toe;
  e.t_trans = gnss::GpsWeekToTime(WEEK, 3600);
  e.sqrt_a = 5153.7;
  TrimbleStreamBuilder b;
  b.AddGpsEphemeris(1, e);
  return b;
}

TrimbleGpsSatellite GpsSat(int prn, double psr) {
  TrimbleGpsSatellite s;
  s.prn = prn;
  s.l1_psr_m = psr;
  s.l1_phase_cycles = psr / 0.19029367279836487;
  s.l1_doppler_hz = -1234.5f;
  s.l1_snr_dbhz = 45.75;
  s.l2_phase_cycles = psr / 0.24421021342456825;
  s.l2_snr_dbhz = 38.25;
  s.l2_range_m = 123.5f;
  return s;
}

std::vector<core::Obs_Data> Decode(core::CStation& st, const TrimbleStreamBuilder& b) {
  return testing::DecodeWith<TrimbleDecoder>(st, b.Bytes());
}

TEST(TrimbleRawData, GpsRecordValuesAndCodes) {
  TrimbleGpsSatellite p_codes = GpsSat(12, 2.2e7);
  p_codes.l1_p_code = true;
  p_codes.l2_p_code = false;
  p_codes.l2_range_m = 22000000.0f;  // a whole range is taken as it stands
  TrimbleGpsSatellite l1_only = GpsSat(31, 2.4e7);
  l1_only.has_l2 = false;
  TrimbleStreamBuilder b = WithGpsWeek();
  b.AddGpsRecord(3600.5, std::vector<TrimbleGpsSatellite>{GpsSat(5, 2.1e7), p_codes, l1_only}, 9);
  core::CStation st;
  const auto epochs = Decode(st, b);
  ASSERT_EQ(epochs.size(), 1u);
  const core::Obs_Data& r = epochs[0];
  EXPECT_EQ(r.n, 3);
  EXPECT_EQ(r.epoch.week, WEEK);
  EXPECT_EQ(static_cast<double>(r.epoch.tow), 3600.5);
  EXPECT_EQ(r.epoch.hour, 1);
  EXPECT_EQ(static_cast<double>(r.epoch.second), 0.5);
  const core::Obs_Sat& a = r.sat[0];
  EXPECT_EQ(a.sat, 5);
  EXPECT_EQ(static_cast<double>(a.p[0]), 2.1e7);
  EXPECT_EQ(static_cast<double>(a.l[0]), 2.1e7 / 0.19029367279836487);
  EXPECT_EQ(a.d[0], -1234.5f);
  EXPECT_EQ(a.snr[0], 45);  // 183 quarters of a dB-Hz
  EXPECT_EQ(a.code[0], core::CODE_1C);
  EXPECT_EQ(static_cast<double>(a.p[1]), 2.1e7 + 123.5);  // an L2 range below 10000 m is an offset
  EXPECT_EQ(a.snr[1], 38);
  EXPECT_EQ(a.code[1], core::CODE_2P);
  const core::Obs_Sat& b2 = r.sat[1];
  EXPECT_EQ(b2.code[0], core::CODE_1P);
  EXPECT_EQ(b2.code[1], core::CODE_2D);
  EXPECT_EQ(static_cast<double>(b2.p[1]), 22000000.0);
  EXPECT_EQ(static_cast<double>(r.sat[2].p[1]), 0.0);
  EXPECT_EQ(r.sat[2].code[1], 0);
}

// Record type 0 carries no week: it takes the GPS ephemerides' week and the
// week turn, which only a time of week that went back by more than half a
// week means; any other record earlier than the last epoch is late and left
// out, as a record of the old week that comes after the turn is.
TEST(TrimbleRawData, GpsRecordNeedsAWeekAndFollowsTheWeekTurn) {
  TrimbleStreamBuilder b;
  auto add = [&b](double tow, std::uint8_t reply) {
    b.AddGpsRecord(tow, std::vector<TrimbleGpsSatellite>{GpsSat(5, 2.1e7)}, reply);
  };
  add(100, 1);  // no week yet
  TrimbleStreamBuilder with_week = WithGpsWeek();
  b.AddBytes(with_week.Bytes());
  add(604790, 2);
  add(604789, 3);  // late by a second: dropped, not a week later
  add(604799, 4);
  add(0, 5);       // went back by almost a week: the next week
  add(604795, 6);  // of the old week, late after the turn: dropped
  add(1, 7);
  core::CStation st;
  const auto epochs = Decode(st, b);
  ASSERT_EQ(epochs.size(), 4u);
  const struct {
    int week;
    double tow;
  } expected[] = {{WEEK, 604790}, {WEEK, 604799}, {WEEK + 1, 0}, {WEEK + 1, 1}};
  for (std::size_t i = 0; i < epochs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(epochs[i].epoch.week, expected[i].week);
    EXPECT_EQ(static_cast<double>(epochs[i].epoch.tow), expected[i].tow);
  }
  EXPECT_EQ(st.m_epochsOutOfOrder, 2);
}

TEST(TrimbleRawData, MultiSystemRecordValues) {
  TrimbleMeasurement l1;
  l1.psr_m = 21000000.25;
  l1.phase_cycles = 110355218.5;
  l1.snr_dbhz = 45.4;
  l1.has_doppler = true;
  l1.doppler_hz = 1500.5;
  TrimbleMeasurement l2;
  l2.primary = false;
  l2.signal = 1;
  l2.code_id = 3;  // 2S
  l2.psr_m = 21000003.5;
  l2.phase_cycles = -86000000.25;
  l2.snr_dbhz = 38.6;
  l2.has_doppler = true;
  l2.doppler_hz = 1169.25;
  l2.extra_flag_byte = true;    // the Doppler sits two bytes later
  TrimbleMeasurement geo = l1;  // a BeiDou GEO satellite beyond 2^25 m
  geo.psr_m = 37000000.5;
  geo.has_doppler = false;
  TrimbleMeasurement sbas = l1;
  sbas.psr_m = 38000000.0 - 33554431.0 + 0.015625;  // below 2^25 m at 1/64 m
  sbas.code_id = 0;
  const std::vector<TrimbleSatellite> sats = {
      {5, 0, {l1, l2}}, {3, 7, {geo}}, {120, 1, {sbas}}, {9, 5, {l1}}};
  TrimbleStreamBuilder b;
  b.AddMultiSystemRecord(WEEK, 7200.0, sats, 4, 244, 3);
  core::CStation st;
  const auto epochs = Decode(st, b);
  ASSERT_EQ(epochs.size(), 1u);
  const core::Obs_Data& r = epochs[0];
  ASSERT_EQ(r.n, 4);
  EXPECT_EQ(r.epoch.week, WEEK);
  EXPECT_EQ(static_cast<double>(r.epoch.tow), 7200.0);
  const core::Obs_Sat& g = r.sat[0];
  EXPECT_EQ(g.sat, core::SatelliteNumber(5, core::SYS_GPS));
  EXPECT_NEAR(g.p[0], 21000000.25, RANGE_TOLERANCE_M);
  EXPECT_NEAR(g.l[0], 110355218.5, PHASE_TOLERANCE_CYCLES);
  EXPECT_EQ(g.snr[0], 45);
  EXPECT_EQ(g.d[0], 1500.5f);
  EXPECT_EQ(g.code[0], core::CODE_1C);
  EXPECT_NEAR(g.p[1], 21000003.5, RANGE_TOLERANCE_M);
  EXPECT_NEAR(g.l[1], -86000000.25, PHASE_TOLERANCE_CYCLES);
  EXPECT_EQ(g.snr[1], 39);
  EXPECT_EQ(g.d[1], 1169.25f);
  EXPECT_EQ(g.code[1], 16);  // 2S
  EXPECT_EQ(r.sat[1].sat, core::SatelliteNumber(3, core::SYS_BEIDOU));
  EXPECT_NEAR(r.sat[1].p[0], 37000000.5, RANGE_TOLERANCE_M);
  EXPECT_EQ(r.sat[1].d[0], 0.0f);
  EXPECT_EQ(r.sat[2].sat, core::SatelliteNumber(120, core::SYS_SBAS));
  EXPECT_EQ(static_cast<double>(r.sat[2].p[0]), sbas.psr_m);  // 1/64 m steps
  EXPECT_EQ(r.sat[3].sat, 0);  // system 5 is none: the entry stays without a number
}

TEST(TrimbleRawData, SignalCodeTables) {
  struct Case {
    int id, primary, secondary;
  };
  const Case cases[] = {{0, 1, 14},  {1, 2, 19},  {2, 12, 15}, {3, 0, 16}, {4, 0, 17},
                        {5, 0, 18},  {9, 4, 21},  {10, 5, 22}, {26, 1, 0}, {27, 2, 0},
                        {28, 0, 15}, {29, 0, 19}, {6, 0, 0},   {255, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(decoders::TrimblePrimaryCode(c.id), c.primary);
    EXPECT_EQ(decoders::TrimbleSecondaryCode(c.id), c.secondary);
  }
}

// Pages of one record share a reply number; page 1 starts a record, the last
// page completes it only when every page came in sequence.
TEST(TrimbleRawData, PageAssembly) {
  std::vector<TrimbleSatellite> sats;
  for (int prn = 1; prn <= 20; ++prn) {
    TrimbleMeasurement m;
    m.psr_m = 2e7 + prn;
    sats.push_back({prn, 0, {m}});
  }
  const std::vector<std::uint8_t> record = testing::TrimbleMultiSystemRecordBytes(WEEK, 60, sats);
  ASSERT_GT(record.size(), 2 * 200u);
  const std::span<const std::uint8_t> all(record);
  const auto p1 = all.first(200), p2 = all.subspan(200, 200), p3 = all.subspan(400);
  struct Page {
    int page;
    std::uint8_t reply;
    std::span<const std::uint8_t> bytes;
  };
  struct Case {
    const char* name;
    std::vector<Page> pages;
    std::size_t epochs;
  };
  const Case cases[] = {
      {"in sequence", {{1, 7, p1}, {2, 7, p2}, {3, 7, p3}}, 1},
      {"page 2 with another reply", {{1, 7, p1}, {2, 8, p2}, {3, 8, p3}}, 0},
      {"page 2 missing", {{1, 7, p1}, {3, 7, p3}}, 0},
      {"restarted by a page 1", {{1, 5, p1}, {2, 5, p2}, {1, 6, p1}, {2, 6, p2}, {3, 6, p3}}, 1},
      {"last page repeated", {{1, 7, p1}, {2, 7, p2}, {3, 7, p3}, {3, 7, p3}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrimbleStreamBuilder b;
    for (const Page& p : c.pages) b.AddRawDataPage(6, p.page, 3, p.reply, 0, p.bytes);
    core::CStation st;
    const auto epochs = Decode(st, b);
    ASSERT_EQ(epochs.size(), c.epochs);
    if (!epochs.empty()) {
      EXPECT_EQ(epochs[0].n, 20);
    }
  }
}

// The page count and the last reply number belong to the file: a second file
// that starts with the last page of a record (reply number as in the first
// file) completes nothing, even when that page alone would read as a record.
TEST(TrimbleRawData, PageStateDoesNotOutliveItsFile) {
  TrimbleMeasurement m;
  m.psr_m = 2e7;
  const std::vector<std::uint8_t> record =
      testing::TrimbleMultiSystemRecordBytes(WEEK, 60, std::vector<TrimbleSatellite>{{1, 0, {m}}});
  TrimbleStreamBuilder first, second;
  first.AddRawDataPage(6, 1, 2, 9, 0, record);
  second.AddRawDataPage(6, 2, 2, 9, 0, record);
  core::CStation a, b;
  EXPECT_TRUE(Decode(a, first).empty());
  EXPECT_TRUE(Decode(b, second).empty());
  // In one file the same two pages do complete a record.
  first.AddRawDataPage(6, 2, 2, 9, 0, {});
  core::CStation c;
  EXPECT_EQ(Decode(c, first).size(), 1u);
}

// Counts and lengths are claims: nothing is read outside the assembled
// record, and a record whose lengths point past it is dropped.
TEST(TrimbleRawData, CountsAndLengthsAreClaims) {
  TrimbleMeasurement m;
  m.psr_m = 2e7;
  std::vector<TrimbleSatellite> many;
  for (int i = 0; i < 70; ++i) many.push_back({1 + i % 32, 0, {m}});
  TrimbleStreamBuilder b;
  b.AddMultiSystemRecord(WEEK, 1, many, 1);  // 70 satellites: the first 64 are kept
  std::vector<std::uint8_t> cut =
      testing::TrimbleMultiSystemRecordBytes(WEEK, 2, std::vector<TrimbleSatellite>{{5, 0, {m}}});
  cut.resize(cut.size() - 1);  // the measurement block reaches past the record
  b.AddRawDataPage(6, 1, 1, 2, 0, cut);
  std::vector<std::uint8_t> header = cut;
  header[0] = 18;  // header length outside 12..17
  b.AddRawDataPage(6, 1, 1, 3, 0, header);
  std::vector<std::uint8_t> count =
      testing::TrimbleMultiSystemRecordBytes(WEEK, 3, std::vector<TrimbleSatellite>{{5, 0, {m}}});
  count[10] = 2;  // a second satellite that is not there
  b.AddRawDataPage(6, 1, 1, 4, 0, count);
  b.AddRawDataPage(6, 1, 1, 5, 0, {});  // a page without record bytes
  const std::uint8_t three[3] = {6, 0x11, 6};
  b.AddPacket(testing::TRIMBLE_PACKET_RAWDATA, three);  // fewer than 4 data bytes
  // Pages that never complete, beyond what the record buffer holds.
  const std::vector<std::uint8_t> filler(240, 0xEE);
  for (int i = 0; i < 60; ++i) b.AddRawDataPage(6, 2, 3, 6, 0, filler);
  core::CStation st;
  const auto epochs = Decode(st, b);
  ASSERT_EQ(epochs.size(), 1u);
  EXPECT_EQ(epochs[0].n, 64);
  EXPECT_LE(st.m_packetLen, decoders::TRIMBLE_MAX_RECORD_BYTES);
}

}  // namespace
}  // namespace morvex
