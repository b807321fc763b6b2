// The output driver: folder and names, the interval rule, progress, cancel and
// every way a file can fail to be written.
#include "rinex/output.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/files.h"
#include "core/platform.h"
#include "rinex/nav_writer.h"
#include "rinex/obs_header.h"
#include "rinex/text_writer.h"
#include "rinex_fixture.h"
#include "tests/support/compact_rinex_decoder.h"

namespace morvex::rinex {
namespace {

using namespace morvex::rinex::testing;

// Cuts text at each "\r\n" and drops the ends. A final piece with no "\r\n" after it is not
// returned, and a bare "\n" does not split.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Matches the label as a prefix of the text from column 60, so "INTERVAL" finds the padded
// INTERVAL label. The size test keeps compare from starting past the end, where it would throw.
bool HasLineWithLabel(const std::string& text, const std::string& label) {
  for (const auto& line : Lines(text)) {
    if (line.size() >= 60 && line.compare(60, label.size(), label) == 0) return true;
  }
  return false;
}

// Records, in order, each count reported for the writing column. Once cancel_at is set, each
// report at or past it cancels through token, which must then be set.
class CountingSink : public core::ProgressSink {
 public:
  void EpochProgress(int column, long count) override {
    if (column == core::PROGRESS_WRITING) writing.push_back(count);
    if (cancel_at > 0 && count >= cancel_at) token->Cancel();
  }
  std::vector<long> writing;
  long cancel_at = 0;
  core::CancelToken* token = nullptr;
};

// Without epochs nothing is written, even with ephemerides present: no folder, no output listed,
// and the status stays ok.
TEST(RinexOutput, NoEpochsWritesNothing) {
  DecodedInput in("no-epochs");
  in.AddAllEphemerides();
  WriteRinexFiles(in.station(), in.run());
  EXPECT_FALSE(fs::exists(in.rinex()));
  EXPECT_TRUE(in.run().m_outputs.empty());
  EXPECT_TRUE(in.run().m_ioStatus.ok());
}

// With epochs a second apart, one or three leave the interval 0 and the INTERVAL line out, and
// four give 1 s and the line. Only GPS is chosen, so the outputs are the N file, then the O file,
// named with 09 from the first record's year.
TEST(RinexOutput, NamesFolderAndInterval) {
  struct Case {
    int epochs;
    double interval;
  };
  for (const Case c : {Case{1, 0}, Case{3, 0}, Case{4, 1}}) {
    DecodedInput in("interval");
    core::Obs_Data first = SingleGpsEpoch(12, 2e7);
    first.epoch.year = 2009;  // only the name's year is taken from the record
    in.Add(first);
    for (int i = 1; i < c.epochs; ++i) in.Add(SingleGpsEpoch(12 + i, 2e7));
    in.settings().outputSystems = core::SYS_GPS;
    WriteRinexFiles(in.station(), in.run());
    EXPECT_DOUBLE_EQ(in.station().m_interval, c.interval);
    const std::vector<std::string> expected = {(in.rinex() / "base0815.09N").string(),
                                               (in.rinex() / "base0815.09O").string()};
    EXPECT_EQ(in.run().m_outputs, expected);
    EXPECT_EQ(HasLineWithLabel(ReadFile(in.rinex() / "base0815.09O"), "INTERVAL"), c.interval > 0);
  }
}

// OutputBase is the output folder, the input file's name up to its last dot, and the dot. A dot in
// a folder name is not used, and a name with no dot gets one added.
TEST(RinexOutput, OutputBaseTakesTheDotOfTheFileNameOnly) {
  EXPECT_EQ(OutputBase("/d/Rinex", "/d/base0815.ZRB"), fs::path("/d/Rinex/base0815."));
  EXPECT_EQ(OutputBase("/my.data/Rinex", "/my.data/base"), fs::path("/my.data/Rinex/base."));
  EXPECT_EQ(OutputBase("/d/Rinex", "/d/a.b.nov"), fs::path("/d/Rinex/a.b."));
}

TEST(RinexOutput, Rinex2NavigationFilesFollowSystemsAndCounts) {
  DecodedInput in("nav-files");
  in.Add(MixedEpoch(12));
  in.AddAllEphemerides();
  in.settings().outputSystems = core::SYS_BEIDOU;  // GLONASS ephemerides present, not chosen
  WriteRinexFiles(in.station(), in.run());
  EXPECT_TRUE(fs::exists(in.rinex() / "base0815.13C"));
  EXPECT_FALSE(fs::exists(in.rinex() / "base0815.13G"));
  // The GPS file exists although GPS is not chosen; with only BeiDou chosen
  // its format comment carries the time system.
  const std::vector<std::string> nav = Lines(ReadFile(in.rinex() / "base0815.13N"));
  ASSERT_GE(nav.size(), 4u);
  // The third header line of the N file is the comment carrying GPST.
  EXPECT_EQ(nav[2],
            "GPST                Format: NovAtel OEM4/V/6                COMMENT             ");
  EXPECT_EQ(nav.back(), std::string(60, ' ') + "END OF HEADER       ");  // no GPS record
}

// LEAP SECONDS follows the first epoch's time: 16 in 2013, 17 in 2016, 18 from 2017. Only
// epoch.time changes, so the file keeps the name year 13 taken from the record's year.
TEST(RinexOutput, LeapSecondsFollowTheFirstEpoch) {
  struct Case {
    int year;
    const char* line;
  };
  const Case cases[] = {{2013, "    16"}, {2016, "    17"}, {2017, "    18"}, {2020, "    18"}};
  for (const auto& c : cases) {
    DecodedInput in("leap");
    core::Obs_Data d = SingleGpsEpoch(12, 2e7);
    d.epoch.time = Gps(c.year, 3, 1, 0, 0, 0);
    in.Add(d);
    in.settings().versionText = "3.02";
    WriteRinexFiles(in.station(), in.run());
    const std::string nav = ReadFile(in.rinex() / "base0815.13N");
    EXPECT_NE(nav.find(std::string(c.line) + std::string(54, ' ') + "LEAP SECONDS"),
              std::string::npos)
        << c.year;
  }
}

// Progress for writing comes every 50 epochs and once more with the total: 120 epochs give 50, 100
// and 120.
TEST(RinexOutput, ProgressEveryFiftyAndAtTheEnd) {
  DecodedInput in("progress");
  for (int i = 0; i < 120; ++i) in.Add(SingleGpsEpoch(i % 60, 2e7));
  CountingSink sink;
  in.station().m_progressView = &sink;
  WriteRinexFiles(in.station(), in.run());
  EXPECT_EQ(sink.writing, (std::vector<long>{50, 100, 120}));
}

// One occupation from 13 s to 14 s over epochs 12 to 15. The file starts with the antenna moving,
// and the occupation record with PT01 stands after epoch 12 and before epoch 13. The next move
// comes before epoch 14, and no move follows it. Every line ends in "\r\n", and m_eventCount is
// back to 0 afterwards.
TEST(RinexOutput, SiteEventsStandBeforeTheirEpochs) {
  DecodedInput in("events");
  for (int second = 12; second <= 15; ++second) in.Add(SingleGpsEpoch(second, 2e7));
  core::PointInfo point;
  std::strcpy(point.name, "PT01");
  point.startTime = Gps(2013, 8, 15, 2, 1, 13);
  point.endTime = Gps(2013, 8, 15, 2, 1, 14);
  point.hasEnd = 1;
  in.station().m_pointList.push_back(point);
  in.station().m_eventCount = 1;
  in.settings().versionText = "3.02";
  WriteRinexFiles(in.station(), in.run());
  const std::string text = ReadFile(in.rinex() / "base0815.13O");
  const auto at = [&text](const std::string& what, std::size_t from = 0) {
    return text.find(what, from);
  };
  const std::size_t moving = at("START MOVING ANTENNA");
  const std::size_t epoch12 = at("> 2013 08 15 02 01 12.0000000  0");
  const std::size_t site = at("NEW SITE OCCUPATION");
  const std::size_t epoch13 = at("> 2013 08 15 02 01 13.0000000  0");
  const std::size_t moving_again = at("START MOVING ANTENNA", site);
  const std::size_t epoch14 = at("> 2013 08 15 02 01 14.0000000  0");
  ASSERT_NE(moving_again, std::string::npos);
  EXPECT_LT(at("END OF HEADER"), moving);
  EXPECT_LT(moving, epoch12);
  EXPECT_LT(epoch12, site);
  EXPECT_LT(at("PT01", epoch12), epoch13);
  EXPECT_LT(site, epoch13);
  EXPECT_LT(epoch13, moving_again);
  EXPECT_LT(moving_again, epoch14);
  EXPECT_EQ(at("START MOVING ANTENNA", epoch14), std::string::npos);
  // Each "\n" found must have "\r" just before it; the header comes first, so the first "\n" is
  // never at index 0.
  for (std::size_t i = at("\n"); i != std::string::npos; i = at("\n", i + 1)) {
    ASSERT_EQ(text[i - 1], '\r') << "bare line end at " << i;
  }
  EXPECT_EQ(in.station().m_eventCount, 0);
}

// Earlier files of the same names, as a previous conversion left them.
void WriteEarlierFiles(const fs::path& rinex) {
  fs::create_directories(rinex);
  for (const char* suffix : {"O", "N", "G", "C"}) {
    std::ofstream(rinex / (std::string("base0815.13") + suffix)) << "earlier " << suffix;
  }
}

// Exactly the four earlier names with their earlier text: no temporary or moved-aside file
// remains, and none was replaced.
void ExpectEarlierFilesUntouched(const fs::path& rinex) {
  EXPECT_EQ(FileNamesOf(rinex), (std::set<std::string>{"base0815.13C", "base0815.13G",
                                                       "base0815.13N", "base0815.13O"}));
  for (const char* suffix : {"O", "N", "G", "C"}) {
    EXPECT_EQ(ReadFile(rinex / (std::string("base0815.13") + suffix)),
              std::string("earlier ") + suffix);
  }
}

// Cancel comes at the 50th epoch written, after the navigation files are finished. Still none of
// the set is published, the outputs stay empty and the status stays ok, so a cancel is not
// reported as a write failure.
TEST(RinexOutput, CancelLeavesNoFileOfTheSetAndTouchesNoEarlierOne) {
  DecodedInput in("cancel");
  for (int i = 0; i < 120; ++i) in.Add(SingleGpsEpoch(i % 60, 2e7));
  in.AddAllEphemerides();
  WriteEarlierFiles(in.rinex());
  core::CancelToken token;
  CountingSink sink;
  sink.cancel_at = 50;
  sink.token = &token;
  in.run().m_cancel = &token;
  in.station().m_progressView = &sink;
  WriteRinexFiles(in.station(), in.run());
  // The navigation files were complete before the cancel; none is published.
  ExpectEarlierFilesUntouched(in.rinex());
  EXPECT_TRUE(in.run().m_outputs.empty());
  EXPECT_TRUE(in.run().m_ioStatus.ok());
}

TEST(RinexOutput, FolderThatCannotBeCreated) {
  DecodedInput in("no-folder");
  in.Add(SingleGpsEpoch(12, 2e7));
  std::ofstream(in.dir() / "file") << "x";
  // The folder path runs through a regular file, so creating it fails with "Not a directory",
  // reported with the full folder path.
  in.run().m_outputDir = in.dir() / "file" / "Rinex";
  WriteRinexFiles(in.station(), in.run());
  EXPECT_FALSE(in.run().m_ioStatus.ok());
  EXPECT_EQ(
      in.run().m_ioStatus.message(),
      "Cannot create the folder " + (in.dir() / "file" / "Rinex").string() + ": Not a directory");
  EXPECT_TRUE(in.run().m_outputs.empty());
}

TEST(RinexOutput, FileThatCannotBeCreatedLeavesNoFileOfTheSet) {
  DecodedInput in("blocked");
  in.Add(SingleGpsEpoch(12, 2e7));
  in.AddAllEphemerides();
  WriteEarlierFiles(in.rinex());
  // A name that fits, whose temporary name ("<name>.XXXXXX.part") does not.
  const std::string stem(240, 's');
  in.station().m_inputPath = in.dir() / (stem + ".NOV");
  WriteRinexFiles(in.station(), in.run());
  EXPECT_EQ(in.run().m_ioStatus.message(),
            "Cannot create " + (in.rinex() / (stem + ".13G")).string() + ": File name too long");
  EXPECT_TRUE(in.run().m_outputs.empty());
  ExpectEarlierFilesUntouched(in.rinex());
}

TEST(RinexOutput, FilesAreWrittenBesideEarlierOnesAndReplaceThemTogether) {
  DecodedInput in("replace");
  in.Add(SingleGpsEpoch(12, 2e7));
  in.AddAllEphemerides();
  WriteEarlierFiles(in.rinex());
  // A user's file that looks like a temporary name stays as it is.
  std::ofstream(in.rinex() / "base0815.13O.part") << "mine";
  WriteRinexFiles(in.station(), in.run());
  ASSERT_TRUE(in.run().m_ioStatus.ok());
  // All four are published in the order G, C, N, O, and they replace the earlier files with new
  // 2.10 text.
  EXPECT_EQ(in.run().m_outputs,
            (std::vector<std::string>{
                (in.rinex() / "base0815.13G").string(), (in.rinex() / "base0815.13C").string(),
                (in.rinex() / "base0815.13N").string(), (in.rinex() / "base0815.13O").string()}));
  EXPECT_EQ(ReadFile(in.rinex() / "base0815.13O").substr(0, 9), "     2.10");
  EXPECT_EQ(ReadFile(in.rinex() / "base0815.13N").substr(0, 9), "     2.10");
  // Temporaries carry a random part before .part, so a plain name.part is not one of them; it
  // stays, and five files remain.
  EXPECT_EQ(ReadFile(in.rinex() / "base0815.13O.part"), "mine");
  EXPECT_EQ(FileNamesOf(in.rinex()).size(), 5u);
}

// When a rename fails (here a folder holds the observation file's name), the
// navigation files already renamed are taken back: the earlier files stay as
// they were, no temporary is left, and the result lists no file.
TEST(RinexOutput, FailedCommitLeavesTheEarlierSetAsItWas) {
  DecodedInput in("failed-commit");
  in.Add(SingleGpsEpoch(12, 2e7));
  in.AddAllEphemerides();
  WriteEarlierFiles(in.rinex());
  fs::remove(in.rinex() / "base0815.13O");
  // The folder takes the O file's name, so the last rename fails with "Is a directory". The O
  // entry is checked only by name below, since it is a folder.
  fs::create_directory(in.rinex() / "base0815.13O");
  WriteRinexFiles(in.station(), in.run());
  EXPECT_EQ(in.run().m_ioStatus.message(),
            "Cannot write " + (in.rinex() / "base0815.13O").string() + ": Is a directory");
  EXPECT_TRUE(in.run().m_outputs.empty());
  EXPECT_EQ(FileNamesOf(in.rinex()), (std::set<std::string>{"base0815.13C", "base0815.13G",
                                                            "base0815.13N", "base0815.13O"}));
  for (const char* suffix : {"N", "G", "C"}) {
    EXPECT_EQ(ReadFile(in.rinex() / (std::string("base0815.13") + suffix)),
              std::string("earlier ") + suffix);
  }
}

// Leftovers of a conversion killed while writing: its temporaries, which no
// process holds any more, and the earlier file a commit had moved aside. A
// temporary another living conversion holds stays.
TEST(RinexOutput, LeftoversOfAKilledConversionAreCleanedUp) {
  DecodedInput in("leftovers");
  in.Add(SingleGpsEpoch(12, 2e7));
  in.AddAllEphemerides();
  fs::create_directories(in.rinex());
  std::ofstream(in.rinex() / "base0815.13O.Ab3xYz.part") << "killed while writing";
  std::ofstream(in.rinex() / "base0815.13D.gz.Cd4eFg.part") << "another run's";
  // A .old file is an earlier file a commit had moved aside. After the run it is gone, and N holds
  // the new text, not the earlier one.
  std::ofstream(in.rinex() / "base0815.13N.Hi5jKl.old") << "earlier N";
  std::FILE* held = nullptr;
  fs::path held_path;
  // A temporary created and kept open here stands for one held by a living conversion. It must
  // survive the run, and it is closed after the checks.
  ASSERT_TRUE(
      core::CreateUniqueFile((in.rinex() / "base0815.13G").string(), ".part", &held, &held_path)
          .ok());
  WriteRinexFiles(in.station(), in.run());
  ASSERT_TRUE(in.run().m_ioStatus.ok()) << in.run().m_ioStatus.message();
  EXPECT_EQ(FileNamesOf(in.rinex()),
            (std::set<std::string>{"base0815.13C", "base0815.13G", "base0815.13N", "base0815.13O",
                                   held_path.filename().string()}));
  EXPECT_EQ(ReadFile(in.rinex() / "base0815.13N").substr(0, 9), "     2.10");
  std::fclose(held);
}

// Runs in a child process: writes under a file-size limit, which makes writes
// fail exactly as a full disk does, and reports what it found on stderr.
void WriteUnderSizeLimit(core::CStation& station, core::FileRun& run, const fs::path& rinex,
                         rlim_t bytes = 256 * 1024) {
  // SIGXFSZ is ignored, so passing the limit makes the write fail with EFBIG ("File too large")
  // instead of ending the process. Both soft and hard limits are set, which only affects this
  // child.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
  WriteRinexFiles(station, run);
  bool untouched = FileNamesOf(rinex).size() == 4;
  for (const char* suffix : {"O", "N", "G", "C"}) {
    untouched = untouched && ReadFile(rinex / (std::string("base0815.13") + suffix)) ==
                                 std::string("earlier ") + suffix;
  }
  // stderr gets the status message, then "|" and two digits, each 1 or 0: earlier files untouched,
  // then outputs empty. exit(0) gives the death test its expected exit code.
  std::fprintf(stderr, "%s|%d%d", run.m_ioStatus.message().c_str(), untouched,
               run.m_outputs.empty());
  std::exit(0);
}

TEST(RinexOutput, FullDiskIsAFailureAndLeavesNoFileOfTheSet) {
  DecodedInput in("full");
  // 3000 mixed epochs make the observation file outgrow 256 KiB. The expected |11 means the
  // earlier files are untouched and no output is listed.
  for (int i = 0; i < 3000; ++i) in.Add(MixedEpoch(i % 60));
  in.AddAllEphemerides();
  WriteEarlierFiles(in.rinex());
  EXPECT_EXIT(WriteUnderSizeLimit(in.station(), in.run(), in.rinex()), ::testing::ExitedWithCode(0),
              "Cannot write .*base0815\\.13O: File too large\\|11");
}

// The same through gzip and Compact RINEX: the failure comes back through
// both stages.
TEST(RinexOutput, FullDiskBehindCompressionIsAFailure) {
  DecodedInput in("full-compressed");
  for (int i = 0; i < 3000; ++i) in.Add(MixedEpoch(i % 60));
  in.AddAllEphemerides();
  in.settings().compactRinex = true;
  in.settings().gzipOutput = true;
  // No earlier files are written here, so the folder does not hold exactly those four and the
  // first digit is 0. The second, 1, says no output is listed. The error names the final .13D.gz
  // file, reached through both compression stages under a 2000-byte limit.
  EXPECT_EXIT(WriteUnderSizeLimit(in.station(), in.run(), in.rinex(), 2000),
              ::testing::ExitedWithCode(0),
              "Cannot write .*base0815\\.13D\\.gz: File too large\\|01");
}

// An epoch at 2013-08-15 02:01:00 plus `offset` seconds.
core::Obs_Data GpsEpochAfter(int offset) {
  // Sets hour, minute and second from the calendar of the time, so offsets past 59 carry into
  // minutes: offset 70 gives 02:02:10.
  core::Obs_Data d = SingleGpsEpoch(0, 2e7 + offset);
  const core::GnssTime t = Gps(2013, 8, 15, 2, 1, offset);
  const gnss::Calendar cal = gnss::TimeToCalendar(t);
  d.epoch.hour = static_cast<int>(cal[3]);
  d.epoch.minute = static_cast<int>(cal[4]);
  d.epoch.second = cal[5];
  d.epoch.time = t;
  return d;
}

// Returns the first 35 characters of each line starting "> ": date, time, epoch flag and satellite
// count, leaving out the rest of the record.
std::vector<std::string> EpochLines(const std::string& text) {
  std::vector<std::string> epochs;
  for (const auto& line : Lines(text)) {
    if (line.rfind("> ", 0) == 0) epochs.push_back(line.substr(0, 35));
  }
  return epochs;
}

// Epochs each second from 02:01:00 to 02:05:59. The window 02:01:10 to 02:04:00 with decimation 30
// keeps 01:30 to 03:30. 02:04:00 equals the window's end and is left out. The header's interval
// and first and last times follow the kept epochs, m_resultEpochs counts them, and progress counts
// all 300 read.
TEST(RinexOutput, WindowAndDecimationChooseTheEpochsWritten) {
  DecodedInput in("selection");
  core::ConversionSettings& s = in.settings();
  s.versionText = "3.04";
  s.outputSystems = core::SYS_GPS;
  s.decimationInterval = 30;
  s.windowStart = Gps(2013, 8, 15, 2, 1, 10);
  s.windowEnd = Gps(2013, 8, 15, 2, 4, 0);
  for (int offset = 0; offset < 300; ++offset) in.Add(GpsEpochAfter(offset));
  CountingSink sink;
  in.station().m_progressView = &sink;
  WriteRinexFiles(in.station(), in.run());
  ASSERT_TRUE(in.run().m_ioStatus.ok()) << in.run().m_ioStatus.message();
  const std::string text = ReadFile(in.rinex() / "base0815.13O");
  EXPECT_EQ(EpochLines(text),
            (std::vector<std::string>{
                "> 2013 08 15 02 01 30.0000000  0  1", "> 2013 08 15 02 02  0.0000000  0  1",
                "> 2013 08 15 02 02 30.0000000  0  1", "> 2013 08 15 02 03  0.0000000  0  1",
                "> 2013 08 15 02 03 30.0000000  0  1"}));
  const std::vector<std::string> lines = Lines(text);
  auto line_of = [&lines](const std::string& label) {
    for (const auto& line : lines) {
      if (line.size() >= 60 && line.compare(60, label.size(), label) == 0) return line;
    }
    return std::string();
  };
  EXPECT_EQ(line_of("INTERVAL"), "    30.000" + std::string(50, ' ') + "INTERVAL            ");
  EXPECT_EQ(line_of("TIME OF FIRST OBS"),
            "  2013     8    15     2     1   30.0000000     GPS         TIME OF FIRST OBS   ");
  EXPECT_EQ(line_of("TIME OF LAST OBS"),
            "  2013     8    15     2     3   30.0000000     GPS         TIME OF LAST OBS    ");
  EXPECT_EQ(in.station().m_resultEpochs, 5);
  // Progress counts the epochs gone through, as without a selection.
  EXPECT_EQ(sink.writing.back(), 300);
}

// The window starts after the last epoch, so nothing is chosen. The status says why, giving the
// span of the epochs and the start and decimation that ruled them out. m_resultEpochs drops from
// 10 to 0, and not even the navigation file is written.
TEST(RinexOutput, NothingChosenIsAFailureThatSaysWhy) {
  DecodedInput in("nothing-chosen");
  in.settings().windowStart = Gps(2013, 8, 15, 3, 0, 0);
  in.settings().decimationInterval = 30;
  for (int offset = 0; offset < 10; ++offset) in.Add(GpsEpochAfter(offset));
  in.AddAllEphemerides();
  in.station().m_resultEpochs = 10;  // as the conversion sets it after decoding
  WriteRinexFiles(in.station(), in.run());
  EXPECT_EQ(in.run().m_ioStatus.message(),
            "No epoch to write: none of the file's epochs (from 2013-08-15 02:01:00 to "
            "2013-08-15 02:01:09 GPS) is at or after 2013-08-15 03:00:00, on a whole multiple of "
            "30 s");
  EXPECT_TRUE(in.run().m_outputs.empty());
  EXPECT_EQ(in.station().m_resultEpochs, 0);
  EXPECT_FALSE(fs::exists(in.rinex() / "base0815.13N"));
}

// Occupations wholly before the window are left out, the one under way at
// its start opens the file, and none after its end is written.
TEST(RinexOutput, SiteEventsFollowTheWindow) {
  // Epochs every second from 0 to 59 s; the window 20 to 45 s with decimation 10 keeps 20, 30 and
  // 40. PT00 (5 to 10 s) ends before the window, PT02 (50 to 55 s) starts after it, and PT01 (18
  // to 40 s) is under way at 20 s.
  DecodedInput in("events-window");
  core::ConversionSettings& s = in.settings();
  s.versionText = "3.04";
  s.windowStart = Gps(2013, 8, 15, 2, 1, 20);
  s.windowEnd = Gps(2013, 8, 15, 2, 1, 45);
  s.decimationInterval = 10;
  for (int offset = 0; offset < 60; ++offset) in.Add(GpsEpochAfter(offset));
  const int spans[3][2] = {{5, 10}, {18, 40}, {50, 55}};
  for (int i = 0; i < 3; ++i) {
    core::PointInfo point;
    std::snprintf(point.name, sizeof point.name, "PT%02d", i);
    point.startTime = Gps(2013, 8, 15, 2, 1, spans[i][0]);
    point.endTime = Gps(2013, 8, 15, 2, 1, spans[i][1]);
    point.hasEnd = 1;
    in.station().m_pointList.push_back(point);
  }
  in.station().m_eventCount = 3;
  WriteRinexFiles(in.station(), in.run());
  const std::string text = ReadFile(in.rinex() / "base0815.13O");
  EXPECT_EQ(text.find("PT00"), std::string::npos);
  EXPECT_EQ(text.find("PT02"), std::string::npos);
  const std::size_t site = text.find("PT01");
  const std::size_t first_epoch = text.find("> 2013 08 15 02 01 20.0000000  0");
  ASSERT_NE(site, std::string::npos);
  EXPECT_LT(text.find("START MOVING ANTENNA"), site);
  EXPECT_LT(site, first_epoch);
  // The occupation ends at 40 s: the move is announced before that epoch.
  EXPECT_LT(text.find("START MOVING ANTENNA", site), text.find("> 2013 08 15 02 01 40.0000000  0"));
  EXPECT_LT(text.find("> 2013 08 15 02 01 30.0000000  0"), text.find("START MOVING ANTENNA", site));
}

// gzip -dc of a file, through the gzip program a user would run.
std::string Gunzip(const fs::path& path) {
  // Returns what gzip -dc prints, or an empty string when the pipe cannot be opened; a nonzero
  // exit of gzip fails the test. The path is passed inside single quotes.
  std::string text;
  std::FILE* pipe = ::popen(("gzip -dc '" + path.string() + "'").c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0);
  return text;
}

// The compressed files hold exactly the text of the plain ones, events
// included.
TEST(RinexOutput, CompressedFilesHoldThePlainText) {
  // Each version is converted twice, plain and compressed, from the same epochs, ephemerides and
  // occupation, with one satellite carrying a loss-of-lock flag. Outputs are matched by position,
  // so both runs must list their files in the same order. Each compressed file is unzipped, and
  // the observation file is also decoded from Compact RINEX, before the byte-for-byte comparison.
  for (const char* version : {"2.11", "3.04"}) {
    SCOPED_TRACE(version);
    auto convert = [version](const std::string& name, bool compressed) {
      auto in = std::make_unique<DecodedInput>(name);
      in->settings().versionText = version;
      in->settings().longFileNames = true;
      in->settings().compactRinex = compressed;
      in->settings().gzipOutput = compressed;
      in->Add(MixedEpoch(12));
      in->Add(SingleGpsEpoch(13, 20000100.0));
      in->Add(MixedEpoch(14));
      core::Obs_Data slipped = MixedEpoch(15);
      slipped.sat[1].lli[0] = 1;
      in->Add(slipped);
      in->AddAllEphemerides();
      // A site occupation: event records between the epochs.
      core::PointInfo point;
      std::strcpy(point.name, "PT01");
      point.startTime = Gps(2013, 8, 15, 2, 1, 13);
      point.endTime = Gps(2013, 8, 15, 2, 1, 14);
      point.hasEnd = 1;
      in->station().m_pointList.push_back(point);
      in->station().m_eventCount = 1;
      WriteRinexFiles(in->station(), in->run());
      EXPECT_TRUE(in->run().m_ioStatus.ok()) << in->run().m_ioStatus.message();
      return in;
    };
    const auto plain = convert("plain", false);
    const auto packed = convert("packed", true);
    const auto& names = packed->run().m_outputs;
    ASSERT_EQ(names.size(), plain->run().m_outputs.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      const fs::path plain_path = plain->run().m_outputs[i];
      SCOPED_TRACE(plain_path.filename().string());
      std::string text = Gunzip(names[i]);
      if (names[i].find(".crx.gz") != std::string::npos ||
          names[i].find(".13D.gz") != std::string::npos) {
        std::string error;
        text = morvex::testing::DecodeCompactRinex(text, &error);
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_NE(text.find("NEW SITE OCCUPATION"), std::string::npos);
      }
      // Compares with == rather than EXPECT_EQ, so a failure does not print two whole files.
      EXPECT_TRUE(text == ReadFile(plain_path));
    }
    const std::string observation = fs::path(names.back()).filename().string();
    // 2.11 keeps the short name with D. 3.04 gives a long name from the marker BASE, day 227 and
    // 02:01, with 01S since four epochs a second apart set a 1 s interval.
    EXPECT_EQ(observation, std::string(version) == "2.11"
                               ? "base0815.13D.gz"
                               : "BASE00XXX_R_20132270201_15M_01S_MO.crx.gz");
  }
}

}  // namespace
}  // namespace morvex::rinex
