// The few file operations whose system calls differ between POSIX and
// Windows. Every file the library opens by name is opened by OpenFile: on
// Windows it takes the wide-character API, so a path given in UTF-8
// ("D:\Vermessung_Müller\BASE0010.NOV") names the file it says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace morvex::core {

// std::fopen of `path` with `mode`; errno says why on failure.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// The system's text for `error_number`, as messages give the reason. On
// Windows a file another program holds open without sharing (Excel does) is
// EBUSY and named so, not by the C runtime's "Resource device".
std::string ErrorText(int error_number);

// pread/pwrite: at `offset`, without moving the stream's position. The
// count of bytes moved, or -1 with errno set.
std::int64_t ReadAt(int descriptor, void* data, std::size_t bytes, std::int64_t offset);
std::int64_t WriteAt(int descriptor, const void* data, std::size_t bytes, std::int64_t offset);

// Memory aligned to `alignment` (a power of two) of `size` bytes (a multiple
// of it); FreeAligned gives it back. nullptr when there is none.
void* AllocateAligned(std::size_t alignment, std::size_t size);
void FreeAligned(void* block);

// A second descriptor of the same open file that is not inherited by child
// processes; -1 when none can be had.
int DuplicateDescriptor(int descriptor);

}  // namespace morvex::core

namespace morvex::core {

// Creates `path` for reading and writing only when nothing has that name
// (C11's "wb+x"). On Windows others may rename and remove it while it is
// open, as on POSIX.
std::FILE* CreateNewFile(const std::filesystem::path& path);

// A descriptor of `path` for taking its lock (TryLock), creating the file
// when `create` is true; symbolic links are not followed. -1 with errno.
int OpenForLock(const std::filesystem::path& path, bool create);
void CloseDescriptor(int descriptor);

enum class LockResult { kLocked, kHeld, kNoLocks };
// Takes the advisory lock of the open file without waiting: kHeld when
// another open file holds it, kNoLocks where the file system has none. It
// lasts while the descriptor (or a duplicate) is open. POSIX: flock. Windows:
// LockFileEx on a byte far beyond any data, which blocks no read or write.
LockResult TryLock(int descriptor);

// True when `path` still names the file open on `descriptor`.
bool SameFile(int descriptor, const std::filesystem::path& path);

// True when `path` names something (a dangling symbolic link too); *folder
// tells whether it is a folder.
bool PathExists(const std::filesystem::path& path, bool* folder = nullptr);

// rename, replacing a file at `to` (0, or the errno); RenameNoReplace never
// replaces one (EEXIST), LinkPath makes a second name (hard link); RemovePath
// is unlink.
int RenamePath(const std::filesystem::path& from, const std::filesystem::path& to);
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
int LinkPath(const std::filesystem::path& from, const std::filesystem::path& to);
int RemovePath(const std::filesystem::path& path);

}  // namespace morvex::core
