#include "core/files.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <system_error>
#include <thread>

#include "core/os_files.h"
#include "core/path_text.h"

namespace morvex::core {

namespace fs = std::filesystem;

namespace {

constexpr int CREATE_TRIES = 100;
constexpr char NAME_CHARACTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string KindText(fs::file_type type) {
  switch (type) {
    case fs::file_type::directory:
      return "a folder";
    case fs::file_type::fifo:
      return "a FIFO";
    case fs::file_type::character:
      return "a character device";
    case fs::file_type::block:
      return "a block device";
    case fs::file_type::socket:
      return "a socket";
    default:
      return "something other than a file";
  }
}

std::string RandomName() {
  // Seeded once per process from the system's entropy and the clock; the
  // counter keeps names of one process apart even if the generator repeats.
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{
        device(), device(),
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
    return std::mt19937_64(seed);
  }();
  std::uint64_t bits = generator() ^ (static_cast<std::uint64_t>(++counter) << 40);
  std::string name(6, 'X');
  for (char& c : name) {
    c = NAME_CHARACTERS[bits % (sizeof NAME_CHARACTERS - 1)];
    bits /= sizeof NAME_CHARACTERS - 1;
  }
  return name;
}

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// `prefix`, anything, "." and six letters or digits, `suffix`: a name of
// CreateUniqueFile. The part before the "." is written to *base.
bool IsUniqueName(std::string_view name, std::string_view prefix, std::string_view suffix,
                  std::string_view* base = nullptr) {
  constexpr std::size_t RANDOM = 6;
  if (name.size() < prefix.size() + 1 + RANDOM + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix)) {
    return false;
  }
  const std::size_t dot = name.size() - suffix.size() - RANDOM - 1;
  if (name[dot] != '.') return false;
  for (std::size_t i = dot + 1; i < dot + 1 + RANDOM; ++i) {
    if (!IsNameCharacter(name[i])) return false;
  }
  if (base != nullptr) *base = name.substr(0, dot);
  return true;
}

// The names in `folder` that `accept` takes; none when it cannot be read.
template <typename Accept>
std::vector<fs::path> NamesIn(const fs::path& folder, Accept accept) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = PathToUtf8(it->path().filename());
    if (accept(std::string_view(name))) found.push_back(it->path());
  }
  return found;
}

constexpr std::string_view BACKUP_SUFFIX = ".old";
constexpr std::string_view COMMIT_LOCK_NAME = ".morvex-commit.lock";
constexpr auto LOCK_POLL = std::chrono::milliseconds(20);

// Keeps the file at `final` under a new backup name: a second link where the
// file system has them (the final name goes on naming it until the new file
// replaces it), else the file itself moved there.
Status KeepBackup(const fs::path& final, fs::path* backup) {
  int error_number = EEXIST;
  for (int attempt = 0; attempt < CREATE_TRIES && error_number == EEXIST; ++attempt) {
    const fs::path candidate =
        PathFromUtf8(PathToUtf8(final) + "." + RandomName() + std::string(BACKUP_SUFFIX));
    error_number = LinkPath(final, candidate);
    if (error_number == 0) {
      *backup = candidate;
      return Status::Ok();
    }
    if (error_number == EEXIST) continue;
    // No hard links here (or none for this file): move the file aside,
    // never over another one.
    error_number = RenameNoReplace(final, candidate);
    if (error_number == 0) {
      *backup = candidate;
      return Status::Ok();
    }
  }
  return Status::Error("Cannot keep the earlier " + PathError(PathToUtf8(final), error_number));
}

}  // namespace

std::filesystem::path RinexFolderOf(const std::filesystem::path& input,
                                    const std::filesystem::path& output_dir) {
  return output_dir.empty() ? input.parent_path() / "Rinex" : output_dir;
}

std::string NotRegularFileReason(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || status.type() == fs::file_type::not_found ||
      status.type() == fs::file_type::regular) {
    return {};
  }
  const std::string kind = KindText(status.type());
  return "Not a regular file: " + PathToUtf8(path) + " is " + kind;
}

Status CreateUniqueFile(const std::string& stem, const std::string& suffix, std::FILE** file,
                        fs::path* path, int* error_out) {
  int error_number = EEXIST;
  for (int attempt = 0; attempt < CREATE_TRIES && error_number == EEXIST; ++attempt) {
    const fs::path candidate = PathFromUtf8(stem + "." + RandomName() + suffix);
    errno = 0;
    // "x": created here or not at all (C11 exclusive mode).
    std::FILE* opened = CreateNewFile(candidate);
    if (opened == nullptr) {
      error_number = errno != 0 ? errno : EIO;
      continue;
    }
    // Between its creation and this lock another conversion may have taken
    // the file for abandoned and removed it: then the name no longer leads
    // to it, and a new one is made.
    const int fd = fileno(opened);
    if (TryLock(fd) == LockResult::kHeld || !SameFile(fd, candidate)) {
      std::fclose(opened);
      error_number = EEXIST;
      continue;
    }
    *file = opened;
    *path = candidate;
    return Status::Ok();
  }
  if (error_out != nullptr) *error_out = error_number;
  return Status::Error(PathError(stem + ".XXXXXX" + suffix, error_number));
}

int RemoveAbandonedFiles(const fs::path& folder, std::string_view prefix, std::string_view suffix) {
  int removed = 0;
  for (const fs::path& path :
       NamesIn(folder, [&](std::string_view name) { return IsUniqueName(name, prefix, suffix); })) {
    const int fd = OpenForLock(path, false);
    if (fd < 0) continue;
    // The lock is free only when no conversion holds the file any more; the
    // name must still lead to the file locked here when it goes.
    if (SameFile(fd, path) && TryLock(fd) == LockResult::kLocked && SameFile(fd, path) &&
        RemovePath(path) == 0) {
      ++removed;
    }
    CloseDescriptor(fd);
  }
  return removed;
}

Status CommitFiles(const std::vector<FileRename>& files) {
  std::vector<fs::path> backups(files.size());
  std::size_t placed = 0;
  Status failure;
  for (; placed < files.size(); ++placed) {
    const FileRename& file = files[placed];
    bool folder = false;
    if (PathExists(file.to, &folder) && !folder) {
      failure = KeepBackup(file.to, &backups[placed]);
      if (!failure.ok()) break;
    }
    if (const int error_number = RenamePath(file.from, file.to); error_number != 0) {
      failure = Status::Error("Cannot write " + PathError(PathToUtf8(file.to), error_number));
      // A backup moved aside returns; a second link just goes.
      if (!backups[placed].empty()) {
        if (!PathExists(file.to)) {
          RenamePath(backups[placed], file.to);
        } else {
          RemovePath(backups[placed]);
        }
        backups[placed].clear();
      }
      break;
    }
  }
  if (!failure.ok()) {
    // Back to the earlier set: each new file goes, the file it replaced returns.
    while (placed > 0) {
      --placed;
      const FileRename& file = files[placed];
      if (backups[placed].empty()) {
        RemovePath(file.to);
      } else {
        RenamePath(backups[placed], file.to);
      }
    }
    return failure;
  }
  for (const fs::path& backup : backups) {
    if (!backup.empty()) RemovePath(backup);
  }
  return Status::Ok();
}

void RestoreAbandonedBackups(const fs::path& folder, std::string_view prefix) {
  for (const fs::path& backup : NamesIn(folder, [&](std::string_view name) {
         return IsUniqueName(name, prefix, BACKUP_SUFFIX);
       })) {
    std::string_view base;
    const std::string name = PathToUtf8(backup.filename());
    IsUniqueName(name, prefix, BACKUP_SUFFIX, &base);
    const fs::path final = folder / PathFromUtf8(base);
    if (PathExists(final)) {
      RemovePath(backup);
    } else {
      RenamePath(backup, final);
    }
  }
}

CommitLock::~CommitLock() { Release(); }

Status CommitLock::Acquire(const fs::path& folder, const std::function<bool()>& cancelled) {
  Release();
  const fs::path path = folder / PathFromUtf8(COMMIT_LOCK_NAME);
  for (;;) {
    const int fd = OpenForLock(path, true);
    if (fd < 0) {
      // A folder that takes no lock file takes no RINEX file either: the
      // writes say why.
      return Status::Ok();
    }
    LockResult locked;
    while ((locked = TryLock(fd)) == LockResult::kHeld) {
      if (cancelled && cancelled()) {
        CloseDescriptor(fd);
        return Status::Error("Cancelled while waiting for " + PathToUtf8(path));
      }
      std::this_thread::sleep_for(LOCK_POLL);
    }
    if (locked == LockResult::kNoLocks) {
      CloseDescriptor(fd);  // no locks on this file system
      return Status::Ok();
    }
    // The holder before us removes the file as it lets go: a lock on a
    // removed file locks nothing, so the name must still lead to it.
    if (SameFile(fd, path)) {
      m_fd = fd;
      m_path = path;
      return Status::Ok();
    }
    CloseDescriptor(fd);
  }
}

void CommitLock::Release() {
  if (m_fd < 0) return;
  RemovePath(m_path);
  CloseDescriptor(m_fd);
  m_fd = -1;
  m_path.clear();
}

}  // namespace morvex::core
