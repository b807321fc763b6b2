// How one file's conversion reaches whoever runs it, and what the run keeps
// beside the file's data: the file's own settings, the cancel request, the
// threads the file may use, where its output goes, the first failure to read
// or write, and the files it completed. The conversion context (CStation)
// holds what is known about the station and its data; a pass that takes a
// FileRun says by that that it polls cancel, keeps failures or writes output.
//
// Created by ConvertFile next to the context and destroyed with it; owned by
// the thread that calls ConvertFile, which alone uses every member. Helper
// threads (the read-ahead, the epoch-file writer, the formatting and gzip
// helpers; see the threading contract in core/station.h) never touch it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/epoch_observer.h"
#include "core/platform.h"
#include "core/run_outputs.h"
#include "core/settings.h"
#include "core/status.h"

namespace morvex::core {

struct FileRun {
  // The file's own settings copy; what the conversion stores here stays with
  // the file. Never null while a conversion runs.
  ConversionSettings* m_settings = nullptr;
  const CancelToken* m_cancel = nullptr;
  // Set once a check point has seen the cancel request; every step then stops.
  bool m_cancelled = false;
  // Threads that work on the file: 2 lets helper threads read the raw input
  // ahead of the decoder, write the temporary epoch file, share the
  // formatting of the observation file (when it is large enough) and deflate
  // gzip output; 1 keeps everything on the conversion's thread.
  int m_fileThreads = 2;
  // Where the RINEX files go; empty means the "Rinex" folder beside the input.
  std::filesystem::path m_outputDir;
  // The files of the run this conversion belongs to (a batch, one press of
  // Convert); null for a conversion on its own. Sets with long names that
  // another input of the run wrote are not replaced.
  RunOutputs* m_runOutputs = nullptr;
  // The first failure to read or write a file, reported as the file's status.
  Status m_ioStatus;
  // Paths of the RINEX files completed, in order of writing.
  std::vector<std::string> m_outputs;
  // Sees every epoch written to the observation file and adds its own files
  // to the output set (a quality check); may be none.
  EpochObserver* m_epochObserver = nullptr;
};

// Check point: true when the caller asked to cancel (remembered in m_cancelled).
bool CancelRequested(FileRun& run);

}  // namespace morvex::core
