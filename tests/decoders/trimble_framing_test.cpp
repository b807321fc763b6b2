// Packet search of the Trimble decoder: damaged, stray and cut bytes cost only
// themselves; decoding in pieces equals decoding in one span.
#include <gtest/gtest.h>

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

// A stray STX right before a packet, or in front of the stream, is looked at
// and dropped; the packet behind it is found.
TEST(TrimbleFraming, StrayStartBytesAreReexamined) {
  const TrimbleStreamBuilder intact = Stream();
  std::vector<std::uint8_t> bytes = {0x02, 0x02, 0x00, 0x02};
  bytes.insert(bytes.end(), intact.Bytes().begin(), intact.Bytes().end());
  core::CStation st;
  std::vector<core::Obs_Data> epochs;
  TrimbleDecoder decoder(st, [&epochs](const core::Obs_Data& r) {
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
