// File-system helpers shared by the readers and writers of a conversion.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace morvex::core {

// The folder of an input's RINEX files: `output_dir` when one was chosen,
// otherwise the folder "Rinex" beside the input.
std::filesystem::path RinexFolderOf(const std::filesystem::path& input,
                                    const std::filesystem::path& output_dir);

// Why `path` must not be read as an input or companion, or empty when it may:
// a regular file (symbolic links followed) or a path that names nothing, which
// opening it then reports. A FIFO would block the conversion and a device such
// as /dev/zero never ends, so neither is opened at all.
std::string NotRegularFileReason(const std::filesystem::path& path);

// Creates a new, empty file named `stem` + "." + six random letters and digits
// + `suffix` for reading and writing. The creation is exclusive: an existing
// file is never opened, truncated or replaced, so two conversions of the same
// input, or a user's own file of a similar name, never share it. On success
// *file and *path are set; otherwise the status says why the last try failed
// (the path shown is the pattern with "XXXXXX") and *error_number, when
// given, receives the system's error number.
//
// The file is a temporary of a living conversion: it holds an advisory lock
// (flock) on it for as long as the file is open (and any duplicate of its
// descriptor), so that RemoveAbandonedFiles never takes it.
Status CreateUniqueFile(const std::string& stem, const std::string& suffix, std::FILE** file,
                        std::filesystem::path* path, int* error_number = nullptr);

// Removes the temporaries that a killed conversion left in `folder`: files
// named `prefix`, anything, "." and six letters or digits, `suffix`, that no
// living process holds (CreateUniqueFile). A file whose lock cannot be taken,
// or on a file system without locks, is left alone. Returns how many went.
int RemoveAbandonedFiles(const std::filesystem::path& folder, std::string_view prefix,
                         std::string_view suffix);

// One step of a set of files that are published together.
struct FileRename {
  std::filesystem::path from;  // the complete temporary
  std::filesystem::path to;    // its final name
};

// Gives every temporary of `files` its final name, in order, as one set. A
// final name that already names a file keeps that file under a backup name
// ("<final>.Ab3xYz.old", a second link where the file system has them) until
// the whole set is in place; the backups then go. When a rename fails (a
// folder of that name, a file that cannot be replaced), the files renamed
// before it are taken back and the earlier files restored: the set is all new
// or as it was. The status names the file that failed. Run it while holding
// the folder's CommitLock, which also serialises it with other processes.
Status CommitFiles(const std::vector<FileRename>& files);

// Puts back what a commit that never finished left in `folder`: a backup of a
// final name that is gone returns to it; one whose final name is there (the
// file itself, or the newer file that replaced it) is removed. Only names
// starting with `prefix` are looked at. Run it while holding the CommitLock.
void RestoreAbandonedBackups(const std::filesystem::path& folder, std::string_view prefix);

// An advisory lock on the output sets of one folder, held while a set is
// checked, cleaned up and published, so that two processes converting into
// the same folder (X.NOV and X.ZRB side by side) never publish their files
// in between each other's. It is a lock file in the folder
// (".morvex-commit.lock"), removed again on release. On a file system
// without locks the lock is not held and publishing goes on as before.
class CommitLock {
 public:
  CommitLock() = default;
  ~CommitLock();
  CommitLock(const CommitLock&) = delete;
  CommitLock& operator=(const CommitLock&) = delete;

  // Waits for the lock of `folder`; stops waiting, with an error, when
  // `cancelled` returns true (it is asked every few milliseconds). That is
  // its only error: where no lock can be had the wait ends at once.
  Status Acquire(const std::filesystem::path& folder, const std::function<bool()>& cancelled);
  void Release();

 private:
  int m_fd = -1;
  std::filesystem::path m_path;
};

}  // namespace morvex::core
