/*
 * Declares the options of `convert` with CLI11 and turns their parsed values into
 * ConversionSettings. AddConvertCommand binds each option to a ConvertOptions field. After
 * parsing, SettingsFromOptions starts from the default settings, maps system and kind letters and
 * band names to bit sets, copies the header texts, parses the coordinate triples, and passes the
 * naming, compression and window choices through the shared check in TakeOutputOptions. Every
 * invalid value throws CLI::ValidationError naming its option. LetManifestNameTheFiles must run
 * before parsing, so that the input files may be left out when a manifest supplies them.
 */
#include "cli/options.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <thread>

#include "conversion/output_choices.h"
#include "core/epoch_selection.h"
#include "core/records.h"
#include "gnss/time.h"
#include "rinex/obs_types.h"
#include "rinex/output_names.h"

namespace morvex::cli {

using core::ConversionSettings;

namespace {

// The written versions in their listed order, separated by single spaces, for the help text.
std::string JoinVersions() {
  std::string text;
  for (const std::string_view v : rinex::WRITTEN_RINEX_VERSIONS) {
    if (!text.empty()) text += " ";
    text += v;
  }
  return text;
}

// Letters to a bit set; throws CLI::ValidationError on a letter not in `letters`.
int LettersToBits(const std::string& value, std::string_view letters, const int* bits,
                  const std::string& what) {
  // Only ASCII letters are upper-cased. A letter's position in `letters` picks its entry in
  // `bits`, so `bits` needs one entry per letter; for example "gr" with "GREJSC" gives bits[0] |
  // bits[1]. A repeated letter ORs the same bit again.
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
  // Only an empty value can leave the set at zero here, since every bit table passed in has no
  // zero entry.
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
  // getline yields no empty piece after a final comma, so "1,2,3," passes as three numbers. "1,,3"
  // yields an empty piece, which stod refuses, and "1,2" fails the count check below.
  while (std::getline(stream, item, ',')) {
    try {
      std::size_t used = 0;
      const double v = std::stod(item, &used);
      // std::stod skips leading whitespace, so " 12" is accepted, while trailing text such as
      // "12m" or "12 " leaves `used` short and is refused. "inf" and "nan" are refused as not
      // finite.
      if (used != item.size() || !std::isfinite(v)) throw std::invalid_argument(item);
      numbers.push_back(v);
    } catch (const std::exception&) {
      throw CLI::ValidationError(what, "'" + item + "' is not a number");
    }
    if (std::fabs(numbers.back()) > limit) {
      char text[64];
      // %g prints the limit compactly in the message.
      std::snprintf(text, sizeof text, "%g", limit);
      throw CLI::ValidationError(what, "'" + item + "' is beyond " + text + " m");
    }
  }
  if (numbers.size() != 3)
    throw CLI::ValidationError(what, "needs three numbers separated by commas");
  return numbers;
}

// The error of a time option that is no ISO date and time in GPS time.
CLI::ValidationError TimeOptionError(const std::string& value, const std::string& what) {
  return CLI::ValidationError(
      what, "'" + value + "' is no date and time; write it as 2013-10-09T16:04:30 (GPS time)");
}

// The option error of a choice the shared rule refused.
CLI::ValidationError OutputOptionError(conversion::OutputChoice wrong, const ConvertOptions& o) {
  // Each refused choice is reported against the option that supplied it. kWindowOrder, and any
  // value outside the cases, reaches the end-after-start error below the switch.
  switch (wrong) {
    case conversion::OutputChoice::kLongNames:
      return CLI::ValidationError("--long-names",
                                  "long file names are those of RINEX 3; choose -r 3.00 or later");
    case conversion::OutputChoice::kCountryCode:
      return CLI::ValidationError("--country", "'" + o.country.value_or("") +
                                                   "' is no three-letter country code (ISO 3166, "
                                                   "such as USA or DEU)");
    case conversion::OutputChoice::kDecimationInterval:
      return CLI::ValidationError("--interval",
                                  "give seconds from 0.001 to 86400 in whole milliseconds");
    case conversion::OutputChoice::kWindowStart:
      return TimeOptionError(o.start.value_or(""), "--start");
    case conversion::OutputChoice::kWindowEnd:
      return TimeOptionError(o.end.value_or(""), "--end");
    case conversion::OutputChoice::kWindowOrder:
      break;
  }
  return CLI::ValidationError("--end", "the end must come after the start");
}

// The file names, compression, decimation and time window.
void TakeOutputOptions(const ConvertOptions& o, ConversionSettings& s) {
  conversion::OutputChoices choices;
  choices.versionText = o.version;
  choices.longFileNames = o.longNames;
  choices.countryCode = o.country;
  choices.decimationInterval = o.interval;
  choices.windowStart = o.start;
  choices.windowEnd = o.end;
  conversion::CheckedOutputChoices checked;
  // The shared check returns the first refused choice, if any. Otherwise `checked` holds the
  // parsed country, interval and window.
  if (const auto wrong = conversion::CheckOutputChoices(choices, &checked)) {
    throw OutputOptionError(*wrong, o);
  }
  s.longFileNames = o.longNames;
  if (checked.countryCode) s.countryCode = *checked.countryCode;
  s.compactRinex = o.hatanaka;
  s.gzipOutput = o.gzip;
  s.qualityCheck = o.qc;
  // Fields are overwritten only when the check produced a value, so the defaults from
  // SetDefaultSettings stay otherwise.
  if (checked.decimationInterval) s.decimationInterval = *checked.decimationInterval;
  if (checked.windowStart) s.windowStart = checked.windowStart;
  if (checked.windowEnd) s.windowEnd = checked.windowEnd;
}

}  // namespace

int DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency returns 0 when the count is unknown; one job is used then.
  return cores == 0 ? 1 : static_cast<int>(cores);
}

ConversionSettings SettingsFromOptions(const ConvertOptions& o) {
  // Checked first, because only comment1 and comment2 exist to hold the lines.
  if (o.comments.size() > 2) {
    throw CLI::ValidationError("--comment", "at most two comment lines");
  }
  ConversionSettings s;
  core::SetDefaultSettings(s);
  s.versionText = o.version;
  // Ordered as the letters "GREJSC": G is GPS, R GLONASS, E Galileo, J QZSS, S SBAS and C BeiDou.
  static constexpr int SYSTEM_BITS[] = {core::SYS_GPS,  core::SYS_GLONASS, core::SYS_GALILEO,
                                        core::SYS_QZSS, core::SYS_SBAS,    core::SYS_BEIDOU};
  s.outputSystems = LettersToBits(o.systems, "GREJSC", SYSTEM_BITS, "--systems");
  // Ordered as "CLDS": code 1, phase 2, Doppler 4, strength 8; for example "LC" gives 3.
  static constexpr int KIND_BITS[] = {1, 2, 4, 8};
  s.obsKinds = LettersToBits(o.types, "CLDS", KIND_BITS, "--types");
  // Band i sets bit 1 << i, so "L1,L5" gives 1 | 4 = 5 and L8 is bit 5.
  static constexpr std::array<const char*, 6> BANDS = {"L1", "L2", "L5", "L6", "L7", "L8"};
  // Cleared so that only the named bands count; with no --bands value no band bit is set.
  s.frequencies = 0;
  std::vector<std::string> bands;
  // Every --bands value is split at commas and the pieces are pooled. Matching is exact, so "l1"
  // or " L2" is refused as unknown.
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

  // Starts from --header-texts and becomes true as soon as any header text or coordinate option is
  // given.
  bool texts = o.headerTexts;
  // Copies only the options actually given, leaving the defaults in place; an empty string that
  // was given still counts and turns the texts on.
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
    // Each coordinate may be at most core::MAX_POSITION_M in magnitude.
    const auto xyz = ParseTriple(*o.approxXyz, "--approx-xyz", core::MAX_POSITION_M);
    s.approxX = xyz[0];
    s.approxY = xyz[1];
    s.approxZ = xyz[2];
    texts = true;
  }
  if (o.antennaDelta) {
    // The order is height, east, north; the values are narrowed to float for the settings.
    const auto hen = ParseTriple(*o.antennaDelta, "--antenna-delta", core::MAX_ANTENNA_OFFSET_M);
    s.deltaH = static_cast<float>(hen[0]);
    s.deltaE = static_cast<float>(hen[1]);
    s.deltaN = static_cast<float>(hen[2]);
    texts = true;
  }
  // This only ever sets headerTextsOn; when no texts were given, the default from
  // SetDefaultSettings is left as it was.
  if (texts) s.headerTextsOn = 1;
  // Output choices are taken last. A refusal there throws away the whole local settings object, so
  // no partly filled settings escape.
  TakeOutputOptions(o, s);
  return s;
}

CLI::App* AddConvertCommand(CLI::App& app, ConvertOptions& o) {
  CLI::App* convert = app.add_subcommand(
      "convert",
      "Convert files, several at once (--jobs). RINEX files go to the folder \"Rinex\" beside\n"
      "each input unless --output-dir is given; files whose RINEX files would have the same\n"
      "names are converted one after another in the order given (with --long-names a later\n"
      "file never replaces the files an earlier one wrote: it fails). Results are listed in\n"
      "the order given. Exit status: 0 when every file finished; 1 when any was refused,\n"
      "skipped or failed for a reason that another try meets again (do not retry); 75\n"
      "when any failed for a reason of the moment such as a full disk or an I/O error\n"
      "(retry; nothing half-done is left); 2 for a usage error; 130 or 143 when Ctrl-C\n"
      "or SIGTERM cancelled the run.");
  // IsMember limits the value to the written versions; capture_default_str shows the preset value
  // in the help.
  convert->add_option("-r,--rinex-version", o.version, "RINEX version to write: " + JoinVersions())
      ->check(CLI::IsMember(std::vector<std::string>(rinex::WRITTEN_RINEX_VERSIONS.begin(),
                                                     rinex::WRITTEN_RINEX_VERSIONS.end())))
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
  // One to 256 files at a time.
  convert->add_option("-j,--jobs", o.jobs, "Files converted at once (default: the number of cores)")
      ->check(CLI::Range(1, 256))
      ->capture_default_str();
  // For measurements: threads formatting each file's epochs (0: chosen).
  convert->add_option("--format-threads", o.fileThreads)->check(CLI::Range(0, 2))->group("");
  convert->add_flag("--json", o.json,
                    "Print one JSON object per file (a line each) instead of the table: file,\n"
                    "status, message, retry (true when a failure may pass on another try),\n"
                    "figures, outputs, notKept");
  convert
      ->add_option("--manifest", o.manifest,
                   "Also convert the files listed in FILE, one path per line (- reads standard\n"
                   "input; empty lines and lines beginning with # are skipped)")
      ->type_name("FILE|-");
  // PositiveNumber rejects 0 and negative values, matching line numbers that start at 1.
  convert
      ->add_option("--manifest-line", o.manifestLine,
                   "Convert only the file on line N of the manifest (from 1), as a job array\n"
                   "task does: --manifest-line $SLURM_ARRAY_TASK_ID")
      ->check(CLI::PositiveNumber)
      ->type_name("N");
  convert->add_flag("--header-texts", o.headerTexts,
                    "Use the header texts below in the RINEX headers (any of them implies it)");
  convert->add_option("--marker-name", o.markerName, "MARKER NAME and MARKER NUMBER");
  convert->add_option("--observer", o.observer, "OBSERVER");
  convert->add_option("--agency", o.agency, "AGENCY");
  convert->add_option("--run-by", o.runBy, "Run-by text (kept with the settings)");
  // expected(1) with TakeAll makes each --comment take one value and keeps them all, so
  // SettingsFromOptions sees a third one and refuses it.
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
  // Required unless LetManifestNameTheFiles lifts it; main then checks for an empty list after the
  // manifest has been read.
  convert
      ->add_option(
          "files", o.files,
          "Input files (.ZRB .NOV .BD9 .RAW, or RINEX: plain, Compact, .gz); a file whose\n"
          "name ends in none of these (such as NovAtel's .gps, .dat, .log) is recognised\n"
          "by its content")
      ->required();
  return convert;
}

// Scans the raw arguments before parsing, because a required positional would make the parse
// itself fail. It starts past the program name and matches "--manifest" or "--manifest=FILE";
// "--manifest-line" fails both tests.
void LetManifestNameTheFiles(CLI::App& convert, int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--manifest" || arg.rfind("--manifest=", 0) == 0) {
      convert.get_option("files")->required(false);
      return;
    }
  }
}

}  // namespace morvex::cli
