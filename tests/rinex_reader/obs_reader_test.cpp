/*
 * Tests for ReadRinexFile on RINEX 2 and 3 observation text. Each test assembles a file from the
 * fixture helpers (version and type header lines, epoch lines, fixed-width observation fields) and
 * passes it through ReadText. It then inspects the station's decoded epochs, which hold
 * per-satellite pseudorange p, phase l, LLI, SNR and code slots, along with the epoch counter and
 * the tally of values that were not kept. The cases cover the choice between signals of one band,
 * event and cycle-slip records, satellite lists and values that span several lines, header limits,
 * GLONASS epoch times, malformed counts, the per-epoch satellite limit, cancellation through a
 * progress sink, and the phrases and counts reported for dropped observations.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/station.h"
#include "gnss/time.h"
#include "rinex/reader/reader.h"
#include "rinex_fixture.h"

namespace morvex::rinex {
namespace {

// Members of the packed epoch records are compared as copies (unary +): the
// assertion macros take references, which must never bind to packed members.

using testing::EndOfHeader;
using testing::HeaderLine;
using testing::ObsField;
using testing::V2EpochLine;
using testing::V3EpochLine;

// Mixed-system version 2.11 line that starts every RINEX 2 text here; the GLONASS test builds its
// own version line instead.
const std::string V2_VERSION =
    HeaderLine("     2.11           OBSERVATION DATA    M (MIXED)", "RINEX VERSION / TYPE");
const std::string V3_VERSION =
    HeaderLine("     3.04           OBSERVATION DATA    M (MIXED)", "RINEX VERSION / TYPE");

// Reads one file's text as the reader reads any open file.
void ReadText(core::CStation& station, core::FileRun& run, const std::string& text) {
  // The anonymous temporary file is removed when it is closed. The text is written first and the
  // file is then rewound, because otherwise the reader would start at the end of the file and find
  // nothing.
  std::FILE* file = std::tmpfile();
  // ASSERT_NE inside a void helper returns only from ReadText. The calling test keeps running and
  // fails on its own checks of the station.
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  ReadRinexFile(station, run, file);
  std::fclose(file);
}
// For tests that need no cancel token: each call gets a fresh FileRun.
void ReadText(core::CStation& station, const std::string& text) {
  core::FileRun run;
  ReadText(station, run, text);
}

// The text holds the type count and then the type names, each in a six-character field.
std::string V2Types(const std::string& types) { return HeaderLine(types, "# / TYPES OF OBSERV"); }

// C1 and P2 are pseudoranges of bands 1 and 2, so they land in p[0] and p[1] with codes 1C and 2P.
// L1 and L2 land in l[0] and l[1]. With no band-5 type present, code[2] stays 0.
TEST(ObsReader, Rinex2TypesGoToTheirSlotsAndCodes) {
  const std::string text = V2_VERSION + V2Types("     4    C1    L1    L2    P2") + EndOfHeader() +
                           V2EpochLine(21, 1, 1, 0, 0, 0.0, 0, {"G07"}) + ObsField(20000000.125) +
                           ObsField(105000000.25, '1', '7') + ObsField(81000000.5, '6') +
                           ObsField(20000001.375) + "\n";
  core::CStaPos station;
  ReadText(station, text);
  ASSERT_EQ(station.m_epochsDecoded, 1);
  ASSERT_EQ(station.m_obsList.size(), 1u);
  const core::Obs_Data& epoch = station.m_obsList[0];
  ASSERT_EQ(+epoch.n, 1);
  const core::Obs_Sat s = epoch.sat[0];
  EXPECT_EQ(+s.sat, 7);
  EXPECT_DOUBLE_EQ(s.p[0], 20000000.125);
  EXPECT_EQ(+s.code[0], core::CODE_1C);
  EXPECT_DOUBLE_EQ(s.p[1], 20000001.375);
  EXPECT_EQ(+s.code[1], core::CODE_2P);
  // Phases keep the sign of the file; only the two low LLI bits are kept.
  EXPECT_DOUBLE_EQ(s.l[0], 105000000.25);
  EXPECT_EQ(+s.lli[0], 1);
  EXPECT_DOUBLE_EQ(s.l[1], 81000000.5);
  // LLI '6' is binary 110; its two low bits give 10, which is 2.
  EXPECT_EQ(+s.lli[1], 2);
  EXPECT_EQ(+s.code[2], 0);
  EXPECT_EQ(+epoch.epoch.year, 2021);
  EXPECT_EQ(+epoch.epoch.hour, 0);
  // The expected time, week and time of week come from the gnss conversions, so the reader's epoch
  // must agree with them exactly.
  const core::GnssTime expected = gnss::CalendarToTime({2021, 1, 1, 0, 0, 0});
  EXPECT_EQ(+epoch.epoch.time.time, expected.time);
  int week = 0;
  const double tow = gnss::TimeToGpsWeek(expected, &week);
  EXPECT_EQ(+epoch.epoch.week, week);
  EXPECT_DOUBLE_EQ(epoch.epoch.tow, tow);
}

// Both orders must end with C2. In the second case the preferred C2 appears after P2 and must
// replace the value already stored from P2.
TEST(ObsReader, Rinex2CodePreferenceOnBandTwo) {
  struct Case {
    const char* name;
    const char* types;
    double first, second;
    double expected;
  };
  // C2 (attribute C) stands before P2 (attribute P) in "CPYWMNDSLX".
  const Case cases[] = {
      {"C2 then P2 keeps C2", "     2    C2    P2", 1000.0, 2000.0, 1000.0},
      {"P2 then C2 takes C2", "     2    P2    C2", 2000.0, 1000.0, 1000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = V2_VERSION + V2Types(c.types) + EndOfHeader() +
                             V2EpochLine(21, 1, 1, 0, 0, 0.0, 0, {"G01"}) + ObsField(c.first) +
                             ObsField(c.second) + "\n";
    core::CStaPos station;
    ReadText(station, text);
    ASSERT_EQ(station.m_obsList.size(), 1u);
    EXPECT_DOUBLE_EQ(station.m_obsList[0].sat[0].p[1], c.expected);
    EXPECT_EQ(+station.m_obsList[0].sat[0].code[1], core::CODE_2C);
  }
}

// The epoch announces six satellite lines: G05, C64, J01, I01, C10 and G07. The C1C/C1W order is
// swapped between the two cases, and in both the C1C value of 1000 must win.
TEST(ObsReader, Rinex3SatelliteLines) {
  struct Case {
    const char* name;
    const char* types;
    double c1c, c1w;
  };
  const Case cases[] = {
      {"C1C first", "G    2 C1C C1W", 1000.0, 2000.0},
      {"C1W first", "G    2 C1W C1C", 2000.0, 1000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = V3_VERSION + HeaderLine(c.types, "SYS / # / OBS TYPES") +
                             HeaderLine("J    2 C1C L5Q", "SYS / # / OBS TYPES") +
                             HeaderLine("C    3 C2I C7I S2I", "SYS / # / OBS TYPES") +
                             EndOfHeader() + V3EpochLine(2020, 6, 25, 0, 0, 0.0, 0, 6) + "G05" +
                             ObsField(c.c1c) + ObsField(c.c1w) + "\n" + "C64" +
                             ObsField(39000000.0) + "\n" +  // BeiDou PRN beyond the numbering
                             "J01" + ObsField(37000000.5) + ObsField(190000000.25, '5') + "\n" +
                             "I01" + ObsField(36000000.0) + "\n" +  // system without a type list
                             "C10" + ObsField(38000000.0) + ObsField(38000001.0) + ObsField(41.75) +
                             "\n" + "G07" + ObsField(21000000.0) + "\n";
    core::CStaPos station;
    ReadText(station, text);
    ASSERT_EQ(station.m_obsList.size(), 1u);
    const core::Obs_Data& epoch = station.m_obsList[0];
    // Lines that name no satellite leave no entry behind.
    ASSERT_EQ(+epoch.n, 4);
    EXPECT_EQ(+epoch.sat[0].sat, 5);
    EXPECT_DOUBLE_EQ(epoch.sat[0].p[0], 1000.0);
    EXPECT_EQ(+epoch.sat[0].code[0], core::CODE_1C);
    // J01 becomes QZSS number 193. Its L5Q phase goes to the band-5 slot l[2], and LLI '5' (binary
    // 101) keeps its low bits 01, which is 1.
    EXPECT_EQ(+epoch.sat[1].sat, core::SatelliteNumber(193, core::SYS_QZSS));
    EXPECT_DOUBLE_EQ(epoch.sat[1].p[0], 37000000.5);
    EXPECT_DOUBLE_EQ(epoch.sat[1].l[2], 190000000.25);
    EXPECT_EQ(+epoch.sat[1].lli[2], 1);
    // BeiDou band 2 goes to slot 1; band 7 has no slot.
    EXPECT_EQ(+epoch.sat[2].sat, core::SatelliteNumber(10, core::SYS_BEIDOU));
    EXPECT_DOUBLE_EQ(epoch.sat[2].p[1], 38000000.0);
    EXPECT_EQ(+epoch.sat[2].code[1], 40);  // "2I"
    // 41.75 is stored as 41: the fraction is dropped.
    EXPECT_EQ(+epoch.sat[2].snr[1], 41);
    // The sum can only be zero if the C7I value went nowhere, including into slot 0 or slot 2.
    EXPECT_DOUBLE_EQ(epoch.sat[2].p[0] + epoch.sat[2].p[2], 0.0);
    EXPECT_EQ(+epoch.sat[3].sat, 7);
    // Entries past the four that were filled must stay untouched at satellite 0.
    for (int i = 4; i < core::MAX_EPOCH_SATELLITES; ++i) EXPECT_EQ(+epoch.sat[i].sat, 0);
  }
}

// Each case has two real epochs around a record that carries no observations. Only the second real
// epoch, G02 at 30 s, may appear as entry 1.
TEST(ObsReader, EventRecordsAreNotObservations) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The comment text looks like a satellite line with a value, so reading it as data would add a
  // satellite or an epoch.
  const std::string comment = HeaderLine("G01  12345678.000", "COMMENT");
  // In the event lines, flag 4 follows blank date fields and is followed by a count of 3. That
  // count covers the three COMMENT lines after it, which must all be passed over.
  const Case cases[] = {
      {"RINEX 2", V2_VERSION + V2Types("     1    C1") + EndOfHeader() +
                      V2EpochLine(21, 1, 1, 0, 0, 0.0, 0, {"G01"}) + ObsField(1000.0) + "\n" +
                      std::string(28, ' ') + "4  3\n" + comment + comment + comment +
                      V2EpochLine(21, 1, 1, 0, 0, 30.0, 0, {"G02"}) + ObsField(2000.0) + "\n"},
      {"RINEX 3", V3_VERSION + HeaderLine("G    1 C1C", "SYS / # / OBS TYPES") + EndOfHeader() +
                      V3EpochLine(2021, 1, 1, 0, 0, 0.0, 0, 1) + "G01" + ObsField(1000.0) + "\n" +
                      ">" + std::string(30, ' ') + "4  3\n" + comment + comment + comment +
                      V3EpochLine(2021, 1, 1, 0, 0, 30.0, 0, 1) + "G02" + ObsField(2000.0) + "\n"},
      // Cycle-slip records (flag 6): the lines hold slip counts, not observations.
      {"RINEX 2 cycle slips",
       V2_VERSION + V2Types("     6    C1    L1    L2    P2    S1    S2") + EndOfHeader() +
           V2EpochLine(21, 1, 1, 0, 0, 0.0, 0, {"G01"}) + ObsField(1000.0) + "\n\n" +
           V2EpochLine(21, 1, 1, 0, 0, 0.0, 6, {"G01", "G03"}) + ObsField(0.0) + ObsField(1.0) +
           "\n" + ObsField(3.0) + "\n" + ObsField(0.0) + ObsField(2.0) + "\n\n" +
           V2EpochLine(21, 1, 1, 0, 0, 30.0, 0, {"G02"}) + ObsField(2000.0) + "\n\n"},
      {"RINEX 3 cycle slips",
       V3_VERSION + HeaderLine("G    2 C1C L1C", "SYS / # / OBS TYPES") + EndOfHeader() +
           V3EpochLine(2021, 1, 1, 0, 0, 0.0, 0, 1) + "G01" + ObsField(1000.0) + "\n" +
           V3EpochLine(2021, 1, 1, 0, 0, 0.0, 6, 2) + "G01" + ObsField(0.0) + ObsField(1.0) +
           "\nG03" + ObsField(0.0) + ObsField(2.0) + "\n" +
           V3EpochLine(2021, 1, 1, 0, 0, 30.0, 0, 1) + "G02" + ObsField(2000.0) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::CStaPos station;
    ReadText(station, c.text);
    ASSERT_EQ(station.m_epochsDecoded, 2);
    ASSERT_EQ(station.m_obsList.size(), 2u);
    EXPECT_EQ(+station.m_obsList[1].n, 1);
    EXPECT_EQ(+station.m_obsList[1].sat[0].sat, 2);
    EXPECT_DOUBLE_EQ(station.m_obsList[1].sat[0].p[0], 2000.0);
    EXPECT_DOUBLE_EQ(station.m_obsList[1].epoch.second, 30.0);
  }
}

// The seventh value (S2) starts a second line for every satellite, so the reader must consume both
// lines of each satellite, including the lines of X01, to stay aligned.
TEST(ObsReader, Rinex2SatelliteListAndValuesOverSeveralLines) {
  // Seven types take two lines per satellite; fourteen satellites two epoch lines.
  std::vector<std::string> sats;
  for (int i = 1; i <= 13; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "G%02d", i);
    sats.push_back(id);
  }
  sats.insert(sats.begin() + 5, "X01");  // names no satellite: its lines are read over
  std::string text = V2_VERSION + V2Types("     7    L1    L2    C1    P2    P1    S1    S2") +
                     EndOfHeader() + V2EpochLine(21, 1, 1, 0, 0, 0.0, 0, sats);
  for (std::size_t i = 0; i < sats.size(); ++i) {
    // Every satellite gets a distinct base, so a shift of even one satellite changes the values
    // the test checks. C1 carries base and P1 carries base + 2, and p[0] must hold C1, the type
    // preferred on band 1.
    const double base = 20000000.0 + 1000.0 * static_cast<double>(i);
    text += ObsField(100000000.0 + static_cast<double>(i)) + ObsField(80000000.0) + ObsField(base) +
            ObsField(base + 1) + ObsField(base + 2) + "\n" +
            ObsField(40.0 + static_cast<double>(i)) + ObsField(30.0) + "\n";
  }
  core::CStaPos station;
  ReadText(station, text);
  ASSERT_EQ(station.m_obsList.size(), 1u);
  const core::Obs_Data& epoch = station.m_obsList[0];
  ASSERT_EQ(+epoch.n, 13);
  for (int i = 0; i < 13; ++i) {
    SCOPED_TRACE(i);
    // Example: entry 5 is G06, which is written sixth in the file after X01, so its values come
    // from file place 6, for instance l[0] = 100000006.
    const int line = i < 5 ? i : i + 1;  // the satellite's place in the file
    EXPECT_EQ(+epoch.sat[i].sat, i + 1);
    EXPECT_DOUBLE_EQ(epoch.sat[i].l[0], 100000000.0 + line);
    EXPECT_DOUBLE_EQ(epoch.sat[i].p[0], 20000000.0 + 1000.0 * line);
    EXPECT_DOUBLE_EQ(epoch.sat[i].p[1], 20000000.0 + 1000.0 * line + 1);
    EXPECT_EQ(+epoch.sat[i].snr[0], 40 + line);
    EXPECT_EQ(+epoch.sat[i].snr[1], 30);
  }
}

// After sixteen MARKER NAME lines the reader gives up before reaching the version line, so no
// epoch is decoded.
TEST(ObsReader, HeaderWithoutVersionLineEndsTheFile) {
  struct Case {
    int markerLines;
    int epochs;
  };
  // Fifteen labelled lines may come before the version line, not sixteen.
  const Case cases[] = {{15, 1}, {16, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markerLines);
    std::string text;
    for (int i = 0; i < c.markerLines; ++i) text += HeaderLine("SITE", "MARKER NAME");
    text += V2_VERSION + V2Types("     1    C1") + EndOfHeader() +
            V2EpochLine(21, 1, 1, 0, 0, 0.0, 0, {"G01"}) + ObsField(1000.0) + "\n";
    core::CStaPos station;
    ReadText(station, text);
    EXPECT_EQ(station.m_epochsDecoded, c.epochs);
  }
}

// The version line declares a GLONASS file. The epoch written as 00:00:00 must come out 18 s later
// in its time value.
TEST(ObsReader, GlonassTimeEpochsBecomeGpsTime) {
  const std::string text =
      HeaderLine("     2.11           OBSERVATION DATA    R (GLONASS)", "RINEX VERSION / TYPE") +
      V2Types("     1    C1") + EndOfHeader() + V2EpochLine(21, 1, 1, 0, 0, 0.0, 0, {"R01"}) +
      ObsField(1000.0) + "\n";
  core::CStaPos station;
  ReadText(station, text);
  ASSERT_EQ(station.m_obsList.size(), 1u);
  const core::Obs_Epoch epoch = station.m_obsList[0].epoch;
  EXPECT_EQ(+epoch.hour, 0);  // the calendar fields stay as read
  EXPECT_EQ(+epoch.time.time, gnss::CalendarToTime({2021, 1, 1, 0, 0, 18}).time);
}

// The type list of G holds only C1C and L1C although it claims 20 types.
TEST(ObsReader, BrokenCountsAndValuesReadWhatIsThere) {
  // The type count claims 20 but the list ends after one line; the next header
  // line must still be read. One value is "nan" text, and the first epoch
  // announces three satellites but has two.
  const std::string text =
      V3_VERSION + HeaderLine("G   20 C1C L1C", "SYS / # / OBS TYPES") +
      HeaderLine("SITE", "MARKER NAME") + EndOfHeader() + V3EpochLine(2021, 1, 1, 0, 0, 0.0, 0, 3) +
      "G01" + ObsField(1000.0) + "           nan  \n" + "G02" + ObsField(2000.0) + "\n" +
      V3EpochLine(2021, 1, 1, 0, 0, 30.0, 0, 1) + "G03" + ObsField(3000.0) + "\n" +
      V3EpochLine(2021, 1, 1, 0, 1, 0.0, 0, 2) + "G04" + ObsField(4000.0) + "\n";
  core::CStaPos station;
  ReadText(station, text);
  EXPECT_EQ(station.m_hdrMarkerName, "SITE");
  // The last epoch is cut off by the end of the file and is lost.
  ASSERT_EQ(station.m_epochsDecoded, 2);
  ASSERT_EQ(+station.m_obsList[0].n, 2);
  EXPECT_DOUBLE_EQ(station.m_obsList[0].sat[0].p[0], 1000.0);
  // The "nan" text in the L1C field leaves the phase at 0.0.
  EXPECT_DOUBLE_EQ(station.m_obsList[0].sat[0].l[0], 0.0);
  EXPECT_EQ(+station.m_obsList[1].sat[0].sat, 3);
}

// 70 satellites are listed: R01-R24, G01-G32 and E01-E14. Only the first 64 fit in the epoch's
// entries, and the following epoch must still be read normally.
TEST(ObsReader, SixtyFifthSatelliteHasNoEntry) {
  std::string text = V3_VERSION + HeaderLine("R    1 C1C", "SYS / # / OBS TYPES") +
                     HeaderLine("G    1 C1C", "SYS / # / OBS TYPES") +
                     HeaderLine("E    1 C1C", "SYS / # / OBS TYPES") + EndOfHeader() +
                     V3EpochLine(2021, 1, 1, 0, 0, 0.0, 0, 70);
  for (int i = 0; i < 70; ++i) {
    char id[8];
    const char system = i < 24 ? 'R' : (i < 56 ? 'G' : 'E');
    std::snprintf(id, sizeof id, "%c%02d", system, i < 24 ? i + 1 : (i < 56 ? i - 23 : i - 55));
    text += id + ObsField(20000000.0 + i) + "\n";
  }
  text += V3EpochLine(2021, 1, 1, 0, 0, 30.0, 0, 1) + "G01" + ObsField(1.0) + "\n";
  core::CStaPos station;
  ReadText(station, text);
  ASSERT_EQ(station.m_obsList.size(), 2u);
  EXPECT_EQ(+station.m_obsList[0].n, core::MAX_EPOCH_SATELLITES);
  // Entry 63 is i = 63, which is written as E08 (63 - 55) with value 20000000 + 63.
  EXPECT_DOUBLE_EQ(station.m_obsList[0].sat[63].p[0], 20000063.0);
  EXPECT_EQ(+station.m_obsList[1].n, 1);
}

// Progress sink that calls Cancel on the token once the reported epoch count reaches the given
// limit. The column argument is ignored.
class CancelAfter : public core::ProgressSink {
 public:
  CancelAfter(core::CancelToken* token, long epochs) : m_token(token), m_epochs(epochs) {}
  void EpochProgress(int /*column*/, long count) override {
    if (count >= m_epochs) m_token->Cancel();
  }

 private:
  core::CancelToken* m_token;
  long m_epochs;
};

// Twenty one-minute epochs are given and cancellation is requested at count 5. The reader must
// stop with exactly five epochs decoded and set m_cancelled in the run.
TEST(ObsReader, StopsWhenCancelled) {
  std::string text = V2_VERSION + V2Types("     1    C1") + EndOfHeader();
  for (int i = 0; i < 20; ++i) {
    text += V2EpochLine(21, 1, 1, 0, i, 0.0, 0, {"G01"}) + ObsField(1000.0) + "\n";
  }
  core::CancelToken token;
  CancelAfter sink(&token, 5);
  core::CStaPos station;
  core::FileRun run;
  // The reader is given the token through the run and the sink through the station, so both links
  // are needed for the cancel to take effect.
  run.m_cancel = &token;
  station.m_progressView = &sink;
  ReadText(station, run, text);
  EXPECT_EQ(station.m_epochsDecoded, 5);
  EXPECT_TRUE(run.m_cancelled);
}

using core::NotKeptItem;
using core::NotKeptReason;

// Every value of a file is either in an epoch entry or counted as not kept,
// under the name and reason a surveyor can act on.
TEST(ObsReaderNotKept, Rinex3ValuesWithoutAPlaceAreCounted) {
  // The expected result walks through each satellite line. In G05, C1W is dropped as a second L1
  // signal. In G07, C1C is 0, so the lone C1W is kept. In J01, C1C replaces C1Z, giving p[0] =
  // 1600. In E01, C6C and C7Q are dropped. All of R28 (2 values) is dropped. I05 has three nonzero
  // values, all dropped. In R03, C3Q is dropped. The entries are G05, G07, J01, E01 and R03.
  const std::string text =
      V3_VERSION + HeaderLine("G    3 C1C C1W C5X", "SYS / # / OBS TYPES") +
      HeaderLine("E    3 C1C C6C C7Q", "SYS / # / OBS TYPES") +
      HeaderLine("R    2 C1C C3Q", "SYS / # / OBS TYPES") +
      HeaderLine("J    2 C1Z C1C", "SYS / # / OBS TYPES") + EndOfHeader() +
      V3EpochLine(2020, 6, 25, 0, 0, 0.0, 0, 7) +
      // C1C taken, C1W a second signal of L1; L5 has a slot.
      "G05" + ObsField(1000.0) + ObsField(2000.0) + ObsField(3000.0) + "\n" +
      // A lone C1W is kept.
      "G07" + ObsField(0) + ObsField(2000.0) + "\n" +
      // C1Z first: C1C, preferred, replaces it.
      "J01" + ObsField(1500.0) + ObsField(1600.0) + "\n" + "E01" + ObsField(4000.0) +
      ObsField(5000.0) + ObsField(6000.0) + "\n" +          // E6, E5b
      "R28" + ObsField(7000.0) + ObsField(8000.0) + "\n" +  // beyond the numbering
      "I05" + ObsField(9000.0) + ObsField(9100.0) + ObsField(0) + ObsField(9200.0) + "\n" + "R03" +
      ObsField(7000.0) + ObsField(8000.0) + "\n" +  // G3 has no slot
      // Cycle slip records carry no observations to count.
      V3EpochLine(2020, 6, 25, 0, 0, 0.0, 6, 1) + "E01" + ObsField(1.0) + ObsField(1.0) + "\n";
  core::CStaPos station;
  ReadText(station, text);
  // The flag-6 record adds neither an epoch nor a not-kept count.
  ASSERT_EQ(station.m_epochsDecoded, 1);
  EXPECT_EQ(+station.m_obsList[0].n, 5);
  const core::Obs_Sat j01 = station.m_obsList[0].sat[2];
  EXPECT_DOUBLE_EQ(j01.p[0], 1600.0);
  const std::vector<std::string> expected = {
      "1 GPS L1 observation not kept (a second signal of the band)",
      "1 GLONASS G3 observation not kept",
      "2 GLONASS observations not kept (satellites outside R01-R27)",
      "1 Galileo E6 observation not kept",
      "1 Galileo E5b observation not kept",
      "1 QZSS L1 observation not kept (a second signal of the band)",
      "3 IRNSS observations not kept",
  };
  // Vectors are compared element by element, so the order of the phrases is fixed as well as their
  // text.
  EXPECT_EQ(station.m_notKept.Phrases(), expected);
}

// Each satellite's values are C1, L1 and P1 (all nonzero), then S1 and D1 (both 0), then L2
// (nonzero). So each satellite carries four nonzero values, and each dropped satellite counts 4.
TEST(ObsReaderNotKept, Rinex2TypesAndSatellitesWithoutAPlace) {
  // P1 has no place beside C1; E37 and S59 lie beyond the numbering; the
  // 65th satellite and those after it have no entry in the epoch.
  std::vector<std::string> sats = {"G07", "E37", "R05"};
  for (int prn = 1; prn <= 32; ++prn) sats.push_back((prn < 10 ? "G0" : "G") + std::to_string(prn));
  for (int slot = 1; slot <= 27; ++slot) {
    sats.push_back((slot < 10 ? "R0" : "R") + std::to_string(slot));
  }
  sats.push_back("C63");
  sats.push_back("S59");
  sats.push_back("E05");
  ASSERT_EQ(sats.size(), 65u);
  std::string text = V2_VERSION + V2Types("     6    C1    L1    P1    S1    D1    L2") +
                     EndOfHeader() + V2EpochLine(21, 1, 1, 0, 0, 0.0, 0, sats);
  for (std::size_t i = 0; i < sats.size(); ++i) {
    // Five fields on the first line, the sixth (L2) on the next.
    text += ObsField(20000000.0) + ObsField(105000000.0) + ObsField(20000000.5) + ObsField(0) +
            ObsField(0) + "\n" + ObsField(81000000.0) + "\n";
  }
  core::CStaPos station;
  ReadText(station, text);
  ASSERT_EQ(station.m_epochsDecoded, 1);
  // 65 listed, E37 and S59 unnumbered, E05 the 65th: 62 entries.
  EXPECT_EQ(+station.m_obsList[0].n, 62);
  // Entries by file order: G07, R05, G01-G32 and R01-R27 make 61 entries, so C63 is entry 61.
  EXPECT_EQ(+station.m_obsList[0].sat[61].sat, core::SatelliteNumber(63, core::SYS_BEIDOU));
  const std::int64_t p1_of_gps =
      station.m_notKept.Count(NotKeptItem::kObservations, NotKeptReason::kNoPlace, 'G', "P1");
  EXPECT_EQ(p1_of_gps, 1 + 32);  // G07 and G01..G32
  EXPECT_EQ(station.m_notKept.Count(NotKeptItem::kObservations, NotKeptReason::kNoPlace, 'R', "P1"),
            1 + 27);
  EXPECT_EQ(station.m_notKept.Count(NotKeptItem::kObservations, NotKeptReason::kOutsideNumbering,
                                    'E', ""),
            4);
  EXPECT_EQ(station.m_notKept.Count(NotKeptItem::kObservations, NotKeptReason::kOutsideNumbering,
                                    'S', ""),
            4);
  // E05, the 65th, is past the first 64 identifiers of the epoch line.
  EXPECT_EQ(
      station.m_notKept.Count(NotKeptItem::kObservations, NotKeptReason::kCrowdedEpoch, ' ', ""),
      4);
}

// 66 satellites are announced: G01-G32 fill 32 entries and C01-C32 fill the remaining 32. C33 and
// C34, with two values each, give the 4 dropped observations.
TEST(ObsReaderNotKept, Rinex3SixtyFifthSatelliteIsCounted) {
  std::string text = V3_VERSION + HeaderLine("G    1 C1C", "SYS / # / OBS TYPES") +
                     HeaderLine("C    2 C2I L2I", "SYS / # / OBS TYPES") + EndOfHeader() +
                     V3EpochLine(2021, 1, 1, 0, 0, 0.0, 0, 66);
  for (int prn = 1; prn <= 32; ++prn) {
    text += (prn < 10 ? "G0" : "G") + std::to_string(prn) + ObsField(20000000.0) + "\n";
  }
  for (int prn = 1; prn <= 34; ++prn) {
    text += (prn < 10 ? "C0" : "C") + std::to_string(prn) + ObsField(30000000.0) +
            ObsField(150000000.0) + "\n";
  }
  core::CStaPos station;
  ReadText(station, text);
  ASSERT_EQ(station.m_epochsDecoded, 1);
  EXPECT_EQ(+station.m_obsList[0].n, 64);
  const std::vector<std::string> expected = {
      "4 observations not kept (satellites beyond 64 in an epoch)"};
  EXPECT_EQ(station.m_notKept.Phrases(), expected);
}

}  // namespace
}  // namespace morvex::rinex
