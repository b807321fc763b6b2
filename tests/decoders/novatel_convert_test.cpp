// A stream built from known observations converts through ConvertFile, as a
// NOV file and inside a ZRB container with a NovAtel board.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "conversion/convert.h"
#include "core/settings.h"
#include "gnss/time.h"
#include "tests/decoders/novatel_test_util.h"
#include "tests/support/novatel_stream_builder.h"

namespace morvex {
namespace {

using testing::NovatelObservation;
using testing::NovatelStreamBuilder;

// Each range log becomes one epoch and each GPS ephemeris log one stored record, so the conversion
// result is checked against these two counts.
constexpr int EPOCHS = 12;
constexpr int SATELLITES = 7;

// Writes seven GPS ephemerides stamped at week 2300, 3600 s, then twelve range logs one second
// apart from that instant. Each PRN gets its own IODE (11 to 17) and orbit angles, so no ephemeris
// is a repeat of another.
NovatelStreamBuilder KnownStream() {
  NovatelStreamBuilder b;
  b.At(2300, 3600.0);
  for (int prn = 1; prn <= SATELLITES; ++prn) {
    core::eph_t eph;
    eph.iode = 10 + prn;
    eph.iodc = eph.iode;
    eph.week = 2300;
    eph.toe_sow = 7200.0;
    eph.toc = gnss::GpsWeekToTime(2300, 7200.0);
    eph.t_trans = gnss::GpsWeekToTime(2300, 3600.0);
    eph.a = 26560000.0;
    eph.e = 0.01;
    eph.i0 = 0.96;
    eph.omega0 = 0.9 * prn;
    eph.m0 = 0.7 * prn;
    b.AddGpsEphem(prn, eph);
  }
  for (int k = 0; k < EPOCHS; ++k) {
    std::vector<NovatelObservation> obs;
    for (int prn = 1; prn <= SATELLITES; ++prn) {
      for (int signal : {0, 9}) {
        NovatelObservation o;
        o.prn = prn;
        o.signal = signal;
        o.psr_m = 2.1e7 + 1.0e5 * prn + 100.0 * k;
        // Phase in cycles is the range divided by the signal's wavelength with its sign reversed,
        // so range and phase agree in metres; signals 0 and 9 each use their own wavelength.
        // Example: PRN 1 at k = 0 has psr_m 21,100,000 m.
        o.adr_cycles = -o.psr_m / (signal == 0 ? 0.19029367279836487 : 0.24421021342456825);
        obs.push_back(o);
      }
    }
    // At moves the header time before each range log, so epoch k is stamped 3600 + k s and the
    // twelve epochs stay distinct.
    b.At(2300, 3600.0 + k).AddRange(obs);
  }
  return b;
}

TEST(NovatelConvert, BuiltStreamConvertsAsNovAndInsideAZrbContainer) {
  testing::ScratchDir dir("novatel_convert");
  const NovatelStreamBuilder stream = KnownStream();
  ASSERT_TRUE(stream.WriteFile(dir.path() / "KNOWN.NOV"));
  {
    std::ofstream zrb(dir.path() / "KNOWN.ZRB", std::ios::binary);
    // The container is three text lines ending in CR LF followed by the unchanged binary stream,
    // so both inputs must give the same counts.
    zrb << "ver 50.01\r\nReceiverID:ABC123\r\nAntHigh:1.234\r\n";
    zrb.write(reinterpret_cast<const char*>(stream.Bytes().data()),
              static_cast<std::streamsize>(stream.Bytes().size()));
  }
  for (const char* name : {"KNOWN.NOV", "KNOWN.ZRB"}) {
    SCOPED_TRACE(name);
    core::ConversionSettings settings;
    conversion::ConversionHooks hooks;
    hooks.outputDir = dir.path() / "out";
    const conversion::ConversionResult r =
        conversion::ConvertFile(dir.path() / name, settings, hooks);
    EXPECT_EQ(r.epochs, EPOCHS) << r.message;
    EXPECT_EQ(r.gpsEph, SATELLITES);
    // Any status other than refused or failed passes, so the check does not depend on which other
    // status ConvertFile reports.
    EXPECT_NE(r.status, conversion::ConversionStatus::kRefused) << r.message;
    EXPECT_NE(r.status, conversion::ConversionStatus::kFailed) << r.message;
  }
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(NovatelConvert, RecordedGlonassSlotsTakeTheChannelsOfTheRangeLog) {
  // The rcvr1 file has GLONASS observations but no GLONASS ephemeris; its
  // #RANGEA twin gives the channels R05 +1, R06 -4, R10 -7, R11 0, R12 -1,
  // R20 +2, R21 +4, R22 -3.
  testing::ScratchDir dir("novatel_glonass_slots");
  // The recorded file is copied under a new name, and the output files read below are expected to
  // carry that base name.
  const std::filesystem::path input = dir.path() / "RCV12820.NOV";
  std::filesystem::copy_file(std::filesystem::path(MORVEX_TEST_DATA) / "novatel" /
                                 "gavlab_oemv_20131009_rcvr1_rangeb_gpsephemb_gps_glo.dat",
                             input);
  core::ConversionSettings settings;
  core::SetDefaultSettings(settings);
  settings.versionText = "3.02";
  conversion::ConversionHooks hooks;
  hooks.outputDir = dir.path() / "out";
  const conversion::ConversionResult r = conversion::ConvertFile(input, settings, hooks);
  ASSERT_EQ(r.status, conversion::ConversionStatus::kFinished) << r.message;
  const std::string obs = ReadText(hooks.outputDir / "RCV12820.13O");
  // Eight slots follow the count, each with its frequency channel right-aligned in two places,
  // matching the channels listed above.
  EXPECT_NE(obs.find("  8 R05  1 R06 -4 R10 -7 R11  0 R12 -1 R20  2 R21  4 R22 -3 "
                     "GLONASS SLOT / FRQ #\r\n"),
            std::string::npos);
  // The file carries no IONUTC log: no ionosphere or UTC record at all.
  const std::string nav = ReadText(hooks.outputDir / "RCV12820.13N");
  EXPECT_EQ(nav.find("IONOSPHERIC CORR"), std::string::npos);
  EXPECT_EQ(nav.find("TIME SYSTEM CORR"), std::string::npos);
}

TEST(NovatelConvert, CancelledBeforeDecodingStopsTheFile) {
  testing::ScratchDir dir("novatel_cancel");
  ASSERT_TRUE(KnownStream().WriteFile(dir.path() / "KNOWN.NOV"));
  core::CancelToken token;
  // The token is already cancelled when ConvertFile starts, so no epoch may be decoded.
  token.Cancel();
  core::ConversionSettings settings;
  conversion::ConversionHooks hooks;
  hooks.cancel = &token;
  hooks.outputDir = dir.path() / "out";
  const conversion::ConversionResult r =
      conversion::ConvertFile(dir.path() / "KNOWN.NOV", settings, hooks);
  EXPECT_EQ(r.status, conversion::ConversionStatus::kCancelled);
  EXPECT_EQ(r.epochs, 0);
}

}  // namespace
}  // namespace morvex
