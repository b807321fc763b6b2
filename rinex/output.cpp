#include "rinex/output.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/epoch_selection.h"
#include "core/files.h"
#include "core/path_text.h"
#include "core/records.h"
#include "core/station.h"
#include "gnss/time.h"
#include "rinex/compact_rinex.h"
#include "rinex/epoch_pipeline.h"
#include "rinex/nav_writer.h"
#include "rinex/obs_body.h"
#include "rinex/obs_header.h"
#include "rinex/obs_types.h"
#include "rinex/output_names.h"
#include "rinex/site_events.h"
#include "rinex/text_writer.h"

namespace morvex::rinex {

namespace {

constexpr int PROGRESS_EVERY = 50;
constexpr int MIN_EPOCHS_FOR_INTERVAL = 4;
constexpr std::size_t RUN_DATE_BYTES = 64;
// Threads deflating a gzipped file beside the one that writes it, when the
// file has two cores to itself.
constexpr int GZIP_HELPERS = 2;
// "SSSSMRCCC_R_": the part of a long name that only the station gives.
constexpr std::size_t LONG_NAME_STATION_PART = 12;

void Fail(core::FileRun& run, core::Status status) {
  if (run.m_ioStatus.ok()) run.m_ioStatus = std::move(status);
}

void FailEpochRead(const core::CStation& station, core::FileRun& run) {
  Fail(run, core::Status::Error("Cannot read the temporary epoch file " +
                                core::PathError(core::PathToUtf8(station.m_epochFile.path()),
                                                errno != 0 ? errno : EIO)));
}

// Takes the lock of the output sets of `folder` (core::CommitLock); false
// when a cancel request ended the wait (the conversion is then cancelled,
// not failed).
bool LockFolder(core::FileRun& run, const std::filesystem::path& folder, core::CommitLock& lock) {
  return lock.Acquire(folder, [&run] { return core::CancelRequested(run); }).ok();
}

// The files of one input, written under temporary names and published
// together once every one of them is complete: a failed or cancelled
// conversion leaves none of them, and no earlier file of the same name is
// touched. Unpublished files are removed with the set.
class OutputSet {
 public:
  // Writes one file of the set; true when it is complete.
  template <typename Body>
  bool Write(core::FileRun& run, const std::filesystem::path& path, Body body) {
    return Write(run, path, OutputEncoding{}, body);
  }
  template <typename Body>
  bool Write(core::FileRun& run, const std::filesystem::path& path, const OutputEncoding& encoding,
             Body body) {
    if (core::CancelRequested(run) || !run.m_ioStatus.ok()) return false;
    auto writer = std::make_unique<TextWriter>();
    core::Status opened = writer->Open(path, encoding);
    if (!opened.ok()) {
      Fail(run, std::move(opened));
      return false;
    }
    body(*writer);
    if (!writer->IsOpen()) return false;  // abandoned by the body, which said why
    if (core::CancelRequested(run)) return false;
    core::Status finished = writer->Finish();
    if (!finished.ok()) {
      Fail(run, std::move(finished));
      return false;
    }
    m_files.push_back(std::move(writer));
    return true;
  }

  // Gives every file its name, in the order written (the observation file
  // last), when the conversion has neither failed nor been cancelled: as one
  // step that leaves the earlier files of these names as they were if any
  // rename fails (core::CommitFiles), under the lock of the folder's sets so
  // that no other process publishes a set there at the same time, and, with
  // `in_run`, only when no other input of the run wrote one of the files.
  void Publish(core::FileRun& run, const std::filesystem::path& input, bool in_run) {
    if (core::CancelRequested(run) || !run.m_ioStatus.ok() || m_files.empty()) return;
    core::CommitLock lock;
    if (!LockFolder(run, m_files.front()->final_path().parent_path(), lock)) return;
    std::vector<core::FileRename> renames;
    std::vector<std::filesystem::path> paths;
    for (const auto& file : m_files) {
      renames.push_back({file->temporary_path(), file->final_path()});
      paths.push_back(file->final_path());
    }
    core::Status committed;
    auto commit = [&renames, &committed] {
      committed = core::CommitFiles(renames);
      return committed.ok();
    };
    if (in_run && run.m_runOutputs != nullptr) {
      if (auto earlier = run.m_runOutputs->Publish(paths, input, commit)) {
        Fail(run, core::Status::Error(core::WrittenBeforeMessage(*earlier)));
        return;
      }
    } else {
      commit();
    }
    if (!committed.ok()) {
      Fail(run, std::move(committed));
      return;  // the writers remove the temporaries that were not renamed
    }
    for (auto& file : m_files) {
      file->Disown();
      run.m_outputs.push_back(core::PathToUtf8(file->final_path()));
    }
  }

 private:
  std::vector<std::unique_ptr<TextWriter>> m_files;
};

// Two threads pay only when there are enough epochs to keep both busy.
bool FormatOnTwoThreads(const core::CStation& station, const core::FileRun& run) {
  constexpr int MIN_EPOCHS = 4 * static_cast<int>(EpochPipeline::BATCH_EPOCHS);
  return run.m_fileThreads >= 2 && station.m_eventCount == 0 &&
         station.m_epochsDecoded >= MIN_EPOCHS;
}

// Writes the observation file into the set: header, then every epoch of the
// temporary epoch file with the site events that precede it.
void WriteObservationInto(OutputSet& set, core::CStation& station, core::FileRun& run,
                          const std::filesystem::path& path, const core::Obs_Data& first,
                          const core::Obs_Data& last, const OutputEncoding& encoding = {}) {
  set.Write(run, path, encoding, [&](TextWriter& out) {
    core::ConversionSettings& settings = *run.m_settings;
    WriteObservationHeader(out, station, settings, first, last);
    const ObservationLayout layout = BuildObservationLayout(settings, station.m_rinexVersion);
    SiteEventState events;  // events start afresh in every file
    // Occupations over before the time window are not the file's.
    if (station.m_eventCount > 0) SkipSiteEventsBefore(station, events, settings);
    if (!station.m_epochFile.Rewind()) {
      FailEpochRead(station, run);
      out.Abandon();
      return;
    }
    // Site events go to the writer between epochs, so only a file without
    // them has its epochs formatted on two threads.
    // The observer sees every epoch written, in order, through the pipeline.
    EpochPipeline epochs(out, layout, FormatOnTwoThreads(station, run), run.m_epochObserver);
    for (int i = 1; i <= station.m_epochsDecoded; ++i) {
      errno = 0;
      // Only the epoch and its entries in use are read back, straight into
      // the pipeline.
      const core::Obs_Epoch* epoch = epochs.ReadNext(station.m_epochFile);
      if (epoch == nullptr) {
        FailEpochRead(station, run);
        out.Abandon();
        return;
      }
      // Events follow the window but not the decimation: one that falls on a
      // dropped epoch stands before the next epoch written.
      if (station.m_eventCount > 0 && core::InTimeWindow(settings, epoch->time)) {
        WriteSiteEvents(station, events, *epoch, out);
      }
      // Every epoch written passes here, in order.
      if (core::EpochSelected(settings, epoch->time)) epochs.Keep();
      if (i % PROGRESS_EVERY == 0) core::ReportProgress(station, core::PROGRESS_WRITING, i);
      if (core::CancelRequested(run)) return;  // the set removes the file
      if (!out.ok()) return;                   // a full disk: Finish reports it
    }
    epochs.Finish();
    core::ReportProgress(station, core::PROGRESS_WRITING, station.m_epochsDecoded);
  });
}

std::filesystem::path OutputFolder(const core::CStation& station, const core::FileRun& run) {
  return core::RinexFolderOf(station.m_inputPath, run.m_outputDir);
}

bool MakeFolder(core::FileRun& run, const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error && !std::filesystem::is_directory(folder, error)) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) {
    Fail(run, core::Status::Error("Cannot create the folder " +
                                  core::PathError(core::PathToUtf8(folder), error.value())));
    return false;
  }
  return true;
}

// The MARKER NAME the observation header will carry.
std::string HeaderMarkerName(const core::CStation& station,
                             const core::ConversionSettings& settings) {
  if (settings.headerTextsOn == 1 && !settings.markerName.empty()) return settings.markerName;
  return station.m_markerName;
}

// Why nothing is written: the span of the file against the user's choice.
std::string NothingSelectedMessage(core::CStation& station,
                                   const core::ConversionSettings& settings,
                                   const core::Obs_Data& first) {
  std::string span = "from " + gnss::IsoDateTimeText(first.epoch.time);
  core::Obs_Data last;
  if (station.m_epochFile.ReadAt(station.m_epochsDecoded - 1, &last)) {
    span += " to " + gnss::IsoDateTimeText(last.epoch.time);
  }
  std::vector<std::string> wanted;
  if (settings.windowStart) {
    wanted.push_back("at or after " + gnss::IsoDateTimeText(*settings.windowStart));
  }
  if (settings.windowEnd) wanted.push_back("before " + gnss::IsoDateTimeText(*settings.windowEnd));
  if (settings.decimationInterval > 0) {
    char interval[32];
    std::snprintf(interval, sizeof interval, "%g", settings.decimationInterval);
    wanted.push_back(std::string("on a whole multiple of ") + interval + " s");
  }
  std::string text = "No epoch to write: none of the file's epochs (" + span + " GPS) is";
  for (std::size_t i = 0; i < wanted.size(); ++i) text += (i > 0 ? ", " : " ") + wanted[i];
  return text;
}

// What a conversion killed in the middle left beside the files of this set:
// temporaries no living process holds (".part"), and the earlier files of a
// commit it never finished. Names start like those of the set: the input's
// name up to its extension, or with long names the station's part.
bool CleanUpAfterKilledConversions(const core::CStation& station, core::FileRun& run,
                                   const std::filesystem::path& folder, const OutputNames& names,
                                   bool long_names) {
  const std::string prefix =
      long_names ? core::PathToUtf8(names.observation.filename()).substr(0, LONG_NAME_STATION_PART)
                 : core::PathToUtf8(OutputBase(folder, station.m_inputPath).filename());
  core::CommitLock lock;
  if (!LockFolder(run, folder, lock)) return false;
  core::RemoveAbandonedFiles(folder, prefix, TextWriter::TEMPORARY_SUFFIX);
  core::RestoreAbandonedBackups(folder, prefix);
  return true;
}

}  // namespace

std::filesystem::path OutputBase(const std::filesystem::path& folder,
                                 const std::filesystem::path& input) {
  std::string name = core::PathToUtf8(input.filename());
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    name += '.';
  } else {
    name.resize(dot + 1);
  }
  return folder / core::PathFromUtf8(name);
}

void WriteObservationFile(core::CStation& station, core::FileRun& run,
                          const std::filesystem::path& path, const core::Obs_Data& first,
                          const core::Obs_Data& last) {
  OutputSet set;
  WriteObservationInto(set, station, run, path, first, last);
  set.Publish(run, station.m_inputPath, false);
}

void WriteRinexFiles(core::CStation& station, core::FileRun& run) {
  if (station.m_epochsDecoded <= 0 || run.m_settings == nullptr) return;
  core::ConversionSettings& settings = *run.m_settings;
  station.m_rinexVersion = RinexVersionNumber(settings.versionText);
  BuildObservationTypes(settings, station.m_format, station.m_codesSeen);

  // The first decoded epoch sets the leap seconds of the navigation file;
  // the first and last written ones the observation header and the names.
  core::Obs_Data decoded_first;
  core::Obs_Data first;
  core::Obs_Data last;
  errno = 0;
  if (!station.m_epochFile.ReadAt(0, &decoded_first)) {
    FailEpochRead(station, run);
    return;
  }
  station.m_interval = 0;
  if (core::SelectionActive(settings)) {
    const core::SelectedEpochs& selected = station.m_selected;
    if (selected.count == 0) {
      station.m_resultEpochs = 0;
      Fail(run, core::Status::Error(NothingSelectedMessage(station, settings, decoded_first)));
      return;
    }
    first = core::EmptyObsData();
    first.epoch = selected.first;
    last = core::EmptyObsData();
    last.epoch = selected.last;
    if (selected.count >= MIN_EPOCHS_FOR_INTERVAL) {
      station.m_interval = gnss::TimeDiff(selected.second.time, selected.first.time);
    }
    station.m_resultEpochs = static_cast<int>(selected.count);
  } else {
    first = decoded_first;
    if (!station.m_epochFile.ReadAt(station.m_epochsDecoded - 1, &last)) {
      FailEpochRead(station, run);
      return;
    }
    if (station.m_epochsDecoded >= MIN_EPOCHS_FOR_INTERVAL) {
      core::Obs_Data second;
      if (!station.m_epochFile.ReadAt(1, &second)) {
        FailEpochRead(station, run);
        return;
      }
      // Only the first two epochs are looked at: the interval is their spacing.
      station.m_interval = gnss::TimeDiff(second.epoch.time, first.epoch.time);
    }
  }

  const std::filesystem::path folder = OutputFolder(station, run);
  if (!MakeFolder(run, folder)) return;

  if (station.m_runDate.empty()) {
    char date[RUN_DATE_BYTES];
    gnss::CurrentUtcText(date, sizeof date);
    station.m_runDate = date;
  }

  NamingFacts facts;
  facts.folder = folder;
  facts.input = station.m_inputPath;
  facts.version = station.m_rinexVersion;
  facts.marker = HeaderMarkerName(station, settings);
  facts.first = first.epoch;
  facts.last = last.epoch;
  facts.interval = station.m_interval;
  const OutputNames names = NameOutputFiles(settings, facts);
  const bool long_names = IsRinex3(station.m_rinexVersion) && settings.longFileNames;
  if (!CleanUpAfterKilledConversions(station, run, folder, names, long_names)) return;
  if (long_names && run.m_runOutputs != nullptr) {
    // Known before anything is written: a later input of the run would
    // replace a set an earlier one wrote.
    if (auto earlier = run.m_runOutputs->WrittenBefore({names.observation, names.navigation},
                                                       station.m_inputPath)) {
      Fail(run, core::Status::Error(core::WrittenBeforeMessage(*earlier)));
      return;
    }
  }
  OutputEncoding plain;
  plain.gzip = settings.gzipOutput;
  // With a second core for the file, deflate runs beside the formatting.
  plain.gzipThreads = run.m_fileThreads >= 2 ? GZIP_HELPERS : 0;
  OutputEncoding observation = plain;
  observation.compactRinex = settings.compactRinex;
  observation.program = std::string(ProgramName());
  observation.date = CompactRinexDate(station.m_runDate);

  const int systems = settings.outputSystems;
  OutputSet set;
  if (!IsRinex3(station.m_rinexVersion)) {
    if (station.m_gloEphNum > 0 && (systems & core::SYS_GLONASS) != 0) {
      set.Write(run, names.glonass, plain,
                [&](TextWriter& out) { WriteGlonassNavFile(out, station, settings); });
    }
    if (station.m_bdsEphNum > 0 && (systems & core::SYS_BEIDOU) != 0) {
      set.Write(run, names.beidou, plain,
                [&](TextWriter& out) { WriteBeidouNavFile(out, station, settings); });
    }
  }
  set.Write(run, names.navigation, plain,
            [&](TextWriter& out) { WriteGpsNavFile(out, station, settings, decoded_first); });
  WriteObservationInto(set, station, run, names.observation, first, last, observation);
  if (run.m_epochObserver != nullptr && run.m_ioStatus.ok() && !core::CancelRequested(run)) {
    for (const auto& file : run.m_epochObserver->Files(names.observation)) {
      set.Write(run, file.first, [&file](TextWriter& out) { out.WriteBlock(file.second); });
    }
  }
  set.Publish(run, station.m_inputPath, long_names);
}

}  // namespace morvex::rinex
