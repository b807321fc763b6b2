// A stage between the text writer and its file: a Compact RINEX encoder, a
// gzip stream, the file itself. Each stage passes what it makes to the next;
// the text writer owns the chain and talks to its first stage only.
//
// The first failure of a stage is kept; later writes then do nothing and the
// text writer reports the failure instead of finishing the file. Owned by one
// text writer on one thread.
#pragma once

#include <string_view>

#include "core/status.h"

namespace morvex::rinex {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes the next bytes of the stream, in any pieces.
  virtual void Write(std::string_view bytes) = 0;
  // Passes on what is held back and ends the stream (for gzip its trailer);
  // then finishes the next stage.
  virtual void Finish() = 0;
  // The first failure of this stage or of any stage behind it.
  virtual const core::Status& status() const = 0;
  bool ok() const { return status().ok(); }
};

}  // namespace morvex::rinex
