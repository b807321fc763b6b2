/*
 * Checks the framing layer of the binary log decoder: its CRC-32 routines, how it finds its way
 * back after damaged frames or stray bytes, which body lengths each log ID accepts, the cap of 64
 * satellites per epoch, feeding input in pieces, and reading whole files with progress reports,
 * cancellation and a sink that refuses epochs. Streams are built with NovatelStreamBuilder. Its At
 * sets the week and time of the frames added after it, and its FrameOffsets give the first byte of
 * each frame, so damage can be aimed at one known frame. Most tests decode into a fresh CStation
 * and compare only the tow of each epoch produced, so a lost or extra frame shows up as a changed
 * list of times.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "core/platform.h"
#include "core/station.h"
#include "decoders/common/crc32.h"
#include "decoders/novatel.h"
#include "decoders/novatel_decoder.h"
#include "tests/decoders/novatel_test_util.h"
#include "tests/support/decode_in_pieces.h"
#include "tests/support/novatel_stream_builder.h"

namespace morvex {
namespace {

using testing::NovatelObservation;
using testing::NovatelStreamBuilder;

// Each frame is this header, then the body, then a 4-byte CRC. That is why body lengths below are
// the distance between frame offsets minus HEADER_BYTES and 4.
constexpr std::size_t HEADER_BYTES = 28;

// Every value grows with prn, so each epoch's record is distinct. For example, prn 3 gives a
// pseudorange of 20003000 m and a Doppler of 300 Hz, and the ADR has the opposite sign to the
// pseudorange.
NovatelObservation Obs(int prn) {
  NovatelObservation o;
  o.prn = prn;
  o.psr_m = 2.0e7 + 1000.0 * prn;
  o.adr_cycles = -o.psr_m / 0.19029367279836487;
  o.doppler_hz = 100.0f * static_cast<float>(prn);
  return o;
}

// Three RANGE epochs at tow 1, 2, 3 s of week 1761, PRN 1..3 respectively.
NovatelStreamBuilder ThreeEpochs() {
  NovatelStreamBuilder b;
  for (int k = 1; k <= 3; ++k) {
    const NovatelObservation o = Obs(k);
    // A span of one observation, so each epoch's RANGE log carries exactly one satellite.
    b.At(1761, k).AddRange({&o, 1});
  }
  return b;
}

// Reduces the decoded epochs to their times, so a whole decode can be checked with one EXPECT_EQ
// against a list such as {1, 2, 3}.
std::vector<double> Tows(const std::vector<core::Obs_Data>& epochs) {
  std::vector<double> t;
  for (const core::Obs_Data& e : epochs) t.push_back(+e.epoch.tow);  // a copy: the record is packed
  return t;
}

// A fresh station for each call keeps state from an earlier case from leaking into the next.
std::vector<double> DecodeTows(std::span<const std::uint8_t> bytes) {
  core::CStation station;
  return Tows(testing::DecodeBytes(station, bytes).epochs);
}

TEST(NovatelCrc32, MatchesTheReflectedCrcWithZeroStart) {
  constexpr std::string_view check = "123456789";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(check.data()),
                                            check.size());
  // The expected value for the nine-digit check string under the reflected CRC with a zero start.
  EXPECT_EQ(decoders::NovatelCrc32(bytes), 0x2DFD2D88u);
  // An empty span must give 0, which fits a zero start with no final inversion.
  EXPECT_EQ(decoders::NovatelCrc32({}), 0u);
  // Continuing over a split gives the same value as one pass.
  EXPECT_EQ(decoders::NovatelCrc32Update(decoders::NovatelCrc32(bytes.first(5)), bytes.subspan(5)),
            0x2DFD2D88u);
}

// Long runs take faster routes than short ones (folding with carry-less
// multiplication where the processor has it); every length and alignment must
// agree with the CRC computed one bit at a time.
TEST(NovatelCrc32, EveryLengthAndAlignmentMatchesTheBitwiseCrc) {
  // Reference CRC: one bit at a time with the reflected polynomial 0xEDB88320, with no inversion
  // at the start or end. Its result from start 0 must equal NovatelCrc32, and from any start it
  // must equal NovatelCrc32Update.
  const auto bitwise = [](std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) {
      crc ^= b;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
  };
  // A fixed seed keeps the data, and so any failing case, the same on every run.
  std::mt19937 rng(11);
  std::vector<std::uint8_t> bytes(5000);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng());
  const std::span<const std::uint8_t> all(bytes);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
  // Every length up to 200 covers every short tail. The longer lengths sit on either side of 256
  // and reach 4900, where the faster routes apply.
  for (std::size_t n : {255u, 256u, 257u, 1023u, 1500u, 4093u, 4900u}) lengths.push_back(n);
  for (const std::size_t n : lengths) {
    // The odd offsets move the piece off the vector's own alignment. The largest case, 4900 bytes
    // at offset 13, ends at byte 4913 and still fits in the 5000 bytes.
    for (const std::size_t offset : {0u, 1u, 7u, 13u}) {
      SCOPED_TRACE(::testing::Message() << n << " bytes at " << offset);
      const std::span<const std::uint8_t> piece = all.subspan(offset, n);
      EXPECT_EQ(decoders::NovatelCrc32(piece), bitwise(0u, piece));
      // A nonzero start checks that Update continues from the state it is given rather than from
      // zero.
      EXPECT_EQ(decoders::NovatelCrc32Update(0x9E3779B9u, piece), bitwise(0x9E3779B9u, piece));
    }
  }
}

TEST(NovatelCrc32, RangesOfASpanMatchTheirDirectCrc) {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> bytes(200000);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng());
  const std::span<const std::uint8_t> all(bytes);
  // Starts never decrease; ranges overlap, are empty, span a gap the CRC
  // skips, follow one another back to back, and reach the longest frame.
  struct Range {
    std::size_t begin, end;
  };
  // For example, {90000, 155567} is 65567 bytes long, and {155567, 160001} starts exactly where it
  // ends.
  const Range ranges[] = {{0, 0},           {0, 1},           {3, 40},          {3, 4096},
                          {17, 33},         {18, 65567},      {40, 41},         {1000, 65000},
                          {65566, 65567},   {90000, 90031},   {90000, 155567},  {150000, 150008},
                          {155567, 160001}, {160001, 160500}, {160003, 160499}, {160480, 170000},
                          {199990, 200000}};
  // Built once over the whole buffer and then queried many times. Each Of(begin, end) must equal a
  // direct CRC of the bytes from begin up to end, including the empty range 0..0.
  decoders::RangeCrc crc(all);
  for (const Range& r : ranges) {
    SCOPED_TRACE(::testing::Message() << r.begin << ".." << r.end);
    EXPECT_EQ(crc.Of(r.begin, r.end),
              decoders::NovatelCrc32(all.subspan(r.begin, r.end - r.begin)));
  }
}

// Every case starts from three clean frames at tow 1, 2 and 3. Only a damaged frame's time may
// vanish, and inserted junk must cost no frame at all.
TEST(NovatelFraming, DamagedFramesCostOnlyThemselves) {
  const NovatelStreamBuilder clean = ThreeEpochs();
  const std::size_t second = clean.FrameOffsets()[1];
  const std::size_t third = clean.FrameOffsets()[2];
  // Body length of the second frame: the distance to the third frame minus the header and the
  // 4-byte CRC.
  const std::size_t second_length = third - second - HEADER_BYTES - 4;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<double> tows;
  };
  std::vector<Case> cases;
  // Copies the clean stream and splices bytes in at a frame start, leaving every frame itself
  // intact.
  auto insert_at = [&](std::size_t at, std::vector<std::uint8_t> extra) {
    std::vector<std::uint8_t> b = clean.Bytes();
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
    return b;
  };
  cases.push_back({"intact", clean.Bytes(), {1, 2, 3}});
  // The sync is AA 44 12, as the noise test writes it. A stray AA just before a real sync must not
  // hide that sync.
  cases.push_back({"extra AA before a sync", insert_at(second, {0xAA}), {1, 2, 3}});
  // AA 44 AA and AA 44 13 each fail on their third byte. The search must still catch the real sync
  // that follows them.
  cases.push_back({"broken syncs before a sync",
                   insert_at(second, {0xAA, 0x44, 0xAA, 0xAA, 0x44, 0x13}),
                   {1, 2, 3}});
  cases.push_back(
      {"junk between frames", insert_at(third, {0x00, 0xAA, 0x12, 0x44, 0xFF}), {1, 2, 3}});
  {
    NovatelStreamBuilder b = clean;
    // Changes byte 9 of the second body. The CRC then fails, so only the frame at tow 2 is lost.
    b.IncrementByte(second + HEADER_BYTES + 9);
    cases.push_back({"body byte changed", b.Bytes(), {1, 3}});
  }
  {
    NovatelStreamBuilder b = clean;
    b.IncrementByte(second + 17);  // time field: the CRC covers the header
    cases.push_back({"header byte changed", b.Bytes(), {1, 3}});
  }
  {
    NovatelStreamBuilder b = clean;
    // Index 1 is the second frame. A length of 5000 runs past the end of this short stream, yet
    // the third frame must still be found.
    b.SetLengthField(1, 5000);
    cases.push_back({"length past the end of the input", b.Bytes(), {1, 3}});
  }
  {
    // 0xFFF0 + 32 wraps to 16 in 16-bit arithmetic.
    NovatelStreamBuilder b = clean;
    b.SetLengthField(1, 0xFFF0);
    cases.push_back({"length that wraps in 16 bits", b.Bytes(), {1, 3}});
  }
  {
    // A length that swallows the next frame: after the CRC fails the search
    // resumes inside the damaged frame and finds the third.
    NovatelStreamBuilder b = clean;
    b.SetLengthField(1, static_cast<std::uint16_t>(second_length + 40));
    cases.push_back({"length that covers the next frame", b.Bytes(), {1, 3}});
  }
  {
    // A whole frame inside the body of an over-long, damaged one.
    NovatelStreamBuilder inner;
    // The inner frame carries tow 9, so its epoch is told apart from the three outer ones.
    const NovatelObservation o = Obs(9);
    inner.At(1761, 9).AddRange({&o, 1});
    std::vector<std::uint8_t> b = clean.Bytes();
    // Inserts the frame 8 bytes into the second body. The outer length field is unchanged, so its
    // CRC now covers the wrong bytes and fails, and the search inside it finds the inner frame
    // before the third.
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(second + HEADER_BYTES + 8),
             inner.Bytes().begin(), inner.Bytes().end());
    cases.push_back({"frame nested in a damaged frame", b, {1, 9, 3}});
  }
  {
    std::vector<std::uint8_t> b = clean.Bytes();
    // Dropping the last CRC byte leaves the third frame unfinished when the input ends, so it must
    // be lost rather than decoded from a short read.
    b.resize(b.size() - 1);
    cases.push_back({"last frame cut short", b, {1, 2}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeTows(c.bytes), c.tows);
  }
}

TEST(NovatelFraming, CutAtEveryOffsetKeepsTheCompleteFrames) {
  NovatelStreamBuilder b;
  const NovatelObservation obs[] = {Obs(1), Obs(2)};
  core::eph_t eph;
  eph.iode = 3;
  eph.week = 1761;
  eph.a = 2.656e7;
  // Three frames: a RANGE at tow 1, a GPSEPHEM, then a RANGECMP at tow 2.
  b.At(1761, 1).AddRange(obs).AddGpsEphem(5, eph).At(1761, 2).AddRangeCmp(obs);
  const std::vector<std::uint8_t>& all = b.Bytes();
  const std::size_t end_first = b.FrameOffsets()[1];
  const std::size_t end_second = b.FrameOffsets()[2];
  // Every prefix length from 0 up to the whole stream, each decoded in a fresh station.
  for (std::size_t cut = 0; cut <= all.size(); ++cut) {
    core::CStation station;
    const std::vector<std::uint8_t> part(all.begin(),
                                         all.begin() + static_cast<std::ptrdiff_t>(cut));
    const auto epochs = testing::DecodeBytes(station, part).epochs;
    // The first epoch appears once the first frame is whole. The third frame ends at all.size(),
    // so the second epoch counts only for the uncut stream.
    const std::size_t expected = (cut >= end_first ? 1u : 0u) + (cut == all.size() ? 1u : 0u);
    ASSERT_EQ(epochs.size(), expected) << "cut at " << cut;
    // The ephemeris is stored only once the GPSEPHEM frame is complete.
    ASSERT_EQ(station.m_gpsEphNum, cut >= end_second ? 1 : 0) << "cut at " << cut;
  }
}

TEST(NovatelFraming, RandomBytesAroundFramesLoseNoIntactFrame) {
  std::mt19937 rng(20131009);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::uint8_t> noise(4096);
    for (std::uint8_t& v : noise) v = static_cast<std::uint8_t>(byte(rng));
    // Sync words in the noise, some with lying lengths.
    for (int k = 0; k < 40; ++k) {
      // Fake syncs land at multiples of 15 up to 255 * 15 = 3825, so at + 2 stays inside the 4096
      // bytes of noise.
      const std::size_t at = static_cast<std::size_t>(byte(rng)) * 15;
      noise[at] = 0xAA;
      noise[at + 1] = 0x44;
      noise[at + 2] = 0x12;
    }
    NovatelStreamBuilder b;
    const NovatelObservation o = Obs(7);
    // Noise before, between and after the two real frames. The result {1, 2} shows that no fake
    // sync's length swallowed a real frame.
    b.AddBytes(noise).At(1761, 1).AddRange({&o, 1}).AddBytes(noise).At(1761, 2).AddRangeCmp(
        {&o, 1});
    b.AddBytes(noise);
    std::vector<double> tows = DecodeTows(b.Bytes());
    // Noise may itself hold a frame only with a 2^-32 chance of a CRC match.
    EXPECT_EQ(tows, (std::vector<double>{1, 2}));
  }
}

TEST(NovatelFraming, EveryIntactFrameSetsTheEpochTimeButOnlyBinaryLogsAreDecoded) {
  const NovatelObservation o = Obs(4);
  NovatelStreamBuilder ascii;
  // An all-zero body of 112 bytes; only the header time is expected to be used.
  const std::vector<std::uint8_t> bestxyz(112, 0);
  ascii.At(1761, 5).AddLog(testing::NOVATEL_BESTXYZ, bestxyz);
  core::CStation station;
  // The log gives no epoch, yet the station's current epoch takes week 1761 and tow 5 from its
  // header.
  EXPECT_TRUE(testing::DecodeBytes(station, ascii.Bytes()).epochs.empty());
  EXPECT_EQ(+station.m_curEpoch.tow, 5.0);
  EXPECT_EQ(station.m_curEpoch.week, 1761);
  EXPECT_EQ(station.m_curEpoch.hour, 0);

  // A RANGE whose message type marks it as not binary: time taken, body not.
  NovatelStreamBuilder b;
  NovatelStreamBuilder range;
  range.At(1761, 7).AddRange({&o, 1});
  // Cuts the header and CRC off a built RANGE frame so its body can be reused under other message
  // types.
  const std::vector<std::uint8_t> body(range.Bytes().begin() + HEADER_BYTES,
                                       range.Bytes().end() - 4);
  // The types 0x10, 0x20 and 0x30 mark formats that are not binary, so these three RANGE logs give
  // no epoch.
  for (std::uint8_t type : {0x10, 0x20, 0x30})
    b.At(1761, 6).AddLog(testing::NOVATEL_RANGE, body, type);
  b.At(1761, 8).AddLog(testing::NOVATEL_RANGE, body, 0x80);  // a response bit is not a format
  core::CStation other;
  const auto epochs = testing::DecodeBytes(other, b.Bytes()).epochs;
  // Only the frame with type 0x80, at tow 8, yields an epoch.
  ASSERT_EQ(epochs.size(), 1u);
  EXPECT_EQ(+epochs[0].epoch.tow, 8.0);
}

// The body of a frame the builder made (header and CRC cut off).
std::vector<std::uint8_t> BodyOf(const NovatelStreamBuilder& b) {
  return {b.Bytes().begin() + HEADER_BYTES, b.Bytes().end() - 4};
}

TEST(NovatelFraming, ALogIsDecodedOnlyWithALengthItsIdAllows) {
  const NovatelObservation o = Obs(4);
  NovatelStreamBuilder range, rangecmp, gpsephem;
  range.At(1761, 1).AddRange({&o, 1});
  rangecmp.At(1761, 1).AddRangeCmp({&o, 1});
  core::eph_t eph;
  eph.iode = 3;
  eph.week = 1761;
  eph.a = 2.656e7;
  gpsephem.At(1761, 1).AddGpsEphem(5, eph);
  // Pads a body with zero bytes, so its length no longer fits its record count.
  auto grown = [](std::vector<std::uint8_t> body, std::size_t extra) {
    body.resize(body.size() + extra, 0);
    return body;
  };
  // Overwrites the lowest byte of the leading record count.
  auto with_count = [](std::vector<std::uint8_t> body, std::uint8_t count) {
    body[0] = count;
    return body;
  };
  struct Case {
    const char* name;
    std::uint16_t id;
    std::vector<std::uint8_t> body;
    std::size_t epochs;
    int ephemerides;
  };
  // One RANGE record is 44 bytes after a 4-byte count. So one extra byte, or 44 more bytes under a
  // count of 1, or a count of 2 over one record, must each be refused.
  const Case cases[] = {
      {"RANGE of one record", testing::NOVATEL_RANGE, BodyOf(range), 1, 0},
      {"RANGE with a byte after its records", testing::NOVATEL_RANGE, grown(BodyOf(range), 1), 0,
       0},
      {"RANGE of two records' length counting one", testing::NOVATEL_RANGE,
       grown(BodyOf(range), 44), 0, 0},
      {"RANGE counting two records with one", testing::NOVATEL_RANGE, with_count(BodyOf(range), 2),
       0, 0},
      {"RANGECMP of one record", testing::NOVATEL_RANGECMP, BodyOf(rangecmp), 1, 0},
      {"RANGECMP with a record and a half", testing::NOVATEL_RANGECMP, grown(BodyOf(rangecmp), 12),
       0, 0},
      {"GPSEPHEM", testing::NOVATEL_GPSEPHEM, BodyOf(gpsephem), 0, 1},
      {"GPSEPHEM with a byte more", testing::NOVATEL_GPSEPHEM, grown(BodyOf(gpsephem), 1), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NovatelStreamBuilder b;
    b.At(1761, 1).AddLog(c.id, c.body);
    core::CStation station;
    const testing::DecodedStream d = testing::DecodeBytes(station, b.Bytes());
    EXPECT_EQ(d.epochs.size(), c.epochs);
    EXPECT_EQ(station.m_gpsEphNum, c.ephemerides);
    // No case may count as a bad CRC: every frame is intact, and only its body is refused.
    EXPECT_EQ(d.stats.badCrc, 0);
  }
}

TEST(NovatelFraming, RangeLogsBeyondFourKilobytesKeepTheFirst64Satellites) {
  // GPS on three frequencies, GLONASS on two and Galileo on one: 164
  // observations, a body of 7220 bytes, 76 satellites.
  std::vector<NovatelObservation> obs;
  for (int prn = 1; prn <= 32; ++prn) {
    for (int signal : {0, 9, 14}) {
      NovatelObservation o = Obs(prn);
      o.signal = signal;
      obs.push_back(o);
    }
  }
  for (int slot = 1; slot <= 24; ++slot) {
    for (int signal : {0, 1}) {
      NovatelObservation o = Obs(slot);
      o.system = core::SYS_GLONASS;
      o.signal = signal;
      obs.push_back(o);
    }
  }
  for (int prn = 1; prn <= 20; ++prn) {
    NovatelObservation o = Obs(prn);
    o.system = core::SYS_GALILEO;
    o.signal = 2;
    obs.push_back(o);
  }
  // Both encodings must keep the same cap and the same order.
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "RANGECMP" : "RANGE");
    NovatelStreamBuilder b;
    if (compressed) {
      b.At(1761, 1).AddRangeCmp(obs);
    } else {
      b.At(1761, 1).AddRange(obs);
    }
    core::CStation station;
    const auto epochs = testing::DecodeBytes(station, b.Bytes()).epochs;
    ASSERT_EQ(epochs.size(), 1u);
    const core::Obs_Data& e = epochs[0];
    // Entries follow input order by satellite. The 32 GPS satellites fill entries 0 to 31 and
    // GLONASS slot 1 lands at 32. That leaves 64 - 56 = 8 places for Galileo, so E08 comes last.
    ASSERT_EQ(+e.n, 64);
    EXPECT_EQ(+e.sat[0].sat, core::SatelliteNumber(1, core::SYS_GPS));
    EXPECT_NE(+e.sat[0].p[2], 0.0);  // all three GPS frequencies kept
    EXPECT_EQ(+e.sat[32].sat, core::SatelliteNumber(1, core::SYS_GLONASS));
    EXPECT_EQ(+e.sat[63].sat, core::SatelliteNumber(8, core::SYS_GALILEO));
  }
}

TEST(NovatelFraming, FedInPiecesDecodesAsInOneSpan) {
  NovatelStreamBuilder b = ThreeEpochs();
  // A trailing half sync. It must be held as unfinished, not counted as a frame.
  b.AddBytes(std::vector<std::uint8_t>{0xAA, 0x44});
  const std::vector<std::uint8_t>& all = b.Bytes();
  // Pieces of 27 and 28 bytes split just before and exactly at the end of the 28-byte header.
  // Pieces of 1 byte force a resume at every byte.
  for (std::size_t piece : {1u, 3u, 27u, 28u, 100u, 333u}) {
    SCOPED_TRACE(piece);
    core::CStation station;
    std::vector<core::Obs_Data> epochs;
    core::FileRun run;
    // The sink returns true to take more epochs. A false return stops decoding, as the refusal
    // test shows.
    decoders::NovatelDecoder decoder(station, run, [&](const core::Obs_Data& r) {
      epochs.push_back(r);
      return true;
    });
    // The file driver's carry-over: unfinished bytes are offered again.
    testing::DecodeInPieces(decoder, all, piece);
    EXPECT_EQ(Tows(epochs), (std::vector<double>{1, 2, 3}));
    // Only whole frames count, so the trailing AA 44 adds none.
    EXPECT_EQ(decoder.Stats().frames, 3);
  }
}

// Records each progress report and checks that every report comes from the decoding column.
class CountingProgress : public core::ProgressSink {
 public:
  void EpochProgress(int column, long count) override {
    EXPECT_EQ(column, core::PROGRESS_DECODING);
    last = count;
    ++calls;
  }
  // The latest count reported. At the end it must equal the number of epochs.
  long last = 0;
  int calls = 0;
};

TEST(NovatelStream, ReadsFilesLargerThanOneBlockThroughTheEpochFile) {
  // About 4 MB: frames cross the 1 MiB read blocks, and reading ahead on a
  // helper thread goes round its buffers more than once.
  NovatelStreamBuilder b;
  std::vector<NovatelObservation> obs;
  for (int prn = 1; prn <= 30; ++prn) obs.push_back(Obs(prn));
  // Each frame is 28 + 4 + 30 * 44 + 4 = 1356 bytes, so 3000 frames make about 4.07 MB.
  constexpr int EPOCHS = 3000;
  // Epoch k gets tow k, so each decoded epoch's tow must equal its index.
  for (int k = 0; k < EPOCHS; ++k) b.At(1761, k).AddRange(obs);
  testing::ScratchDir dir("novatel_stream");
  ASSERT_TRUE(b.WriteFile(dir.path() / "big.NOV"));

  // Reading with one thread and with two must give the same epochs.
  for (int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    core::CStation station;
    core::FileRun run;
    run.m_fileThreads = threads;
    CountingProgress progress;
    station.m_progressView = &progress;
    const testing::FileDecodeResult r =
        testing::DecodeFile(station, run, dir.path() / "big.NOV", dir.path());
    ASSERT_TRUE(r.ioOk);
    EXPECT_EQ(r.epochsDecoded, EPOCHS);
    ASSERT_EQ(r.epochs.size(), static_cast<std::size_t>(EPOCHS));
    for (int k = 0; k < EPOCHS; ++k) {
      ASSERT_EQ(+r.epochs[k].epoch.tow, k);
      ASSERT_EQ(+r.epochs[k].n, 30);
    }
    EXPECT_EQ(progress.last, EPOCHS);
    // At least one report per epoch.
    EXPECT_GE(progress.calls, EPOCHS);
  }
}

TEST(NovatelStream, StopsAtOnceOnACancelRequest) {
  const NovatelStreamBuilder b = ThreeEpochs();
  core::CancelToken token;
  // Cancelled before decoding starts, so not even the first frame may produce an epoch.
  token.Cancel();
  core::CStation station;
  core::FileRun run;
  run.m_cancel = &token;
  EXPECT_TRUE(testing::DecodeBytes(station, run, b.Bytes()).epochs.empty());
  EXPECT_TRUE(run.m_cancelled);
}

TEST(NovatelStream, StopsWhenAnEpochCannotBeStored) {
  const NovatelStreamBuilder b = ThreeEpochs();
  core::CStation station;
  int calls = 0;
  core::FileRun run;
  decoders::NovatelDecoder decoder(station, run,
                                   [&](const core::Obs_Data&) { return ++calls < 2; });
  decoder.Decode(b.Bytes(), true);
  EXPECT_TRUE(decoder.Stopped());
  EXPECT_EQ(calls, 2);
}

TEST(NovatelStream, FileWithoutRangeLogsWritesNoEpoch) {
  NovatelStreamBuilder b;
  core::eph_t eph;
  eph.iode = 9;
  eph.week = 1761;
  eph.a = 2.656e7;
  // Only an ephemeris, at tow 100. It is stored, yet no observation epoch is written.
  b.At(1761, 100).AddGpsEphem(3, eph);
  testing::ScratchDir dir("novatel_eph_only");
  ASSERT_TRUE(b.WriteFile(dir.path() / "eph.NOV"));
  core::CStation station;
  const testing::FileDecodeResult r =
      testing::DecodeFile(station, dir.path() / "eph.NOV", dir.path());
  EXPECT_EQ(r.epochsDecoded, 0);
  EXPECT_TRUE(r.epochs.empty());
  EXPECT_EQ(station.m_gpsEphNum, 1);
}

}  // namespace
}  // namespace morvex
