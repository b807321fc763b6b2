// RETSVDATA ephemerides: field conversions, week handling, the age rule and
// the repeat tests of GPS, BeiDou and GLONASS records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
using testing::TrimbleStreamBuilder;

constexpr int WEEK = 2300;
constexpr double PI = 3.141592653589793;
constexpr double ANGLE_TOLERANCE_RAD = 1e-15;

core::eph_t GpsEph(int iode, double toe_sow, double trans_sow, int week = WEEK) {
  core::eph_t e;
  e.iode = iode;
  e.iodc = iode;
  e.toe = gnss::GpsWeekToTime(week, toe_sow);
  e.toc = e.toe;
  e.t_trans = gnss::GpsWeekToTime(week, trans_sow);
  e.sqrt_a = 5153.7;
  e.e = 0.0123;
  e.i0 = 0.3 * PI;
  e.omega0 = -0.25 * PI;
  e.omega = 0.125 * PI;
  e.m0 = 0.5 * PI;
  e.delta_n = 1.5e-9 * PI;
  e.omega_dot = -2.5e-9 * PI;
  e.idot = 1e-10 * PI;
  e.cuc = 1e-6 * PI;
  e.cus = 2e-6 * PI;
  e.cic = 3e-8 * PI;
  e.cis = -4e-8 * PI;
  e.crc = 250.5;
  e.crs = -12.25;
  e.af0 = 1e-4;
  e.af1 = -1e-12;
  e.af2 = 0;
  e.tgd[0] = -5e-9;
  return e;
}

void Decode(core::CStation& station, const TrimbleStreamBuilder& b) {
  testing::DecodeWith<TrimbleDecoder>(station, b.Bytes());
}

TEST(TrimbleEphemeris, GpsRecordInEngineeringUnits) {
  core::eph_t in = GpsEph(17, 7200, 3600);
  in.fit = 1024;
  in.l2p_flag = 1;
  TrimbleStreamBuilder b;
  b.AddGpsEphemeris(5, in);
  core::CStation st;
  Decode(st, b);
  ASSERT_EQ(st.m_gpsEphNum, 1);
  const core::eph_t& e = st.m_gpsEph[4];
  EXPECT_EQ(e.sat, 5);
  EXPECT_EQ(e.iode, 17);
  EXPECT_EQ(e.week, WEEK);
  EXPECT_EQ(st.m_curEpoch.week, WEEK);  // observations of record type 0 take it from here
  EXPECT_DOUBLE_EQ(e.toe_sow, 7200);
  EXPECT_EQ(gnss::TimeDiff(e.toe, in.toe), 0.0);
  EXPECT_EQ(gnss::TimeDiff(e.toc, in.toc), 0.0);
  EXPECT_EQ(gnss::TimeDiff(e.t_trans, in.t_trans), 0.0);
  // Semicircles and the harmonic terms arrive divided by pi.
  for (auto [got, want] : {std::pair{e.i0, in.i0},
                           {e.omega0, in.omega0},
                           {e.m0, in.m0},
                           {e.delta_n, in.delta_n},
                           {e.cuc, in.cuc},
                           {e.cis, in.cis}}) {
    EXPECT_NEAR(got, want, ANGLE_TOLERANCE_RAD);
  }
  EXPECT_DOUBLE_EQ(e.a, 5153.7 * 5153.7);
  EXPECT_EQ(e.fit, 1024.0);
  EXPECT_EQ(e.l2p_flag, 1);
}

// The flags word at data offset 172, set byte by byte: bit 0 the L2 P flag,
// bits 4..9 the six-bit health, bit 10 the fit flag.
TEST(TrimbleEphemeris, FlagsWord) {
  struct Case {
    std::uint32_t flags;
    int health;
    double fit;
    int l2p;
  };
  for (const Case c : {Case{0x0000, 0, 0, 0}, Case{0x0410, 1, 1024, 0}, Case{0x03F1, 63, 0, 1},
                       Case{0x0020, 2, 0, 0}, Case{0xFFFFF80E, 0, 0, 0}}) {
    SCOPED_TRACE(c.flags);
    TrimbleStreamBuilder b;
    b.AddGpsEphemeris(5, GpsEph(17, 7200, 3600));
    const std::size_t flags_at = b.PacketOffsets()[0] + 4 + 172;
    for (std::size_t i = 0; i < 4; ++i) {
      b.SetByte(flags_at + i, static_cast<std::uint8_t>(c.flags >> (24 - 8 * i)));
    }
    // The checksum follows the data; set it for the new bytes.
    b.SetChecksum(0);
    core::CStation st;
    Decode(st, b);
    ASSERT_EQ(st.m_gpsEphNum, 1);
    EXPECT_EQ(st.m_gpsEph[4].health, c.health);
    EXPECT_EQ(st.m_gpsEph[4].fit, c.fit);
    EXPECT_EQ(st.m_gpsEph[4].l2p_flag, c.l2p);
  }
}

TEST(TrimbleEphemeris, TransmissionLateInTheWeekBeforeToe) {
  // Sent 600 s before the end of week 2299 for a toe at 3600 s of week 2300:
  // the record's week is 2299 and toe lies in the next one.
  core::eph_t in = GpsEph(3, 3600, 604200, WEEK - 1);
  in.toe = gnss::GpsWeekToTime(WEEK, 3600);
  in.toc = in.toe;
  TrimbleStreamBuilder b;
  b.AddGpsEphemeris(1, in);
  core::CStation st;
  Decode(st, b);
  ASSERT_EQ(st.m_gpsEphNum, 1);
  const core::eph_t& e = st.m_gpsEph[0];
  EXPECT_EQ(e.week, WEEK);
  EXPECT_EQ(gnss::TimeDiff(e.toe, in.toe), 0.0);
  EXPECT_EQ(gnss::TimeDiff(e.t_trans, in.t_trans), 0.0);
}

// The age rule measures toc against the latest decoded epoch; before the
// first epoch it drops nothing, and a satellite keeps taking its newer
// ephemerides as the epochs move on.
TEST(TrimbleEphemeris, AgeRuleFollowsTheLatestEpoch) {
  TrimbleStreamBuilder b;
  b.AddGpsEphemeris(7, GpsEph(1, 0, 0));
  b.AddGpsEphemeris(7, GpsEph(2, 86400, 80000));  // far from any epoch, but none yet
  TrimbleGpsSatellite sat;
  sat.prn = 7;
  sat.l1_psr_m = 2.1e7;
  b.AddGpsRecord(90000, std::vector<TrimbleGpsSatellite>{sat}, 1);
  b.AddGpsEphemeris(7, GpsEph(3, 93600, 90000));    // 3600 s from the epoch: taken
  b.AddGpsEphemeris(7, GpsEph(4, 180000, 170000));  // 90000 s away: too old for a held PRN
  b.AddGpsEphemeris(8, GpsEph(5, 180000, 170000));  // a PRN without one takes it
  core::CStation st;
  Decode(st, b);
  EXPECT_EQ(st.m_gpsEphNum, 4);
  EXPECT_EQ(st.m_gpsEph[6].iode, 3);
  EXPECT_EQ(st.m_gpsEph[7].iode, 5);
}

TEST(TrimbleEphemeris, RepeatsAndDamagedRecordsAreDropped) {
  core::eph_t nan_orbit = GpsEph(9, 7200, 3600);
  nan_orbit.e = std::numeric_limits<double>::quiet_NaN();
  TrimbleStreamBuilder b;
  b.AddGpsEphemeris(2, GpsEph(0, 7200, 3600));  // IODE 0 on an empty slot is no repeat
  b.AddGpsEphemeris(2, GpsEph(0, 7200, 3660));  // same IODE: repeat
  b.AddGpsEphemeris(33, GpsEph(4, 7200, 3600));
  b.AddGpsEphemeris(3, nan_orbit);
  // A record shorter than its layout.
  std::vector<std::uint8_t> short_record(173, 0);
  short_record[0] = 1;
  short_record[1] = 4;
  b.AddPacket(testing::TRIMBLE_PACKET_RETSVDATA, short_record);
  core::CStation st;
  Decode(st, b);
  EXPECT_EQ(st.m_gpsEphNum, 1);
  EXPECT_EQ(st.m_gpsEph[1].sat, 2);
}

// The receiver sends BeiDou record times on the GPS clock (BeiDou time + 14 s,
// GPS week); the context keeps GPS time, so they stay as sent.
TEST(TrimbleEphemeris, BeidouTimesStayGpsTime) {
  core::eph_t sent = GpsEph(1, 7214, 3614);
  core::eph_t toe_differs = sent;
  toe_differs.toe = gnss::TimeAdd(sent.toe, 8);
  TrimbleStreamBuilder b;
  b.AddBeidouEphemeris(6, sent);
  b.AddBeidouEphemeris(6, sent);         // same toc: repeat
  b.AddBeidouEphemeris(7, toe_differs);  // toe and toc differ: dropped
  b.AddBeidouEphemeris(64, sent);
  core::CStation st;
  Decode(st, b);
  ASSERT_EQ(st.m_bdsEphNum, 1);
  const core::eph_t& e = st.m_bdsEph[5];
  EXPECT_EQ(e.sat, 6);
  EXPECT_EQ(gnss::TimeDiff(e.toc, sent.toc), 0.0);
  EXPECT_EQ(gnss::TimeDiff(e.toe, sent.toe), 0.0);
  EXPECT_EQ(gnss::TimeDiff(e.t_trans, sent.t_trans), 0.0);
  EXPECT_DOUBLE_EQ(e.toe_sow, 7214);
  EXPECT_DOUBLE_EQ(e.toc_sow, 7214);
  EXPECT_EQ(e.week, WEEK);
  EXPECT_EQ(st.m_curEpoch.week, 0);  // only GPS ephemerides set the observation week
}

TEST(TrimbleEphemeris, GlonassRecord) {
  core::geph_t g;
  g.sat = 32 + 4;
  g.iode = 33;
  g.health = 0;
  g.age = 2;
  g.freq_channel = 6;
  g.toe = gnss::GpsWeekToTime(WEEK, 2 * 86400 + 900);
  g.tof = gnss::GpsWeekToTime(WEEK, 2 * 86400 + 600);
  g.pos[0] = 1.2e7;
  g.vel[1] = -2500.25;
  g.acc[2] = 1.5e-6;
  g.tau_n = 3e-5;
  g.gamma_n = 1e-12;
  struct Case {
    int channel_byte;
    int channel;
  };
  for (const Case c : {Case{6, 6}, Case{250, -6}, Case{100, 100}}) {
    SCOPED_TRACE(c.channel_byte);
    TrimbleStreamBuilder b;
    b.AddGlonassEphemeris(g, c.channel_byte);
    b.AddGlonassEphemeris(g, c.channel_byte);  // same toe and health: repeat
    core::CStation st;
    Decode(st, b);
    ASSERT_EQ(st.m_gloEphNum, 1);
    const core::geph_t& e = st.m_gloEph[3];
    EXPECT_EQ(e.sat, 36);
    EXPECT_EQ(e.freq_channel, c.channel);
    EXPECT_EQ(e.iode, 33);
    EXPECT_EQ(e.age, 2);
    EXPECT_EQ(gnss::TimeDiff(e.toe, g.toe), 0.0);
    EXPECT_EQ(gnss::TimeDiff(e.tof, g.tof), 0.0);
    EXPECT_EQ(e.pos[0], g.pos[0]);
    EXPECT_EQ(e.vel[1], g.vel[1]);
    EXPECT_EQ(e.acc[2], g.acc[2]);
    EXPECT_EQ(e.tau_n, g.tau_n);
    EXPECT_EQ(e.gamma_n, g.gamma_n);
  }
}

}  // namespace
}  // namespace morvex
