// Writes the seed corpora of the Trimble and Hemisphere fuzz targets from the
// test-stream builders: small streams that reach every packet, record and
// message kind, pages and damage included. Not part of the default build;
// from the source root (needs GoogleTest for the builders' library):
//   g++ -std=c++20 -O1 -I. fuzz/make_decoder_seeds.cpp tests/support/*.cpp \
//     $(find core decoders gnss -name '*.cpp') -lgtest -o make_decoder_seeds
//   ./make_decoder_seeds fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gnss/time.h"
#include "tests/support/hemisphere_stream_builder.h"
#include "tests/support/point_record_builder.h"
#include "tests/support/trimble_stream_builder.h"

namespace {

using namespace morvex;
using testing::HemisphereChannel;
using testing::HemisphereStreamBuilder;
using testing::TrimbleGpsSatellite;
using testing::TrimbleMeasurement;
using testing::TrimbleSatellite;
using testing::TrimbleStreamBuilder;

// GPS week of every time in the seeds.
constexpr int WEEK = 2300;

// Writes `bytes` to `path` as raw binary.
void Write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Ephemeris stamped for seed week WEEK, with IODE equal to IODC, reference time 7200 s into the
// week and transmit time an hour earlier, at the same 3600 s the observation seeds start from.
core::eph_t Ephemeris(int iode) {
  core::eph_t e;
  e.iode = iode;
  e.iodc = iode;
  e.toe = gnss::GpsWeekToTime(WEEK, 7200);
  e.toc = e.toe;
  e.toe_sow = 7200;
  e.t_trans = gnss::GpsWeekToTime(WEEK, 3600);
  e.sqrt_a = 5153.6;
  e.e = 0.01;
  return e;
}

// Satellite i takes system code systems[i % 6], so six or more satellites reach all six systems of
// the record type 6 decoder. Doppler is on even satellites only, the secondary signal alternates
// between 1 and 3 with code ids 0..5, and every third adds the extra flag byte.
std::vector<TrimbleSatellite> MultiSystem(int count) {
  std::vector<TrimbleSatellite> sats;
  const int systems[] = {0, 2, 7, 3, 1, 4};
  for (int i = 0; i < count; ++i) {
    TrimbleMeasurement p;
    p.psr_m = 2.1e7 + 1e5 * i;
    p.phase_cycles = -p.psr_m / 0.19;
    p.has_doppler = i % 2 == 0;
    p.doppler_hz = 900.5;
    TrimbleMeasurement s = p;
    s.primary = false;
    s.signal = i % 2 == 0 ? 1 : 3;
    s.code_id = i % 6;
    s.extra_flag_byte = i % 3 == 0;
    // 3.7e7 m is past the 2^25 m of the 32-bit pseudorange, so this satellite needs the extension
    // flag; with eight satellites only i = 4 gets it.
    if (i % 5 == 4) p.psr_m = 3.7e7;
    sats.push_back({1 + i, systems[i % 6], {p, s}});
  }
  return sats;
}

void TrimbleSeeds(const std::filesystem::path& dir) {
  TrimbleStreamBuilder eph;
  eph.AddGpsEphemeris(5, Ephemeris(3));
  eph.AddBeidouEphemeris(6, Ephemeris(4));
  core::geph_t g;
  g.sat = 36;
  g.freq_channel = -4;
  g.toe = gnss::GpsWeekToTime(WEEK, 8100);
  g.tof = gnss::GpsWeekToTime(WEEK, 7800);
  eph.AddGlonassEphemeris(g);
  Write(dir / "ephemerides.bd9", eph.Bytes());

  // Starts from the ephemeris stream because record type 0 is dropped until a GPS ephemeris has
  // supplied the week.
  TrimbleStreamBuilder gps = eph;
  std::vector<TrimbleGpsSatellite> sats(3);
  for (int i = 0; i < 3; ++i) {
    sats[i].prn = 5 + i;
    sats[i].l1_psr_m = 2.2e7 + i;
    // Satellite 0's 4.5 m is below the 10000 m limit and is read as an offset from L1. Satellite
    // 1's 2.2e7 m is absolute, and satellite 2 has no L2.
    sats[i].l2_range_m = i == 1 ? 2.2e7f : 4.5f;
    sats[i].has_l2 = i != 2;
  }
  for (int k = 0; k < 3; ++k) gps.AddGpsRecord(3600 + k, sats, static_cast<std::uint8_t>(k), 60);
  Write(dir / "gps_records.bd9", gps.Bytes());

  TrimbleStreamBuilder multi;
  for (int k = 0; k < 3; ++k) {
    multi.AddMultiSystemRecord(WEEK, 3600 + k, MultiSystem(8), static_cast<std::uint8_t>(k), 100,
                               k == 1 ? 3 : 0);
  }
  multi.AddBytes(testing::PointStart(WEEK, 3601, "PT01"));
  Write(dir / "multi_system_pages.bd9", multi.Bytes());

  // Increments a byte inside the fifth packet and overwrites the first byte of the seventh, so the
  // seed reaches the decoder's handling of damaged packets.
  TrimbleStreamBuilder damaged = gps;
  damaged.IncrementByte(damaged.PacketOffsets()[4] + 3);
  damaged.SetByte(damaged.PacketOffsets()[6], 0x03);
  Write(dir / "damaged.bd9", damaged.Bytes());
}

void HemisphereSeeds(const std::filesystem::path& dir) {
  HemisphereStreamBuilder b;
  std::vector<HemisphereChannel> channels(12);
  for (int k = 0; k < 12; ++k) {
    // Channel 3 gets PRN 0 and channel 7 gets PRN 122; the rest use 1 + k.
    channels[k].prn = k == 3 ? 0 : (k == 7 ? 122 : 1 + k);
    channels[k].snr_count = 20 * k;
    channels[k].phase_valid = k % 2 == 0;
    // Doppler counts run from -6000 to 5000, so both signs appear.
    channels[k].doppler_count = (k - 6) * 1000;
    channels[k].psr_m = 2.1e7 + k;
    channels[k].phase_m = 2.1e7 + k;
  }
  // 3600.0004 gives the first epoch a fractional time of week.
  b.AddObservations(WEEK, 3600.0004, channels);
  b.AddEphemeris(5, Ephemeris(9));
  b.AddObservations(WEEK, 3601, channels);
  Write(dir / "ephemeris_and_observations.raw", b.Bytes());
  HemisphereStreamBuilder d = b;
  d.IncrementByte(d.MessageOffsets()[1] + 20);
  d.AddBytes(testing::PointStart(WEEK, 3601, "PT01"));
  Write(dir / "damaged.raw", d.Bytes());
}

}  // namespace

// Exits with 2 on wrong usage. The corpus folder and its trimble and hemisphere subfolders are
// created as needed.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_decoder_seeds CORPUS_FOLDER\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::filesystem::create_directories(root / "trimble");
  std::filesystem::create_directories(root / "hemisphere");
  TrimbleSeeds(root / "trimble");
  HemisphereSeeds(root / "hemisphere");
  return 0;
}
