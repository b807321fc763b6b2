// Speed of the RINEX observation writer: epochs of 30 satellites and 16 types
// formatted as RINEX 3.02 and RINEX 2.11 text, reported in bytes of text per
// second.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/settings.h"
#include "core/station.h"
#include "rinex/number_format.h"
#include "rinex/obs_body.h"
#include "rinex/obs_types.h"

namespace {

using morvex::core::ConversionSettings;
using morvex::core::Obs_Data;

// Thirty satellites with three signals each, so every epoch carries 90 signal entries for the
// writer to format.
constexpr int SATELLITES = 30;
constexpr int EPOCHS = 64;  // distinct records cycled through

// 30 GPS satellites on L1 C/A, L2 P and L5 with every value present.
std::vector<Obs_Data> Epochs() {
  std::vector<Obs_Data> epochs;
  for (int e = 0; e < EPOCHS; ++e) {
    Obs_Data d = morvex::core::EmptyObsData();
    d.epoch.year = 2013;
    d.epoch.month = 8;
    d.epoch.day = 15;
    d.epoch.hour = 2;
    d.epoch.minute = 1;
    // The second is taken modulo 60, so records 60 to 63 repeat the seconds 0 to 3, while their
    // other values still differ through e.
    d.epoch.second = e % 60;
    for (int s = 0; s < SATELLITES; ++s) {
      morvex::core::Obs_Sat sat{};
      sat.sat = static_cast<std::uint8_t>(s + 1);
      const std::uint8_t codes[3] = {morvex::core::CODE_1C, morvex::core::CODE_2P,
                                     morvex::core::CODE_5Q};
      for (int f = 0; f < 3; ++f) {
        sat.code[f] = codes[f];
        // Each value grows with satellite, epoch and signal so that the digits differ from field
        // to field; for s = 2, e = 1, f = 1 the pseudorange is 20000000 + 246913.578 + 0.001 + 1 =
        // 20246914.579.
        sat.p[f] = 20000000.0 + 123456.789 * s + 0.001 * e + f;
        sat.l[f] = -(105000000.0 + 654321.123 * s + 5.25 * e + f);
        sat.d[f] = static_cast<float>(-3000.0 + 97.5 * s + 0.125 * e);
        sat.snr[f] = static_cast<std::uint8_t>(35 + s % 15);
        // The loss-of-lock flag is 1 only when e + s is a multiple of 7, e.g. e = 3 and s = 4, so
        // a few entries in each epoch carry it.
        sat.lli[f] = static_cast<std::uint8_t>((e + s) % 7 == 0 ? 1 : 0);
      }
      d.sat[d.n++] = sat;
    }
    epochs.push_back(d);
  }
  return epochs;
}

// Copies at most three characters of each name into a zero-filled four-byte array, so the stored
// text always ends in a null. The running index j becomes the list's type count.
void SetTypes(ConversionSettings& s, int list, std::initializer_list<const char*> types) {
  int j = 0;
  for (const char* t : types) {
    std::array<char, 4> text{};
    std::strncpy(text.data(), t, 3);
    s.ObsTypeLists[list][j++] = text;
  }
  s.ObsTypeCounts[list] = j;
}

void RunEpochWriter(benchmark::State& state, const ConversionSettings& settings) {
  const std::vector<Obs_Data> epochs = Epochs();
  const auto layout = morvex::rinex::BuildObservationLayout(
      settings, morvex::rinex::RinexVersionNumber(settings.versionText));
  // FormatObservationEpoch returns the end of what it wrote, so end minus the buffer start is the
  // epoch's length in bytes.
  std::vector<char> buffer(morvex::rinex::MAX_EPOCH_BYTES);
  std::size_t bytes = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    char* end = morvex::rinex::FormatObservationEpoch(buffer.data(), epochs[i % EPOCHS], layout);
    bytes += static_cast<std::size_t>(end - buffer.data());
    // Keeps the formatted text observable, so the formatting cannot be optimised away.
    benchmark::DoNotOptimize(buffer.data());
    ++i;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  // The mean text length per epoch, with i as the number of iterations run.
  state.counters["bytes/epoch"] = static_cast<double>(bytes) / static_cast<double>(i);
}

void BM_EpochWriterRinex302(benchmark::State& state) {
  ConversionSettings s;
  s.versionText = "3.02";
  s.outputSystems = morvex::core::SYS_GPS;
  // Sixteen types: code, phase, Doppler and strength for four signals. The records carry only 1C,
  // 2P and 5Q, so the 2X group has no data in them.
  SetTypes(s, 0,
           {"C1C", "L1C", "D1C", "S1C", "C2P", "L2P", "D2P", "S2P", "C5Q", "L5Q", "D5Q", "S5Q",
            "C2X", "L2X", "D2X", "S2X"});
  RunEpochWriter(state, s);
}
BENCHMARK(BM_EpochWriterRinex302);

void BM_EpochWriterRinex211(benchmark::State& state) {
  ConversionSettings s;
  s.versionText = "2.11";
  s.outputSystems = morvex::core::SYS_GPS;
  SetTypes(s, 0,
           {"C1", "L1", "D1", "S1", "P1", "P2", "L2", "D2", "S2", "C2", "C5", "L5", "D5", "S5",
            "C7", "L7"});
  RunEpochWriter(state, s);
}
BENCHMARK(BM_EpochWriterRinex211);

void BM_FixedField(benchmark::State& state) {
  char text[morvex::rinex::FIELD_MAX_CHARS];
  double value = 21345678.123;
  for (auto _ : state) {
    // Writes the value 14 characters wide with 3 decimals. Adding 0.001 on each pass makes every
    // call format a different number.
    benchmark::DoNotOptimize(morvex::rinex::PutFixed(text, value, 14, 3));
    value += 0.001;
  }
}
BENCHMARK(BM_FixedField);

}  // namespace
