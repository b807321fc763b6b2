// The check's shorter way for a satellite in its steady state must give the
// report the full way gives, to the last byte of its files: on a real
// recording (GPS and GLONASS at 1 Hz, orbits and a position, so elevations,
// bins and completeness are at work) with slips, lost bands, a changed
// signal, a gap and a clock jump put in, and on real RINEX files read with
// every band they list.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "conversion/approx_position.h"
#include "conversion/qc.h"
#include "conversion/qc_files.h"
#include "conversion/qc_report.h"
#include "conversion_test_util.h"
#include "core/file_run.h"
#include "core/station.h"
#include "decoders/novatel_decoder.h"

namespace morvex::conversion {
namespace {

namespace fs = std::filesystem;

constexpr double MILLISECOND_M = 299792.458;

// Both files of a report, the whole of what the check tells.
struct ReportTexts {
  std::string json;
  std::string html;
};
ReportTexts TextsOf(const QcReport& report) { return {QcJson(report), QcHtml(report)}; }

void ExpectSame(const ReportTexts& shortcut, const ReportTexts& full) {
  EXPECT_EQ(shortcut.json, full.json);
  // The page holds every plot point: a difference is told, not printed.
  EXPECT_TRUE(shortcut.html == full.html) << "the HTML reports differ";
}

struct Recording {
  core::CStaPos station;
  std::vector<core::Obs_Data> records;
};

// The GAVLAB receiver 1 recording decoded, as a conversion decodes it.
void Decode(Recording* recording) {
  const fs::path path = fs::path(MORVEX_TEST_DATA) / "novatel" /
                        "gavlab_oemv_20131009_rcvr1_rangecmpb_gpsephemb_gps_glo.dat";
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  core::FileRun run;
  decoders::NovatelDecoder decoder(recording->station, run, [&](const core::Obs_Data& r) {
    recording->records.push_back(r);
    return true;
  });
  decoder.Decode(bytes, true);
}

// Disturbances put into the decoded epochs: what takes a satellite out of
// its steady state, and back.
void Disturb(std::vector<core::Obs_Data>* records) {
  for (std::size_t k = 0; k < records->size(); ++k) {
    core::Obs_Data& r = (*records)[k];
    for (int i = 0; i < r.n; ++i) {
      core::Obs_Sat& s = r.sat[i];
      if (k % 53 == 7 && i == 0) s.lli[0] |= 1;  // loss of lock
      if (k % 41 == 3 && i == 1) {               // second band gone
        s.l[1] = 0;
        s.p[1] = 0;
        s.snr[1] = 0;
      }
      if (k % 67 == 5 && i == 2) s.l[0] += 7.0;                      // a slip of seven cycles
      if (k >= 200 && k < 230 && i == 3) s.code[1] = core::CODE_2X;  // another signal
      if (k % 89 == 11 && i == 4) s.p[2] = 2.2e7;                    // a third band for a moment
      if (k >= 300) {
        // The receiver clock steps. (By index: the record is packed, no
        // reference may bind to its members.)
        for (int band = 0; band < 3; ++band) {
          if (s.p[band] != 0) s.p[band] += MILLISECOND_M;
        }
      }
    }
  }
  // A gap of forty seconds.
  records->erase(records->begin() + 120, records->begin() + 160);
}

TEST(QualityCheckSteadyState, ShortcutGivesTheFullReportOnADisturbedRecording) {
  Recording recording;
  ASSERT_NO_FATAL_FAILURE(Decode(&recording));
  ASSERT_GT(recording.records.size(), 400u);
  Disturb(&recording.records);

  gnss::NavSet nav;
  BuildNavSet(recording.station, &nav);
  ASSERT_FALSE(nav.eph.empty());
  QcInputs inputs;
  inputs.fileName = "gavlab";
  inputs.nav = &nav;
  // The receiver's position (from its RINEX header as Morvex writes it).
  inputs.position[0] = 423325.1692;
  inputs.position[1] = -5361653.6482;
  inputs.position[2] = 3417290.9334;
  for (int slot = 1; slot <= core::GLONASS_SLOT_COUNT; ++slot) {
    inputs.glonassChannel[static_cast<std::size_t>(slot - 1)] =
        core::GlonassChannel(recording.station, slot);
  }

  ReportTexts texts[2];
  for (const bool shortcut : {false, true}) {
    QcOptions options;
    options.steadyShortcut = shortcut;
    QualityCheck check(inputs, options);
    for (const core::Obs_Data& r : recording.records) check.Observe(r);
    const QcReport report = check.Finish();
    // The disturbances are seen (so both ways took their turns).
    EXPECT_GT(report.slips, 10);
    EXPECT_EQ(report.gaps.size(), 1u);
    EXPECT_EQ(report.clockJumps.size(), 1u);
    EXPECT_GT(report.completenessAboveMask_pct, 0);
    texts[shortcut] = TextsOf(report);
  }
  ExpectSame(texts[true], texts[false]);
}

TEST(QualityCheckSteadyState, ShortcutGivesTheFullReportOnRealRinexFiles) {
  const testing::Folder folder("qc-steady");
  fs::copy_file(fs::path(MORVEX_TEST_DATA) / "delf0010.21o", folder.path() / "delf0010.21o");
  fs::copy_file(fs::path(MORVEX_TEST_DATA) / "cbw10010.21n", folder.path() / "delf0010.21n");
  for (const char* name :
       {"ESBC00DNK_R_20201770000_02H_30S_MO.rnx", "ESBC00DNK_R_20201770000_01D_MN.rnx",
        "CEDA00USA_R_20182101300_03H_15S_MO.rnx", "CEDA00USA_R_20182100000_01D_MN.rnx"}) {
    fs::copy_file(fs::path(MORVEX_TEST_DATA) / name, folder.path() / name);
  }
  for (const char* name : {"delf0010.21o", "ESBC00DNK_R_20201770000_02H_30S_MO.rnx",
                           "CEDA00USA_R_20182101300_03H_15S_MO.rnx"}) {
    SCOPED_TRACE(name);
    ReportTexts texts[2];
    for (const bool shortcut : {false, true}) {
      QcOptions options;
      options.steadyShortcut = shortcut;
      const QcFileResult result =
          CheckRinexFile(folder.path() / name, folder.path() / (shortcut ? "on" : "off"), options);
      ASSERT_EQ(result.status, ConversionStatus::kFinished) << result.message;
      texts[shortcut] = TextsOf(result.report);
    }
    ExpectSame(texts[true], texts[false]);
  }
}

}  // namespace
}  // namespace morvex::conversion
