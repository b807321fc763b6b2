#include "rinex/output.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "core/records.h"
#include "core/station.h"
#include "gnss/time.h"
#include "rinex/nav_writer.h"
#include "rinex/obs_body.h"
#include "rinex/obs_header.h"
#include "rinex/obs_types.h"
#include "rinex/site_events.h"
#include "rinex/text_writer.h"

namespace morvex::rinex {

namespace {

constexpr int PROGRESS_EVERY = 50;
constexpr int MIN_EPOCHS_FOR_INTERVAL = 4;
constexpr std::size_t RUN_DATE_BYTES = 64;

void Fail(core::CStation& station, core::Status status) {
  if (station.m_ioStatus.ok()) station.m_ioStatus = std::move(status);
}

void FailEpochRead(core::CStation& station) {
  Fail(station, core::Status::Error("Cannot read the temporary epoch file " +
                                    core::PathError(station.m_epochFile.path().string(),
                                                    errno != 0 ? errno : EIO)));
}

// Commits a written file, or records why it failed; true when committed.
bool Finish(core::CStation& station, TextWriter& writer) {
  if (!writer.IsOpen()) return false;  // abandoned by the body, which said why
  if (core::CancelRequested(station)) {
    writer.Abandon();
    return false;
  }
  core::Status committed = writer.Commit();
  if (!committed.ok()) {
    Fail(station, std::move(committed));
    return false;
  }
  station.m_outputs.push_back(writer.final_path().string());
  return true;
}

template <typename Body>
void WriteFile(core::CStation& station, const std::filesystem::path& path, Body body) {
  if (core::CancelRequested(station)) return;
  TextWriter writer;
  core::Status opened = writer.Open(path);
  if (!opened.ok()) {
    Fail(station, std::move(opened));
    return;
  }
  body(writer);
  Finish(station, writer);
}

std::filesystem::path OutputFolder(const core::CStation& station) {
  if (!station.m_outputDir.empty()) return station.m_outputDir;
  return station.m_inputPath.parent_path() / "Rinex";
}

bool MakeFolder(core::CStation& station, const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error && !std::filesystem::is_directory(folder, error)) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) {
    Fail(station, core::Status::Error("Cannot create the folder " +
                                      core::PathError(folder.string(), error.value())));
    return false;
  }
  return true;
}

std::string TwoDigitYear(int year) {
  const int yy = ((year % 100) + 100) % 100;
  return {static_cast<char>('0' + yy / 10), static_cast<char>('0' + yy % 10)};
}

}  // namespace

std::filesystem::path OutputBase(const std::filesystem::path& folder,
                                 const std::filesystem::path& input) {
  std::string name = input.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    name += '.';
  } else {
    name.resize(dot + 1);
  }
  return folder / name;
}

void WriteObservationFile(core::CStation& station, const std::filesystem::path& path,
                          const core::Obs_Data& first, const core::Obs_Data& last) {
  WriteFile(station, path, [&](TextWriter& out) {
    WriteObservationHeader(out, station, first, last);
    const ObservationLayout layout =
        BuildObservationLayout(*station.m_settings, station.m_rinexVersion);
    station.m_siteEvents = core::SiteEventState{};  // events start afresh in every file
    if (!station.m_epochFile.Rewind()) {
      FailEpochRead(station);
      out.Abandon();
      return;
    }
    core::Obs_Data record;
    for (int i = 1; i <= station.m_epochsDecoded; ++i) {
      errno = 0;
      if (!station.m_epochFile.ReadNext(&record)) {
        FailEpochRead(station);
        out.Abandon();
        return;
      }
      if (station.m_eventCount > 0) WriteSiteEvents(station, record, out);
      WriteObservationEpoch(out, record, layout);
      if (i % PROGRESS_EVERY == 0) core::ReportProgress(station, core::PROGRESS_WRITING, i);
      if (core::CancelRequested(station)) return;  // Finish abandons the file
      if (!out.ok()) return;                       // a full disk: Commit reports it
    }
    core::ReportProgress(station, core::PROGRESS_WRITING, station.m_epochsDecoded);
  });
}

void WriteRinexFiles(core::CStation& station) {
  if (station.m_epochsDecoded <= 0 || station.m_settings == nullptr) return;
  core::ConversionSettings& settings = *station.m_settings;
  station.m_rinexVersion = RinexVersionNumber(settings.versionText);
  BuildObservationTypes(settings, station.m_format);

  core::Obs_Data first;
  core::Obs_Data last;
  errno = 0;
  if (!station.m_epochFile.ReadAt(0, &first) ||
      !station.m_epochFile.ReadAt(station.m_epochsDecoded - 1, &last)) {
    FailEpochRead(station);
    return;
  }
  station.m_interval = 0;
  if (station.m_epochsDecoded >= MIN_EPOCHS_FOR_INTERVAL) {
    core::Obs_Data second;
    if (!station.m_epochFile.ReadAt(1, &second)) {
      FailEpochRead(station);
      return;
    }
    // Only the first two epochs are looked at: the interval is their spacing.
    station.m_interval = gnss::TimeDiff(second.epoch.time, first.epoch.time);
  }

  const std::filesystem::path folder = OutputFolder(station);
  if (!MakeFolder(station, folder)) return;
  const std::string base =
      OutputBase(folder, station.m_inputPath).string() + TwoDigitYear(first.epoch.year);

  if (station.m_runDate.empty()) {
    char date[RUN_DATE_BYTES];
    gnss::CurrentUtcText(date, sizeof date);
    station.m_runDate = date;
  }

  const int systems = settings.outputSystems;
  if (!IsRinex3(station.m_rinexVersion)) {
    if (station.m_gloEphNum > 0 && (systems & core::SYS_GLONASS) != 0) {
      WriteFile(station, base + "G", [&](TextWriter& out) { WriteGlonassNavFile(out, station); });
    }
    if (station.m_bdsEphNum > 0 && (systems & core::SYS_BEIDOU) != 0) {
      WriteFile(station, base + "C", [&](TextWriter& out) { WriteBeidouNavFile(out, station); });
    }
  }
  WriteFile(station, base + "N", [&](TextWriter& out) { WriteGpsNavFile(out, station, first); });
  WriteObservationFile(station, base + "O", first, last);
}

}  // namespace morvex::rinex
