// Packet search of the Trimble decoder: damaged, stray and cut bytes cost only
// themselves; decoding in pieces equals decoding in one span.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/station.h"
#include "decoders/trimble_decoder.h"
#include "gnss/time.h"
#include "tests/decoders/stream_decode_util.h"
#include "tests/support/trimble_stream_builder.h"

namespace morvex {
namespace {

using decoders::TrimbleDecoder;
using testing::TrimbleMeasurement;
using testing::TrimbleSatellite;
using testing::TrimbleStreamBuilder;

constexpr int WEEK = 2300;
constexpr int RECORDS = 6;

// Six single-page multi-system records, one second apart.
TrimbleStreamBuilder Stream() {
  TrimbleStreamBuilder b;
  for (int k = 0; k < RECORDS; ++k) {
    std::vector<TrimbleSatellite> sats;
    for (int prn = 1; prn <= 4; ++prn) {
      TrimbleMeasurement m;
      m.psr_m = 2e7 + 1000.0 * prn + k;
      m.phase_cycles = m.psr_m / 0.19;
      sats.push_back({prn, 0, {m}});
    }
    b.AddMultiSystemRecord(WEEK, 100.0 + k, sats, static_cast<std::uint8_t>(k));
  }
  return b;
}

std::vector<double> Tows(const std::vector<core::Obs_Data>& epochs) {
  std::vector<double> tows;
  for (const core::Obs_Data& e : epochs) tows.push_back(static_cast<double>(e.epoch.tow));
  return tows;
}

TEST(TrimbleFraming, DamageCostsOnlyTheDamagedPacket) {
  const TrimbleStreamBuilder intact = Stream();
  const std::size_t third = intact.PacketOffsets()[2];
  const std::size_t third_end = intact.PacketOffsets()[3];
  struct Case {
    const char* name;
    void (*damage)(TrimbleStreamBuilder&, std::size_t, std::size_t);
    std::vector<double> tows;
  };
  const Case cases[] = {
      {"ETX changed",
       [](TrimbleStreamBuilder& b, std::size_t, std::size_t end) { b.IncrementByte(end - 1); },
       {100, 101, 103, 104, 105}},
      {"length above 248",
       [](TrimbleStreamBuilder& b, std::size_t at, std::size_t) { b.SetByte(at + 3, 249); },
       {100, 101, 103, 104, 105}},
      {"length one longer",
       [](TrimbleStreamBuilder& b, std::size_t at, std::size_t) { b.IncrementByte(at + 3); },
       {100, 101, 103, 104, 105}},
      {"STX changed",
       [](TrimbleStreamBuilder& b, std::size_t at, std::size_t) { b.IncrementByte(at); },
       {100, 101, 103, 104, 105}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrimbleStreamBuilder damaged = Stream();
    c.damage(damaged, third, third_end);
    core::CStation st;
    EXPECT_EQ(Tows(testing::DecodeWith<TrimbleDecoder>(st, damaged.Bytes())), c.tows);
  }
}

// Packets count only when their checksum (status, type, length and data
// summed modulo 256) and ETX agree, and a record only with all its pages,
// valid and in order. Each case sends a GPS ephemeris and one record of
// three pages, then does one thing to them.
TEST(TrimbleFraming, ChecksumsAndPages) {
  std::vector<TrimbleSatellite> sats;
  for (int prn = 1; prn <= 12; ++prn) {
    TrimbleMeasurement m;
    m.psr_m = 2e7 + 1000.0 * prn;
    m.phase_cycles = m.psr_m / 0.19;
    sats.push_back({prn, 0, {m}});
  }
  const std::vector<std::uint8_t> record = testing::TrimbleMultiSystemRecordBytes(WEEK, 60, sats);
  ASSERT_GT(record.size(), 2 * 100u);
  const std::span<const std::uint8_t> all(record);
  const std::span<const std::uint8_t> part[] = {all.first(100), all.subspan(100, 100),
                                                all.subspan(200)};
  core::eph_t eph;
  eph.iode = 1;
  eph.toe = gnss::GpsWeekToTime(WEEK, 7200);
  eph.toc = eph.toe;
  eph.t_trans = gnss::GpsWeekToTime(WEEK, 3600);
  eph.sqrt_a = 5153.7;

  // Packets of the stream: 0 the ephemeris, 1..3 the pages in the order sent.
  struct Case {
    const char* name;
    std::vector<int> pages;  // page numbers in the order sent
    void (*damage)(TrimbleStreamBuilder&);
    std::size_t epochs;
    int ephemerides;
  };
  auto none = [](TrimbleStreamBuilder&) {};
  const Case cases[] = {
      {"good packets", {1, 2, 3}, none, 1, 1},
      {"checksum of page 2 off by one",
       {1, 2, 3},
       [](TrimbleStreamBuilder& b) {
         const std::size_t at = b.PacketOffsets()[3] - 2;  // page 2's checksum byte
         b.IncrementByte(at);
       },
       0,
       1},
      {"a data byte of page 2 changed",
       {1, 2, 3},
       [](TrimbleStreamBuilder& b) { b.IncrementByte(b.PacketOffsets()[2] + 20); },
       0,
       1},
      {"status byte of the ephemeris changed",
       {1, 2, 3},
       [](TrimbleStreamBuilder& b) { b.IncrementByte(b.PacketOffsets()[0] + 1); },
       1,
       0},
      {"ETX of page 3 changed",
       {1, 2, 3},
       [](TrimbleStreamBuilder& b) { b.IncrementByte(b.Bytes().size() - 1); },
       0,
       1},
      {"page 2 missing", {1, 3}, none, 0, 1},
      {"pages out of order", {1, 3, 2}, none, 0, 1},
      {"page 3 sent twice for page 2 and 3", {1, 3, 3}, none, 0, 1},
      {"page 2 sent twice", {1, 2, 2, 3}, none, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrimbleStreamBuilder b;
    b.AddGpsEphemeris(3, eph);
    for (int page : c.pages) {
      b.AddRawDataPage(6, page, 3, 7, 0, part[page - 1]);
    }
    c.damage(b);
    core::CStation st;
    std::vector<core::Obs_Data> epochs;
    core::FileRun run;
    TrimbleDecoder decoder(st, run, [&epochs](const core::Obs_Data& r) {
      epochs.push_back(r);
      return true;
    });
    decoder.Decode(b.Bytes(), true);
    ASSERT_EQ(epochs.size(), c.epochs);
    if (c.epochs > 0) {
      EXPECT_EQ(epochs[0].n, 12);
    }
    EXPECT_EQ(st.m_gpsEphNum, c.ephemerides);
  }
}

// The checksum against a byte-by-byte sum, for every length up to beyond
// the longest packet, at every alignment, with bytes near 255.
TEST(TrimbleFraming, ChecksumIsTheSumModulo256) {
  std::mt19937 random(254);
  std::vector<std::uint8_t> bytes(700);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(255 - random() % 8);
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t length = 0; length + offset <= bytes.size(); ++length) {
      const std::span<const std::uint8_t> packet(bytes.data() + offset, length);
      unsigned sum = 0;
      for (std::size_t i = 1; i + 2 < length; ++i) sum += packet[i];
      ASSERT_EQ(decoders::TrimbleChecksum(packet), static_cast<std::uint8_t>(sum)) << length;
    }
  }
}

// How many framed packets must agree for a stream's checksums to be used:
// a rule of its own agrees by chance with one packet in 256.
TEST(TrimbleFraming, ChecksumsAgreeUnlessNearlyNonePasses) {
  struct Case {
    long agree, disagree;
    bool used;
  };
  for (const Case c : {Case{0, 0, true}, Case{10, 0, true}, Case{1, 15, true}, Case{0, 1, false},
                       Case{1, 16, false}, Case{16, 4000, false}, Case{400, 600, true}}) {
    SCOPED_TRACE(::testing::Message() << c.agree << " of " << c.agree + c.disagree);
    decoders::TrimbleStats stats;
    stats.packets = c.agree;
    stats.badChecksum = c.disagree;
    EXPECT_EQ(decoders::ChecksumsAgree(stats), c.used);
  }
}

// A stray STX right before a packet, or in front of the stream, is looked at
// and dropped; the packet behind it is found.
TEST(TrimbleFraming, StrayStartBytesAreReexamined) {
  const TrimbleStreamBuilder intact = Stream();
  std::vector<std::uint8_t> bytes = {0x02, 0x02, 0x00, 0x02};
  bytes.insert(bytes.end(), intact.Bytes().begin(), intact.Bytes().end());
  core::CStation st;
  std::vector<core::Obs_Data> epochs;
  core::FileRun run;
  TrimbleDecoder decoder(st, run, [&epochs](const core::Obs_Data& r) {
    epochs.push_back(r);
    return true;
  });
  decoder.Decode(bytes, true);
  EXPECT_EQ(epochs.size(), static_cast<std::size_t>(RECORDS));
  EXPECT_EQ(decoder.Stats().packets, RECORDS);
}

// Cut at every offset: no read past the bytes, every packet before the cut
// decoded; in pieces of any size the same as in one span.
TEST(TrimbleFraming, CutAtEveryOffsetAndDecodedInPieces) {
  const TrimbleStreamBuilder b = Stream();
  const std::vector<std::uint8_t>& all = b.Bytes();
  const auto& offsets = b.PacketOffsets();
  for (std::size_t cut = 0; cut <= all.size(); ++cut) {
    std::size_t whole = 0;
    for (std::size_t k = 0; k < offsets.size(); ++k) {
      const std::size_t end = k + 1 < offsets.size() ? offsets[k + 1] : all.size();
      if (end <= cut) ++whole;
    }
    core::CStation st;
    const std::span<const std::uint8_t> part(all.data(), cut);
    ASSERT_EQ(testing::DecodeWith<TrimbleDecoder>(st, part).size(), whole) << cut;
  }
  for (std::size_t piece : {1u, 5u, 97u, 253u, 254u, 255u}) {
    core::CStation st;
    EXPECT_EQ(Tows(testing::DecodeWith<TrimbleDecoder>(st, all, piece)),
              (std::vector<double>{100, 101, 102, 103, 104, 105}))
        << piece;
  }
}

}  // namespace
}  // namespace morvex
