// Work per input byte of the NovAtel frame search on hostile input: 10 MB of
// repeated sync headers that each claim a long frame, against 10 MB of random
// bytes. Every header is a candidate whose CRC would cover thousands of bytes
// if each were hashed on its own. Compare the times of the three benchmarks:
// the floods should cost a small multiple of the random bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/station.h"
#include "decoders/novatel_decoder.h"

namespace {

constexpr std::size_t FLOOD_BYTES = 10 * 1000 * 1000;

// A 32-byte unit: sync, header length 28, the id, a binary message type, the
// body length, a plausible time, and a count of records that matches the
// length (the body is the units that follow).
std::vector<std::uint8_t> Flood(std::uint16_t id, std::uint16_t length, std::uint32_t count) {
  std::vector<std::uint8_t> unit(32, 0);
  unit[0] = 0xAA;
  unit[1] = 0x44;
  unit[2] = 0x12;
  unit[3] = 28;
  unit[4] = static_cast<std::uint8_t>(id);
  unit[5] = static_cast<std::uint8_t>(id >> 8);
  unit[8] = static_cast<std::uint8_t>(length);
  unit[9] = static_cast<std::uint8_t>(length >> 8);
  unit[14] = 0xDC;  // week 1756
  unit[15] = 0x06;
  for (int i = 0; i < 4; ++i) unit[28 + i] = static_cast<std::uint8_t>(count >> (8 * i));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(FLOOD_BYTES);
  while (bytes.size() + unit.size() <= FLOOD_BYTES)
    bytes.insert(bytes.end(), unit.begin(), unit.end());
  return bytes;
}

std::vector<std::uint8_t> RandomBytes() {
  std::mt19937 rng(20131009);
  std::vector<std::uint8_t> bytes(FLOOD_BYTES);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

void Decode(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  long frames = 0;
  for (auto _ : state) {
    morvex::core::CStation station;
    morvex::core::FileRun run;
    morvex::decoders::NovatelDecoder decoder(station, run,
                                             [](const morvex::core::Obs_Data&) { return true; });
    benchmark::DoNotOptimize(decoder.Decode(bytes, true));
    frames += decoder.Stats().frames;
  }
  benchmark::DoNotOptimize(frames);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
}

void BM_NovatelRandomBytes(benchmark::State& state) {
  static const std::vector<std::uint8_t> bytes = RandomBytes();
  Decode(state, bytes);
}

// RANGE headers whose length and record count agree (4 + 44 * 90 bytes):
// every one passes the length rule and needs its CRC.
void BM_NovatelFloodOfRangeHeaders(benchmark::State& state) {
  static const std::vector<std::uint8_t> bytes = Flood(43, 4 + 44 * 90, 90);
  Decode(state, bytes);
}

// Headers of a log that is passed over (BESTXYZ), claiming 4000 bytes: no
// length rule applies, every candidate needs its CRC.
void BM_NovatelFloodOfOtherHeaders(benchmark::State& state) {
  static const std::vector<std::uint8_t> bytes = Flood(241, 4000, 0);
  Decode(state, bytes);
}

// The same with the longest length the format allows.
void BM_NovatelFloodOfLongestHeaders(benchmark::State& state) {
  static const std::vector<std::uint8_t> bytes = Flood(241, 0xFFFF, 0);
  Decode(state, bytes);
}

BENCHMARK(BM_NovatelRandomBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NovatelFloodOfRangeHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NovatelFloodOfOtherHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NovatelFloodOfLongestHeaders)->Unit(benchmark::kMillisecond);

}  // namespace
