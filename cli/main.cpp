// morvex: converts raw GNSS receiver files into RINEX from the command line,
// several files at once, each with its own copy of the settings and converted
// exactly as the desktop program's conversion worker converts it.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/manifest.h"
#include "cli/options.h"
#include "cli/qc_command.h"
#include "cli/report.h"
#include "conversion/batch.h"
#include "conversion/convert.h"
#include "core/path_text.h"
#include "core/settings.h"

namespace {

using morvex::core::ConversionSettings;

// The signal handler can only reach a lock-free atomic; the token is one.
morvex::core::CancelToken* g_cancel = nullptr;
// The signal that cancelled the run, for the exit status.
std::atomic<int> g_cancel_signal{0};

// The first interrupt cancels at the next check point; a second one ends the
// program at once, as interrupts usually do.
extern "C" void OnInterrupt(int signal_number) {
  if (g_cancel != nullptr) g_cancel->Cancel();
  int none = 0;
  g_cancel_signal.compare_exchange_strong(none, signal_number);
  std::signal(signal_number, SIG_DFL);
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

int RunConvert(const morvex::cli::ConvertOptions& options) {
  const ConversionSettings base = morvex::cli::SettingsFromOptions(options);
  morvex::core::CancelToken cancel;
  g_cancel = &cancel;
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  // Past a file-size limit a write then fails with its reason (reported as a
  // failed file) instead of the signal ending the process without a word.
#ifdef SIGXFSZ  // POSIX only
  std::signal(SIGXFSZ, SIG_IGN);
#endif

  const bool terminal = isatty(STDERR_FILENO) == 1;
  TerminalLine line;
  std::vector<std::filesystem::path> files;
  for (const std::string& file : options.files) files.push_back(morvex::core::PathFromUtf8(file));
  std::vector<ConversionSettings> settings(files.size(), base);  // each file's own copy
  std::vector<std::unique_ptr<TerminalProgress>> progress;
  for (const auto& file : options.files) {
    progress.push_back(std::make_unique<TerminalProgress>(file, terminal ? &line : nullptr));
  }
  morvex::conversion::BatchOptions batch;
  batch.jobs = options.jobs;
  batch.fileThreads = options.fileThreads;
  batch.outputDir = morvex::core::PathFromUtf8(options.outputDir);
  batch.cancel = &cancel;
  batch.progress = [&progress](std::size_t index) { return progress[index].get(); };

  morvex::conversion::BatchTally tally;
  std::vector<morvex::conversion::ConversionResult> results(files.size());
  if (!options.json) std::cout << morvex::cli::TableHeader() << std::flush;
  morvex::conversion::ConvertBatch(
      files, settings, batch,
      [&](std::size_t index, const morvex::conversion::ConversionResult& result) {
        tally.Add(result.status);
        results[index] = result;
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
  return morvex::cli::RunExitStatus(results, cancel.IsCancelled() ? g_cancel_signal.load() : 0);
}

// Adds the manifest's paths to the files given on the command line; a
// manifest that cannot be read is a usage error unless the reason is of the
// moment (an I/O error on a network file system).
std::optional<int> TakeManifest(morvex::cli::ConvertOptions& o) {
  if (o.manifestLine && !o.manifest) {
    throw CLI::ValidationError("--manifest-line", "needs --manifest");
  }
  if (!o.manifest) return std::nullopt;
  std::vector<std::string> paths;
  morvex::core::Status read;
  if (*o.manifest == "-") {
    read = morvex::cli::ReadManifest(std::cin, "standard input", o.manifestLine, &paths);
  } else {
    errno = 0;
    std::ifstream in(morvex::core::PathFromUtf8(*o.manifest), std::ios::binary);
    if (!in) {
      morvex::conversion::ConversionResult failure;
      failure.status = morvex::conversion::ConversionStatus::kFailed;
      failure.message = "Cannot open the manifest " +
                        morvex::core::PathError(*o.manifest, errno != 0 ? errno : ENOENT);
      std::cerr << "morvex: " << failure.message << "\n";
      return morvex::cli::RetryMayHelp(failure) ? morvex::cli::EXIT_TEMPORARY_FAILURE
                                                : morvex::cli::EXIT_USAGE;
    }
    read = morvex::cli::ReadManifest(in, *o.manifest, o.manifestLine, &paths);
  }
  if (!read.ok()) {
    std::cerr << "morvex: " << read.message() << "\n";
    return morvex::cli::EXIT_USAGE;
  }
  o.files.insert(o.files.end(), paths.begin(), paths.end());
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  morvex::cli::Utf8Console console(&argc, &argv);
  CLI::App app{
      "Morvex converts raw GNSS receiver data (NovAtel OEM4/V/6, Trimble BD950/970,\n"
      "Hemisphere, the ZRB container) into RINEX observation and navigation files."};
  app.set_version_flag("--version", std::string("morvex ") + MORVEX_VERSION);
  app.require_subcommand(1);

  morvex::cli::ConvertOptions o;
  CLI::App* convert = morvex::cli::AddConvertCommand(app, o);
  morvex::cli::LetManifestNameTheFiles(*convert, argc, argv);
  morvex::cli::QcCommandOptions qcOptions;
  CLI::App* qc = morvex::cli::AddQcCommand(app, qcOptions);

  int exit_code = 0;
  try {
    app.parse(argc, argv);
    if (qc->parsed()) return morvex::cli::RunQc(qcOptions);
    if (const auto failed = TakeManifest(o)) return *failed;
    if (o.files.empty()) {
      throw CLI::RequiredError("files (or a --manifest that names one)");
    }
    exit_code = RunConvert(o);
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
