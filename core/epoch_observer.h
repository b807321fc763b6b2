// Something that looks at the epochs of an observation file as they are
// written (a quality check), and may add files of its own to the file's
// output set, published with it or not at all.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/records.h"

namespace morvex::core {

class EpochObserver {
 public:
  virtual ~EpochObserver() = default;
  // The next epoch written, with its entries in use; called in file order,
  // from one thread at a time but not always the conversion's (the
  // observation writer may show the epochs on a thread of its own).
  virtual void Observe(const Obs_Epoch& epoch, std::span<const ObsEntry> entries) = 0;
  // After the last epoch of the observation file `observation` (its final
  // path), on the conversion's thread: the files to publish with it, as
  // paths and their whole text.
  virtual std::vector<std::pair<std::filesystem::path, std::string>> Files(
      const std::filesystem::path& observation) = 0;
};

}  // namespace morvex::core
