// BD9, RAW and ZRB files (Trimble and Hemisphere boards) made by the stream
// builders from known values convert through ConvertFile to RINEX 2.11 and
// 3.02 with every value where it belongs; stop-and-go occupations become
// events that the project's own reader passes over.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "conversion/convert.h"
#include "core/station.h"
#include "gnss/time.h"
#include "rinex/reader/reader.h"
#include "tests/conversion/conversion_test_util.h"
#include "tests/support/hemisphere_stream_builder.h"
#include "tests/support/point_record_builder.h"
#include "tests/support/trimble_stream_builder.h"

namespace morvex::conversion {
namespace {

using testing::Folder;
using testing::HemisphereChannel;
using testing::HemisphereStreamBuilder;
using testing::Lines;
using testing::ReadText;
using testing::TrimbleGpsSatellite;
using testing::TrimbleMeasurement;
using testing::TrimbleSatellite;
using testing::TrimbleStreamBuilder;
using testing::WriteBytes;

namespace fs = std::filesystem;

constexpr int WEEK = 2300;    // begins 2024-02-04
constexpr double TOW = 7200;  // 02:00:00
constexpr double L1_M = 0.19029367279836487;

std::string F143(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%14.3f", v);
  return text;
}

// The fields of one satellite in the first epoch of an observation file, by
// observation type, as the text shows them (14 columns each).
std::map<std::string, std::string> FirstEpochFields(const std::string& text,
                                                    const std::string& id) {
  const std::vector<std::string> lines = Lines(text);
  const bool rinex3 = lines.at(0).substr(5, 4) == "3.02";
  std::map<char, std::vector<std::string>> types;
  std::size_t i = 0;
  char system = 0;
  for (; i < lines.size() && lines[i].find("END OF HEADER") == std::string::npos; ++i) {
    const std::string& l = lines[i];
    if (l.find("SYS / # / OBS TYPES") == 60) {
      if (l[0] != ' ') system = l[0];
      for (std::size_t c = 7; c + 3 <= 58; c += 4) {
        if (l.substr(c, 3) != "   ") types[system].push_back(l.substr(c, 3));
      }
    } else if (l.find("# / TYPES OF OBSERV") == 60) {
      for (std::size_t c = 10; c + 2 <= 60; c += 6) {
        if (l.substr(c, 2) != "  ") types['*'].push_back(l.substr(c, 2));
      }
    }
  }
  std::map<std::string, std::string> fields;
  // The first epoch line, past any event records (flag 2 to 5).
  for (++i; i < lines.size(); ++i) {
    const char flag = lines[i].size() > 31 ? lines[i][rinex3 ? 31 : 28] : '0';
    if (flag < '2' || flag > '5') break;
    i += static_cast<std::size_t>(std::stoi(lines[i].substr(rinex3 ? 32 : 29, 3)));
  }
  if (rinex3) {
    const std::vector<std::string>& list = types[id[0]];
    for (std::size_t j = i + 1; j < lines.size() && lines[j][0] != '>'; ++j) {
      if (lines[j].substr(0, 3) != id) continue;
      for (std::size_t k = 0; k < list.size(); ++k) {
        fields[list[k]] = lines[j].substr(3 + 16 * k, 14);
      }
    }
    return fields;
  }
  const std::vector<std::string>& list = types['*'];
  const std::string& epoch = lines.at(i);
  const int count = std::stoi(epoch.substr(29, 3));
  const std::size_t per_sat = (list.size() + 4) / 5;
  for (int s = 0; s < count; ++s) {
    std::string sat = epoch.substr(32 + 3 * static_cast<std::size_t>(s), 3);
    if (sat[1] == ' ') sat[1] = '0';
    if (sat != id) continue;
    for (std::size_t k = 0; k < list.size(); ++k) {
      const std::string& l = lines.at(i + 1 + per_sat * static_cast<std::size_t>(s) + k / 5);
      const std::size_t at = 16 * (k % 5);
      fields[list[k]] = at < l.size() ? l.substr(at, 14) : "";
    }
  }
  return fields;
}

core::eph_t Ephemeris(int iode, double toc_sow) {
  return testing::PlainEphemeris(WEEK, iode, toc_sow);
}

// Epochs at 02:00:00..02:00:04: three of record type 0 (G05, G12), two of
// record type 6 (G05, R04, C06); ephemerides of every system; a site
// occupation from 02:00:01 to 02:00:03 in point records between packets.
std::vector<std::uint8_t> TrimbleStream() {
  TrimbleStreamBuilder b;
  b.AddGpsEphemeris(5, Ephemeris(11, TOW));
  b.AddGpsEphemeris(12, Ephemeris(12, TOW));
  core::geph_t g;
  g.sat = 36;
  g.freq_channel = -3;
  g.toe = gnss::GpsWeekToTime(WEEK, TOW + 900);
  g.tof = gnss::GpsWeekToTime(WEEK, TOW + 600);
  g.pos[0] = 1.2e7;
  b.AddGlonassEphemeris(g);
  // Sent on the GPS clock: 02:00:14 GPS time is 02:00:00 BeiDou time.
  b.AddBeidouEphemeris(6, Ephemeris(3, TOW + 14));
  for (int k = 0; k < 3; ++k) {
    TrimbleGpsSatellite a;
    a.prn = 5;
    a.l1_psr_m = 21000000.125 + k;
    a.l1_phase_cycles = -110355218.5 - k;
    a.l1_doppler_hz = -1234.5f;
    a.l1_snr_dbhz = 45.5;
    a.l2_phase_cycles = -85990000.25;
    a.l2_range_m = 3.5f;
    a.l2_snr_dbhz = 38;
    TrimbleGpsSatellite c = a;
    c.prn = 12;
    c.l1_psr_m = 23000000.5;
    b.AddGpsRecord(TOW + k, std::vector<TrimbleGpsSatellite>{a, c}, static_cast<std::uint8_t>(k));
    if (k == 1) b.AddBytes(testing::PointStart(WEEK, TOW + 1, "PT01"));
  }
  b.AddBytes(testing::PointEnd(WEEK, TOW + 3));
  for (int k = 3; k < 5; ++k) {
    TrimbleMeasurement m;
    m.psr_m = 21000100.25;
    m.phase_cycles = -110355700.5;
    m.snr_dbhz = 44;
    m.has_doppler = true;
    m.doppler_hz = 800.25;
    TrimbleMeasurement bds = m;
    bds.psr_m = 37000000.5;
    const std::vector<TrimbleSatellite> sats = {{5, 0, {m}}, {4, 2, {m}}, {6, 7, {bds}}};
    b.AddMultiSystemRecord(WEEK, TOW + k, sats, static_cast<std::uint8_t>(k), 40);
  }
  return b.Bytes();
}

// Epochs at 02:00:00..02:00:03 of G05 and S20 (SBAS 120), the G05 ephemeris,
// and the same site occupation.
std::vector<std::uint8_t> HemisphereStream() {
  HemisphereStreamBuilder b;
  for (int k = 0; k < 4; ++k) {
    HemisphereChannel a;
    a.prn = 5;
    a.snr_count = 200;
    a.psr_m = 21000000.125 + k;
    a.phase_m = 21000000.5 + k;
    a.doppler_count = 4096;
    HemisphereChannel s = a;
    s.prn = 120;
    s.psr_m = 38000000.25;
    b.AddObservations(WEEK, TOW + k, std::vector<HemisphereChannel>{a, {}, s});
    if (k == 0) b.AddEphemeris(5, Ephemeris(11, TOW));
    if (k == 1) b.AddBytes(testing::PointStart(WEEK, TOW + 1, "PT01"));
  }
  b.AddBytes(testing::PointEnd(WEEK, TOW + 3));
  return b.Bytes();
}

struct Converted {
  ConversionResult result;
  std::string observations;
  std::string navigation;
};

Converted Convert(const fs::path& input, const std::string& version) {
  core::ConversionSettings settings;
  core::SetDefaultSettings(settings);
  settings.versionText = version;
  settings.outputSystems |= core::SYS_SBAS;
  ConversionHooks hooks;
  hooks.outputDir = input.parent_path() / ("out-" + version);
  Converted c;
  c.result = ConvertFile(input, settings, hooks);
  const std::string base = (hooks.outputDir / input.stem()).string() + ".24";
  c.observations = ReadText(base + "O");
  c.navigation = ReadText(base + "N");
  return c;
}

// An event line: RINEX 3 ">" and an event flag (2 to 5) in column 32;
// RINEX 2 blank epoch fields and the flag in column 29.
bool IsEventLine(const std::string& l, bool rinex3) {
  if (rinex3) return l.size() == 35 && l[0] == '>' && l[31] >= '2' && l[31] <= '5';
  return l.rfind(std::string(28, ' '), 0) == 0 && l.size() == 32;
}

int EventLines(const std::string& observations, bool rinex3) {
  int n = 0;
  for (const std::string& l : Lines(observations)) {
    if (IsEventLine(l, rinex3)) ++n;
  }
  return n;
}

TEST(TrimbleAndHemisphereConvert, EveryValueWhereItBelongs) {
  Folder folder("trimble-hemisphere");
  const std::vector<std::uint8_t> trimble = TrimbleStream();
  const std::vector<std::uint8_t> hemisphere = HemisphereStream();
  WriteBytes(folder.path() / "SITE0350.BD9", "", trimble);
  WriteBytes(folder.path() / "SITE0351.RAW", "", hemisphere);
  WriteBytes(folder.path() / "SITE0352.ZRB", "ver 60.10\r\nAntHigh: 1.5\r\n", trimble);
  WriteBytes(folder.path() / "SITE0353.ZRB", "ver 70.00\r\nAntHigh: 1.5\r\n", hemisphere);
  struct Case {
    const char* file;
    int epochs, gps, glo, bds;
    int events;  // event lines: start moving, new site, start moving
  };
  const Case cases[] = {
      {"SITE0350.BD9", 5, 2, 1, 1, 0},  // plain Trimble files are not scanned
      {"SITE0351.RAW", 4, 1, 0, 0, 3},
      {"SITE0352.ZRB", 5, 2, 1, 1, 3},
      {"SITE0353.ZRB", 4, 1, 0, 0, 3},
  };
  for (const Case& c : cases) {
    for (const char* version : {"2.11", "3.02"}) {
      SCOPED_TRACE(std::string(c.file) + " " + version);
      const bool rinex3 = std::string(version) == "3.02";
      const Converted out = Convert(folder.path() / c.file, version);
      ASSERT_EQ(out.result.status, ConversionStatus::kFinished) << out.result.message;
      EXPECT_EQ(out.result.epochs, c.epochs);
      EXPECT_EQ(out.result.gpsEph, c.gps);
      EXPECT_EQ(out.result.gloEph, c.glo);
      EXPECT_EQ(out.result.bdsEph, c.bds);
      EXPECT_EQ(EventLines(out.observations, rinex3), c.events);

      // G05 of the first epoch: pseudorange, phase (sign of RINEX), Doppler
      // and signal strength in their columns.
      auto g05 = FirstEpochFields(out.observations, "G05");
      const bool hemisphere_file = c.gps == 1;
      const double psr = 21000000.125;
      EXPECT_EQ(g05[rinex3 ? "C1C" : "C1"], F143(psr));
      if (hemisphere_file) {
        // The receiver's phase in metres is kept with the sign it is sent
        // with, so the file shows it negated like every stored phase.
        EXPECT_EQ(g05[rinex3 ? "L1C" : "L1"], F143(-21000000.5 / L1_M));
        EXPECT_EQ(g05[rinex3 ? "D1C" : "D1"], F143(-1.0 / L1_M));
        EXPECT_EQ(g05[rinex3 ? "S1C" : "S1"], F143(52));
        EXPECT_EQ(FirstEpochFields(out.observations, "S20")[rinex3 ? "C1C" : "C1"],
                  F143(38000000.25));
      } else {
        EXPECT_EQ(g05[rinex3 ? "L1C" : "L1"], F143(110355218.5));
        EXPECT_EQ(g05[rinex3 ? "D1C" : "D1"], F143(-1234.5));
        EXPECT_EQ(g05[rinex3 ? "S1C" : "S1"], F143(45));
        EXPECT_EQ(g05[rinex3 ? "C2P" : "P2"], F143(psr + 3.5));
        EXPECT_EQ(g05[rinex3 ? "L2P" : "L2"], F143(85990000.25));
        EXPECT_EQ(g05[rinex3 ? "S2P" : "S2"], F143(38));
        EXPECT_EQ(FirstEpochFields(out.observations, "G12")[rinex3 ? "C1C" : "C1"],
                  F143(23000000.5));
      }
      // The GPS ephemeris in the navigation file, at its toc.
      EXPECT_NE(
          out.navigation.find(rinex3 ? "\nG05 2024 02 04 02 00 00" : "\n 5 24  2  4  2  0  0.0"),
          std::string::npos);
    }
  }
}

// Multi-system records: GLONASS and BeiDou observations in the RINEX 3 file.
TEST(TrimbleAndHemisphereConvert, MultiSystemRecordsReachEverySystem) {
  Folder folder("trimble-multi");
  WriteBytes(folder.path() / "SITE0360.BD9", "", TrimbleStream());
  const Converted out = Convert(folder.path() / "SITE0360.BD9", "3.02");
  ASSERT_EQ(out.result.status, ConversionStatus::kFinished) << out.result.message;
  const std::vector<std::string> lines = Lines(out.observations);
  std::string r04, c06;
  for (const std::string& l : lines) {
    if (l.rfind("R04", 0) == 0 && r04.empty()) r04 = l;
    if (l.rfind("C06", 0) == 0 && c06.empty()) c06 = l;
  }
  ASSERT_FALSE(r04.empty());
  ASSERT_FALSE(c06.empty());
  EXPECT_EQ(r04.substr(3, 14), F143(21000100.25));
  EXPECT_EQ(r04.substr(19, 14), F143(110355700.5));
  EXPECT_EQ(c06.substr(3, 14), F143(37000000.5));
}

// Signals of multi-system records that the format's type list does not name
// (here L2C, "2L") get types of their own after the listed ones, so their
// values reach the file; the listed ones stay where they were.
TEST(TrimbleAndHemisphereConvert, EveryDecodedSignalReachesTheFile) {
  Folder folder("trimble-signals");
  TrimbleStreamBuilder b;
  b.AddGpsEphemeris(5, Ephemeris(11, TOW));
  TrimbleMeasurement ca;
  ca.psr_m = 21000100.25;
  ca.phase_cycles = -110355700.5;
  TrimbleMeasurement l2c;
  l2c.primary = false;
  l2c.signal = 1;
  l2c.code_id = 4;  // 2L
  l2c.psr_m = 21000104.5;
  l2c.phase_cycles = -85990100.25;
  TrimbleMeasurement ca12 = ca;
  ca12.psr_m = 23000000.5;
  TrimbleMeasurement p2 = l2c;
  p2.code_id = 1;  // 2P
  p2.psr_m = 23000003.75;
  const std::vector<TrimbleSatellite> sats = {{5, 0, {ca, l2c}}, {12, 0, {ca12, p2}}};
  for (int k = 0; k < 2; ++k) {
    b.AddMultiSystemRecord(WEEK, TOW + k, sats, static_cast<std::uint8_t>(k));
  }
  WriteBytes(folder.path() / "SITE0410.BD9", "", b.Bytes());

  const Converted v3 = Convert(folder.path() / "SITE0410.BD9", "3.02");
  ASSERT_EQ(v3.result.status, ConversionStatus::kFinished) << v3.result.message;
  EXPECT_NE(v3.observations.find("G   20 C1C L1C D1C S1C C1P L1P D1P S1P C2D L2D D2D S2D C2P"),
            std::string::npos);
  EXPECT_NE(v3.observations.find("\n       L2P D2P S2P C2L L2L D2L S2L "), std::string::npos);
  auto g05 = FirstEpochFields(v3.observations, "G05");
  EXPECT_EQ(g05["C1C"], F143(21000100.25));
  EXPECT_EQ(g05["C2L"], F143(21000104.5));
  EXPECT_EQ(g05["L2L"], F143(85990100.25));
  EXPECT_EQ(g05["C2P"], std::string(14, ' '));
  auto g12 = FirstEpochFields(v3.observations, "G12");
  EXPECT_EQ(g12["C2P"], F143(23000003.75));
  EXPECT_EQ(g12["C2L"], std::string(14, ' '));

  // RINEX 2.11 has no type of its own for L2C: C2 carries it.
  const Converted v2 = Convert(folder.path() / "SITE0410.BD9", "2.11");
  ASSERT_EQ(v2.result.status, ConversionStatus::kFinished) << v2.result.message;
  auto g05_v2 = FirstEpochFields(v2.observations, "G05");
  EXPECT_EQ(g05_v2["C2"], F143(21000104.5));
  EXPECT_EQ(g05_v2["L2"], F143(85990100.25));
  EXPECT_EQ(FirstEpochFields(v2.observations, "G12")["P2"], F143(23000003.75));
}

// A RINEX 3.02 file with site events reads back with every epoch; the event
// records are not counted as epochs.
TEST(TrimbleAndHemisphereConvert, EventsReadBackWithEveryEpoch) {
  Folder folder("trimble-events");
  WriteBytes(folder.path() / "SITE0370.RAW", "", HemisphereStream());
  WriteBytes(folder.path() / "SITE0371.ZRB", "ver 60.00\r\n", TrimbleStream());
  for (const char* file : {"SITE0370.RAW", "SITE0371.ZRB"}) {
    SCOPED_TRACE(file);
    const Converted out = Convert(folder.path() / file, "3.02");
    ASSERT_EQ(out.result.status, ConversionStatus::kFinished) << out.result.message;
    ASSERT_EQ(EventLines(out.observations, true), 3);
    const std::vector<std::string> lines = Lines(out.observations);
    int announced = 0, event_records = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!IsEventLine(lines[i], true)) continue;
      const int count = std::stoi(lines[i].substr(32, 3));
      announced += count;
      for (int k = 1; k <= count; ++k) {
        if (lines.at(i + k)[0] != '>') ++event_records;
      }
    }
    EXPECT_EQ(announced, 7);
    EXPECT_EQ(event_records, 7);
    core::CStaPos station;
    core::FileRun run;
    rinex::ReadRinexInput(folder.path() / "out-3.02" / (fs::path(file).stem().string() + ".24O"),
                          station, run);
    EXPECT_EQ(station.m_epochsDecoded, out.result.epochs);
  }
}

// BeiDou ephemerides keep GPS time in the context; their navigation records
// show BeiDou time and the BeiDou week (GPS week - 1356), as those from
// NovAtel logs do.
TEST(TrimbleAndHemisphereConvert, BeidouNavigationRecordsInBeidouTime) {
  Folder folder("trimble-bds-nav");
  WriteBytes(folder.path() / "SITE0380.BD9", "", TrimbleStream());
  const Converted out = Convert(folder.path() / "SITE0380.BD9", "3.02");
  ASSERT_EQ(out.result.status, ConversionStatus::kFinished) << out.result.message;
  const std::size_t record = out.navigation.find("\nC06 2024 02 04 02 00 00");
  ASSERT_NE(record, std::string::npos) << out.navigation;
  const std::vector<std::string> lines = Lines(out.navigation.substr(record + 1));
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[5].substr(4 + 2 * 19, 19), "  9.4400000000e+002");  // BDT week 944
}

// Message 96 times carry the receiver clock's offset from the whole
// millisecond, which the decoder takes out of every range. Code and carrier
// ranges must move together: with pseudorange plus phase (metres, as sent)
// the same in every epoch, C1C - lambda * L1C in the file is the same in
// every epoch, whatever fraction of a millisecond each epoch's time holds.
TEST(TrimbleAndHemisphereConvert, HemisphereCodeMinusCarrierKeepsAcrossClockOffsets) {
  constexpr double CODE_PLUS_PHASE_M = 1234.5;
  constexpr double CODE_MINUS_CARRIER_TOLERANCE_M = 0.002;  // two fields of 1 mm
  Folder folder("hemisphere-clock");
  HemisphereStreamBuilder b;
  const double fractions[] = {0.0, 0.0004, 0.00093, 0.0, 0.00051, 0.0002};
  for (int k = 0; k < 6; ++k) {
    HemisphereChannel a;
    a.prn = 5;
    a.snr_count = 200;
    a.psr_m = 21000000.125 + 350.0 * k;
    a.phase_m = CODE_PLUS_PHASE_M - a.psr_m;
    b.AddObservations(WEEK, TOW + k + fractions[k], std::vector<HemisphereChannel>{a});
    if (k == 0) b.AddEphemeris(5, Ephemeris(11, TOW));
  }
  WriteBytes(folder.path() / "SITE0400.RAW", "", b.Bytes());
  const Converted out = Convert(folder.path() / "SITE0400.RAW", "3.02");
  ASSERT_EQ(out.result.status, ConversionStatus::kFinished) << out.result.message;
  std::vector<double> code_minus_carrier;
  for (const std::string& l : Lines(out.observations)) {
    if (l.rfind("G05", 0) != 0) continue;
    const double c = std::stod(l.substr(3, 14));
    const double phase = std::stod(l.substr(19, 14));
    code_minus_carrier.push_back(c - L1_M * phase);
  }
  ASSERT_EQ(code_minus_carrier.size(), 6u);
  for (double v : code_minus_carrier) {
    EXPECT_NEAR(v, code_minus_carrier[0], CODE_MINUS_CARRIER_TOLERANCE_M);
  }
}

// Cancels at the first progress report and remembers the highest count seen.
class CancelOnProgress : public core::ProgressSink {
 public:
  void EpochProgress(int column, long count) override {
    if (column == core::PROGRESS_DECODING && count > highest) highest = count;
    token.Cancel();
  }
  core::CancelToken token;
  long highest = 0;
};

// Both decoders poll the cancel request while they read: a cancel during a
// long file stops it at the next frame, not at its end.
TEST(TrimbleAndHemisphereConvert, CancelStopsDecodingAtOnce) {
  Folder folder("boards-cancel");
  WriteBytes(folder.path() / "SITE0390.RAW", "", HemisphereStream());
  WriteBytes(folder.path() / "SITE0391.BD9", "", TrimbleStream());
  for (const char* file : {"SITE0390.RAW", "SITE0391.BD9"}) {
    SCOPED_TRACE(file);
    CancelOnProgress progress;
    core::ConversionSettings settings;
    ConversionHooks hooks;
    hooks.cancel = &progress.token;
    hooks.progress = &progress;
    hooks.outputDir = folder.path() / "out";
    const ConversionResult r = ConvertFile(folder.path() / file, settings, hooks);
    EXPECT_EQ(r.status, ConversionStatus::kCancelled);
    EXPECT_EQ(progress.highest, 1);  // the first epoch, then nothing more
    EXPECT_FALSE(fs::exists(hooks.outputDir));
  }
}

// Records every decoding count it is sent.
class DecodingCounts : public core::ProgressSink {
 public:
  void EpochProgress(int column, long count) override {
    if (column == core::PROGRESS_DECODING) counts.push_back(count);
  }
  std::vector<long> counts;
};

// Decoding progress has one source for every receiver format: each epoch
// taken into the epoch file is counted once, in order, and the last count
// sent is the file's. (Check points and drivers that sent counts of their
// own repeated some of them.)
TEST(TrimbleAndHemisphereConvert, EveryFormatSendsEachDecodingCountOnce) {
  Folder folder("boards-progress");
  WriteBytes(folder.path() / "SITE0400.RAW", "", HemisphereStream());
  WriteBytes(folder.path() / "SITE0401.BD9", "", TrimbleStream());
  fs::copy_file(fs::path(MORVEX_TEST_DATA) / "novatel" /
                    "gavlab_oemv_20131009_rcvr2_rangecmpb_gpsephemb_gps.dat",
                folder.path() / "SITE0402.NOV");
  for (const char* file : {"SITE0400.RAW", "SITE0401.BD9", "SITE0402.NOV"}) {
    for (int threads : {1, 2}) {
      SCOPED_TRACE(std::string(file) + " threads " + std::to_string(threads));
      DecodingCounts progress;
      core::ConversionSettings settings;
      ConversionHooks hooks;
      hooks.progress = &progress;
      hooks.fileThreads = threads;
      hooks.outputDir = folder.path() / "out";
      const ConversionResult r = ConvertFile(folder.path() / file, settings, hooks);
      ASSERT_EQ(r.status, ConversionStatus::kFinished) << r.message;
      ASSERT_GT(r.epochsDecoded, 0);
      std::vector<long> expected(static_cast<std::size_t>(r.epochsDecoded));
      for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<long>(i) + 1;
      EXPECT_EQ(progress.counts, expected);
    }
  }
}

}  // namespace
}  // namespace morvex::conversion
