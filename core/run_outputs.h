// The files written by the conversions of one run (one command line, one
// press of Convert in the desktop program), with the input each came from.
// Long file names follow from the station and the data alone, so two inputs
// of a run (files of different receivers given one marker name) can arrive
// at the same names; a later input must then not replace what an earlier one
// wrote while both are reported as finished. Short names keep their rule
// (the later of X.NOV and X.ZRB wins) and are not recorded here.
//
// Shared by the conversions of the run, which may go on at once on several
// threads; every member is thread-safe. Owned by whoever runs the batch, for
// as long as the run lasts.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace morvex::core {

class RunOutputs {
 public:
  struct Earlier {
    std::filesystem::path path;  // as the earlier conversion named it
    std::string input;
  };

  // The first of `paths` that another input of this run wrote, with that input.
  std::optional<Earlier> WrittenBefore(const std::vector<std::filesystem::path>& paths,
                                       const std::filesystem::path& input) const;
  // Publishes a set of `input` by `publish` unless another input of the run
  // wrote one of its `paths`: then nothing is published and that one is
  // returned. The paths are recorded when `publish` returns true. It runs
  // under the run's lock, so the check and the publishing are one step.
  std::optional<Earlier> Publish(const std::vector<std::filesystem::path>& paths,
                                 const std::filesystem::path& input,
                                 const std::function<bool()>& publish);

 private:
  struct Writer {
    std::filesystem::path path;
    std::filesystem::path input;  // as given
    std::filesystem::path inputKey;
  };
  std::optional<Earlier> FindLocked(const std::vector<std::filesystem::path>& paths,
                                    const std::filesystem::path& input) const;

  mutable std::mutex m_mutex;
  std::map<std::filesystem::path, Writer> m_writers;  // by the file's resolved path
};

// Why a set that would replace an earlier one of the run is not written:
// "Not written: <path> was written from <input> in this run".
std::string WrittenBeforeMessage(const RunOutputs::Earlier& earlier);

}  // namespace morvex::core
