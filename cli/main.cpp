// morvex: converts raw GNSS receiver files into RINEX from the command line,
// several files at once, each with its own copy of the settings and converted
// exactly as the desktop program's conversion worker converts it.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/qc_command.h"
#include "cli/report.h"
#include "conversion/batch.h"
#include "conversion/convert.h"
#include "core/epoch_selection.h"
#include "core/records.h"
#include "core/settings.h"
#include "gnss/time.h"
#include "rinex/obs_types.h"
#include "rinex/output_names.h"

namespace {

using morvex::core::ConversionSettings;

// The signal handler can only reach a lock-free atomic; the token is one.
morvex::core::CancelToken* g_cancel = nullptr;

// The first interrupt cancels at the next check point; a second one ends the
// program at once, as interrupts usually do.
extern "C" void OnInterrupt(int signal_number) {
  if (g_cancel != nullptr) g_cancel->Cancel();
  std::signal(signal_number, SIG_DFL);
}

std::string JoinVersions() {
  std::string text;
  for (const std::string_view v : morvex::rinex::WRITTEN_RINEX_VERSIONS) {
    if (!text.empty()) text += " ";
    text += v;
  }
  return text;
}

// Letters to a bit set; throws CLI::ValidationError on a letter not in `letters`.
int LettersToBits(const std::string& value, std::string_view letters, const int* bits,
                  const std::string& what) {
  int set = 0;
  for (char c : value) {
    const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const auto pos = letters.find(upper);
    if (pos == std::string_view::npos) {
      throw CLI::ValidationError(
          what, std::string("unknown letter '") + c + "'; use letters of " + std::string(letters));
    }
    set |= bits[pos];
  }
  if (set == 0)
    throw CLI::ValidationError(what, "give at least one letter of " + std::string(letters));
  return set;
}

// Three numbers "a,b,c", each within +-limit: beyond it a value is no
// measurement and would overflow its header field.
std::vector<double> ParseTriple(const std::string& value, const std::string& what, double limit) {
  std::vector<double> numbers;
  std::stringstream stream(value);
  std::string item;
  while (std::getline(stream, item, ',')) {
    try {
      std::size_t used = 0;
      const double v = std::stod(item, &used);
      if (used != item.size() || !std::isfinite(v)) throw std::invalid_argument(item);
      numbers.push_back(v);
    } catch (const std::exception&) {
      throw CLI::ValidationError(what, "'" + item + "' is not a number");
    }
    if (std::fabs(numbers.back()) > limit) {
      char text[64];
      std::snprintf(text, sizeof text, "%g", limit);
      throw CLI::ValidationError(what, "'" + item + "' is beyond " + text + " m");
    }
  }
  if (numbers.size() != 3)
    throw CLI::ValidationError(what, "needs three numbers separated by commas");
  return numbers;
}

int DefaultJobs();

struct ConvertOptions {
  std::string version = "2.10";
  std::string systems = "GRC";
  std::string types = "CLDS";
  std::vector<std::string> bands = {"L1", "L2"};
  std::string outputDir;
  bool json = false;
  bool headerTexts = false;
  std::optional<std::string> markerName, observer, agency, runBy, receiverNumber, receiverType,
      receiverVersion, antennaNumber, antennaType, approxXyz, antennaDelta;
  std::vector<std::string> comments;
  bool longNames = false;
  std::optional<std::string> country;
  bool hatanaka = false;
  bool gzip = false;
  bool qc = false;
  std::optional<double> interval;
  std::optional<std::string> start, end;
  std::vector<std::string> files;
  int jobs = DefaultJobs();
  int formatThreads = 0;
};

// An ISO date and time in GPS time; throws CLI::ValidationError otherwise.
morvex::core::GnssTime ParseTimeOption(const std::string& value, const std::string& what) {
  const auto time = morvex::gnss::ParseIsoDateTime(value);
  if (!time) {
    throw CLI::ValidationError(
        what, "'" + value + "' is no date and time; write it as 2013-10-09T16:04:30 (GPS time)");
  }
  return *time;
}

// The file names, compression, decimation and time window.
void TakeOutputOptions(const ConvertOptions& o, ConversionSettings& s) {
  if (o.longNames && !morvex::rinex::IsRinex3(morvex::rinex::RinexVersionNumber(o.version))) {
    throw CLI::ValidationError("--long-names",
                               "long file names are those of RINEX 3; choose -r 3.00 or later");
  }
  s.longFileNames = o.longNames;
  if (o.country) {
    if (!morvex::rinex::ValidCountryCode(*o.country)) {
      throw CLI::ValidationError("--country", "'" + *o.country +
                                                  "' is no three-letter country code (ISO 3166, "
                                                  "such as USA or DEU)");
    }
    s.countryCode = *o.country;
    for (char& c : s.countryCode) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  s.compactRinex = o.hatanaka;
  s.gzipOutput = o.gzip;
  s.qualityCheck = o.qc;
  if (o.interval) {
    if (*o.interval <= 0.0 || !morvex::core::ValidDecimationInterval(*o.interval)) {
      throw CLI::ValidationError("--interval",
                                 "give seconds from 0.001 to 86400 in whole milliseconds");
    }
    s.decimationInterval = *o.interval;
  }
  if (o.start) s.windowStart = ParseTimeOption(*o.start, "--start");
  if (o.end) s.windowEnd = ParseTimeOption(*o.end, "--end");
  if (s.windowStart && s.windowEnd && morvex::gnss::TimeDiff(*s.windowEnd, *s.windowStart) <= 0.0) {
    throw CLI::ValidationError("--end", "the end must come after the start");
  }
}

ConversionSettings SettingsFromOptions(const ConvertOptions& o) {
  ConversionSettings s;
  morvex::core::SetDefaultSettings(s);
  s.versionText = o.version;
  static constexpr int SYSTEM_BITS[] = {morvex::core::SYS_GPS,     morvex::core::SYS_GLONASS,
                                        morvex::core::SYS_GALILEO, morvex::core::SYS_QZSS,
                                        morvex::core::SYS_SBAS,    morvex::core::SYS_BEIDOU};
  s.outputSystems = LettersToBits(o.systems, "GREJSC", SYSTEM_BITS, "--systems");
  static constexpr int KIND_BITS[] = {1, 2, 4, 8};
  s.obsKinds = LettersToBits(o.types, "CLDS", KIND_BITS, "--types");
  static constexpr std::array<const char*, 6> BANDS = {"L1", "L2", "L5", "L6", "L7", "L8"};
  s.frequencies = 0;
  std::vector<std::string> bands;
  for (const auto& list : o.bands) {
    std::stringstream stream(list);
    std::string band;
    while (std::getline(stream, band, ',')) bands.push_back(band);
    // "L1,,L2" or a trailing comma: a band left out by mistake.
    if (list.empty() || list.back() == ',') bands.emplace_back();
  }
  for (const auto& band : bands) {
    bool known = false;
    for (std::size_t i = 0; i < BANDS.size(); ++i) {
      if (band == BANDS[i]) {
        s.frequencies |= 1 << i;
        known = true;
      }
    }
    if (!known)
      throw CLI::ValidationError("--bands", "unknown band '" + band + "'; use L1 L2 L5 L6 L7 L8");
  }

  bool texts = o.headerTexts;
  auto take = [&texts](const std::optional<std::string>& value, std::string& field) {
    if (value) {
      field = *value;
      texts = true;
    }
  };
  take(o.markerName, s.markerName);
  take(o.observer, s.observer);
  take(o.agency, s.agency);
  take(o.runBy, s.runBy);
  take(o.receiverNumber, s.receiverNumber);
  take(o.receiverType, s.receiverType);
  take(o.receiverVersion, s.receiverVersion);
  take(o.antennaNumber, s.antennaNumber);
  take(o.antennaType, s.antennaType);
  if (!o.comments.empty()) {
    s.comment1 = o.comments[0];
    if (o.comments.size() > 1) s.comment2 = o.comments[1];
    texts = true;
  }
  if (o.approxXyz) {
    const auto xyz = ParseTriple(*o.approxXyz, "--approx-xyz", morvex::core::MAX_POSITION_M);
    s.approxX = xyz[0];
    s.approxY = xyz[1];
    s.approxZ = xyz[2];
    texts = true;
  }
  if (o.antennaDelta) {
    const auto hen =
        ParseTriple(*o.antennaDelta, "--antenna-delta", morvex::core::MAX_ANTENNA_OFFSET_M);
    s.deltaH = static_cast<float>(hen[0]);
    s.deltaE = static_cast<float>(hen[1]);
    s.deltaN = static_cast<float>(hen[2]);
    texts = true;
  }
  if (texts) s.headerTextsOn = 1;
  TakeOutputOptions(o, s);
  return s;
}

// A one-line counter on a terminal's stderr, shared by the files converted at
// once: each update shows the file it belongs to.
class TerminalLine {
 public:
  void Show(const std::string& text) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
    m_shown = true;
  }
  // Clears the line, then prints `text` to stdout, so that a result row never
  // lands in the middle of a counter.
  void Print(const std::string& text) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_shown) std::fprintf(stderr, "\r\033[K");
    m_shown = false;
    std::cout << text << std::flush;
  }

 private:
  std::mutex m_mutex;
  bool m_shown = false;
};

class TerminalProgress : public morvex::core::ProgressSink {
 public:
  TerminalProgress(std::string file, TerminalLine* line) : m_file(std::move(file)), m_line(line) {}
  void EpochProgress(int column, long count) override {
    if (m_line == nullptr) return;
    // The decoder reports every epoch; a line every 50 is plenty.
    long& last = m_last[column == 2];
    if (count == last || (count - last < 50 && count % 50 != 0)) return;
    last = count;
    m_line->Show(m_file + ": " + (column == 2 ? "writing " : "decoding ") + std::to_string(count) +
                 " epochs   ");
  }

 private:
  std::string m_file;
  TerminalLine* m_line;
  long m_last[2] = {0, 0};
};

int RunConvert(const ConvertOptions& options) {
  const ConversionSettings base = SettingsFromOptions(options);
  morvex::core::CancelToken cancel;
  g_cancel = &cancel;
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  // Past a file-size limit a write then fails with its reason (reported as a
  // failed file) instead of the signal ending the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);

  const bool terminal = isatty(STDERR_FILENO) == 1;
  TerminalLine line;
  std::vector<std::filesystem::path> files(options.files.begin(), options.files.end());
  std::vector<ConversionSettings> settings(files.size(), base);  // each file's own copy
  std::vector<std::unique_ptr<TerminalProgress>> progress;
  for (const auto& file : options.files) {
    progress.push_back(std::make_unique<TerminalProgress>(file, terminal ? &line : nullptr));
  }
  morvex::conversion::BatchOptions batch;
  batch.jobs = options.jobs;
  batch.formatThreads = options.formatThreads;
  batch.outputDir = options.outputDir;
  batch.cancel = &cancel;
  batch.progress = [&progress](std::size_t index) { return progress[index].get(); };

  morvex::conversion::BatchTally tally;
  if (!options.json) std::cout << morvex::cli::TableHeader() << std::flush;
  morvex::conversion::ConvertBatch(
      files, settings, batch,
      [&](std::size_t index, const morvex::conversion::ConversionResult& result) {
        tally.Add(result.status);
        const std::string& file = options.files[index];
        line.Print(options.json ? morvex::cli::JsonLine(file, result)
                                : morvex::cli::TableRow(file, result));
      });
  if (!options.json && !cancel.IsCancelled()) {
    // The closing line alone would call a batch of refused files complete.
    std::cout << "Convertion Complete!\n"
              << tally.Total() << (tally.Total() == 1 ? " file: " : " files: ") << tally.Text()
              << "\n";
  }
  g_cancel = nullptr;
  return tally.AllFinished() ? 0 : 1;
}

int DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Morvex converts raw GNSS receiver data (NovAtel OEM4/V/6, Trimble BD950/970,\n"
      "Hemisphere, the ZRB container) into RINEX observation and navigation files."};
  app.set_version_flag("--version", std::string("morvex ") + MORVEX_VERSION);
  app.require_subcommand(1);

  ConvertOptions o;
  CLI::App* convert = app.add_subcommand(
      "convert",
      "Convert files, several at once (--jobs). RINEX files go to the folder \"Rinex\" beside\n"
      "each input unless --output-dir is given; files whose RINEX files would have the same\n"
      "names are converted one after another in the order given (with --long-names a later\n"
      "file never replaces the files an earlier one wrote: it fails). Results are listed in\n"
      "the order given. Exit status: 0 when every file finished, 1 when any was refused,\n"
      "failed, cancelled or skipped, 2 for a usage error.");
  convert->add_option("-r,--rinex-version", o.version, "RINEX version to write: " + JoinVersions())
      ->check(CLI::IsMember(std::vector<std::string>(morvex::rinex::WRITTEN_RINEX_VERSIONS.begin(),
                                                     morvex::rinex::WRITTEN_RINEX_VERSIONS.end())))
      ->capture_default_str();
  convert
      ->add_option("-s,--systems", o.systems,
                   "Output systems, letters of G (GPS) R (GLONASS) E (Galileo) J (QZSS)\n"
                   "S (SBAS) C (BeiDou)")
      ->capture_default_str();
  convert
      ->add_option(
          "-t,--types", o.types,
          "Observation kinds, letters of C (code) L (phase) D (Doppler) S (signal strength)")
      ->capture_default_str();
  convert
      ->add_option("-b,--bands", o.bands,
                   "Bands, a list of L1 L2 L5 L6 L7 L8 (separated by commas)")
      ->capture_default_str();
  convert->add_option("-o,--output-dir", o.outputDir,
                      "Folder for the RINEX files instead of \"Rinex\" beside each input");
  convert->add_option("-j,--jobs", o.jobs, "Files converted at once (default: the number of cores)")
      ->check(CLI::Range(1, 256))
      ->capture_default_str();
  // For measurements: threads formatting each file's epochs (0: chosen).
  convert->add_option("--format-threads", o.formatThreads)->check(CLI::Range(0, 2))->group("");
  convert->add_flag("--json", o.json, "Print one JSON object per file instead of the table");
  convert->add_flag("--header-texts", o.headerTexts,
                    "Use the header texts below in the RINEX headers (any of them implies it)");
  convert->add_option("--marker-name", o.markerName, "MARKER NAME and MARKER NUMBER");
  convert->add_option("--observer", o.observer, "OBSERVER");
  convert->add_option("--agency", o.agency, "AGENCY");
  convert->add_option("--run-by", o.runBy, "Run-by text (kept with the settings)");
  convert->add_option("--comment", o.comments, "A COMMENT line; give it up to two times")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  convert->add_option("--receiver-number", o.receiverNumber, "REC #");
  convert->add_option("--receiver-type", o.receiverType, "Receiver TYPE");
  convert->add_option("--receiver-version", o.receiverVersion, "Receiver VERS");
  convert->add_option("--antenna-number", o.antennaNumber, "ANT #");
  convert->add_option("--antenna-type", o.antennaType, "Antenna TYPE");
  convert->add_option("--approx-xyz", o.approxXyz,
                      "X,Y,Z in metres (ECEF) when the file gives no position");
  convert->add_option("--antenna-delta", o.antennaDelta, "H,E,N antenna offsets in metres");
  convert->add_flag("--long-names", o.longNames,
                    "RINEX 3 file names of the standard long form:\n"
                    "SSSSMRCCC_R_YYYYDDDHHMM_PPU_FRU_MO.rnx and ..._PPU_MN.rnx (station from the\n"
                    "marker name, or all nine characters of a marker name such as GAVL00USA;\n"
                    "start of the first epoch written; period the data span rounded up to\n"
                    "quarter hours (15M 30M 45M), hours (01H-23H) or days (01D 02D ...);\n"
                    "interval such as 30S; M, or the letter of a single system)");
  convert->add_option("--country", o.country,
                      "Country code of the long names (ISO 3166, three letters; default XXX)");
  convert->add_flag("--hatanaka", o.hatanaka,
                    "Write the observation file as Compact RINEX (Hatanaka): CRX 1.0 for RINEX 2\n"
                    "(name ending .yyD), CRX 3.0 for RINEX 3 (.crx with --long-names)");
  convert->add_flag("--gzip", o.gzip,
                    "gzip every file as it is written (.gz): .crx.gz, .rnx.gz, .yyD.gz, .yyN.gz");
  convert->add_flag("--qc", o.qc,
                    "Check the quality of each observation file in the same pass: NAME.qc.json\n"
                    "and NAME.qc.html beside it (completeness, gaps, slips, multipath, signal\n"
                    "strength, clock jumps, with plots); the results gain the headline figures");
  convert
      ->add_option("--interval", o.interval,
                   "Keep only the epochs whose GPS time is a whole multiple of SECONDS\n"
                   "(30 keeps hh:mm:00 and hh:mm:30); the header INTERVAL follows")
      ->type_name("SECONDS");
  convert
      ->add_option("--start", o.start,
                   "Keep only the epochs at or after this GPS time (2013-10-09T16:05:00)")
      ->type_name("TIME");
  convert
      ->add_option("--end", o.end,
                   "Keep only the epochs before this GPS time (2013-10-09T17:00:00)")
      ->type_name("TIME");
  convert
      ->add_option("files", o.files,
                   "Input files (.ZRB .NOV .BD9 .RAW or RINEX); a file whose name ends in none of\n"
                   "these (such as NovAtel's .gps, .dat, .log) is recognised by its content")
      ->required();
  morvex::cli::QcCommandOptions qcOptions;
  CLI::App* qc = morvex::cli::AddQcCommand(app, qcOptions);

  int exit_code = 0;
  try {
    app.parse(argc, argv);
    if (o.comments.size() > 2) {
      throw CLI::ValidationError("--comment", "at most two comment lines");
    }
    exit_code = qc->parsed() ? morvex::cli::RunQc(qcOptions) : RunConvert(o);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::Error& e) {
    app.exit(e);
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "morvex: " << e.what() << "\n";
    return 1;
  }
  return exit_code;
}
