/*
 * Implements the file operations of os_files.h on POSIX, mostly by passing each straight to its
 * system or C library call. Failures show as -1, nullptr or false with errno set, or, for the
 * rename, link and remove calls, as the returned errno. TryLock and SameFile work on descriptors
 * from OpenForLock. RenameNoReplace falls back on PathExists and RenamePath where the atomic
 * no-replace rename is missing.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/os_files.h"

namespace morvex::core {

std::string ErrorText(int error_number) { return std::generic_category().message(error_number); }

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

std::int64_t ReadAt(int descriptor, void* data, std::size_t bytes, std::int64_t offset) {
  return pread(descriptor, data, bytes, static_cast<off_t>(offset));
}

std::int64_t WriteAt(int descriptor, const void* data, std::size_t bytes, std::int64_t offset) {
  return pwrite(descriptor, data, bytes, static_cast<off_t>(offset));
}

void* AllocateAligned(std::size_t alignment, std::size_t size) {
  // std::aligned_alloc needs size to be a multiple of alignment, hence the header's condition on
  // size.
  return std::aligned_alloc(alignment, size);
}

void FreeAligned(void* block) { std::free(block); }

int DuplicateDescriptor(int descriptor) { return fcntl(descriptor, F_DUPFD_CLOEXEC, 0); }

}  // namespace morvex::core

#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace morvex::core {

std::FILE* CreateNewFile(const std::filesystem::path& path) {
  // The C11 "x" flag makes fopen fail, with EEXIST, when the name exists instead of truncating
  // that file.
  return std::fopen(path.c_str(), "wb+x");
}

int OpenForLock(const std::filesystem::path& path, bool create) {
  // O_NOFOLLOW makes open fail on a symbolic link. Without create, the file opens read-only, which
  // flock accepts, and O_NONBLOCK keeps a FIFO at the path from stalling the open.
  return create ? open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644)
                : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

void CloseDescriptor(int descriptor) { close(descriptor); }

LockResult TryLock(int descriptor) {
  if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) return LockResult::kLocked;
  // EWOULDBLOCK means another open file holds the lock; any other failure is taken as a file
  // system without locks.
  return errno == EWOULDBLOCK ? LockResult::kHeld : LockResult::kNoLocks;
}

bool SameFile(int descriptor, const std::filesystem::path& path) {
  struct stat open_file {};
  struct stat named {};
  // stat follows symbolic links, so a link to the open file counts as the same file; only a
  // regular file on the descriptor can match.
  return fstat(descriptor, &open_file) == 0 && S_ISREG(open_file.st_mode) &&
         stat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino;
}

bool PathExists(const std::filesystem::path& path, bool* folder) {
  struct stat existing {};
  if (lstat(path.c_str(), &existing) != 0) return false;
  if (folder != nullptr) *folder = S_ISDIR(existing.st_mode);
  return true;
}

int RenamePath(const std::filesystem::path& from, const std::filesystem::path& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // EINVAL comes from a file system without RENAME_NOREPLACE, ENOSYS from a kernel without
  // renameat2; any other failure is returned as it is.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: look, then rename.
  if (PathExists(to)) return EEXIST;
  return RenamePath(from, to);
}

int LinkPath(const std::filesystem::path& from, const std::filesystem::path& to) {
  return link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemovePath(const std::filesystem::path& path) { return unlink(path.c_str()) == 0 ? 0 : errno; }

}  // namespace morvex::core
