// The bytes beneath the RINEX readers: a file read as it is, inflated from
// gzip, or restored from Compact RINEX, so the observation and navigation
// readers see plain RINEX text whatever the file holds (.rnx, .crx, .yyd,
// .rnx.gz, .crx.gz, .yyo.gz).
//
// A source belongs to the one reader that reads it, on that reader's thread.
// Damage is never a short file: a source that cannot go on stops giving bytes
// and says why in status().
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "core/status.h"

namespace morvex::rinex {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes into `into`; 0 at the end of the data, and after an
  // error (status() then says which).
  virtual std::size_t Read(char* into, std::size_t size) = 0;
  virtual const core::Status& status() const { return m_status; }
  // Bytes of the underlying file not yet read, a hint for reserving memory
  // (0 when unknown).
  virtual std::size_t RemainingFileBytes() const { return 0; }

 protected:
  void Fail(std::string reason) {
    if (m_status.ok()) m_status = core::Status::Error(std::move(reason));
  }
  core::Status m_status;
};

// An open file from its current position on; the file is not owned.
class FileByteSource : public ByteSource {
 public:
  explicit FileByteSource(std::FILE* file) : m_file(file) {}
  std::size_t Read(char* into, std::size_t size) override;
  std::size_t RemainingFileBytes() const override;

 private:
  std::FILE* m_file;
};

// The text of an open file: plain, gzip (any number of members), Compact
// RINEX 1.0 or 3.0, or gzip around Compact RINEX, judged by its first bytes.
// The file is not owned and must outlive the source. A file compressed with
// Unix compress (.Z) gives a source that fails at once with the reason.
std::unique_ptr<ByteSource> OpenRinexText(std::FILE* file);

}  // namespace morvex::rinex
