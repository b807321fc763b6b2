#include <io.h>
#include <malloc.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "core/os_files.h"

namespace morvex::core {

namespace {

// The errno of a failed Win32 call, for the messages the library makes
// from errno (core::PathError).
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return ENOSPC;
    case ERROR_HANDLE_EOF:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;  // another program holds the file: it may let go
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_SEM_TIMEOUT:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
      return EIO;
    default:
      // Not a condition of the moment: a wrong name, a folder, no such
      // device. EIO would ask schedulers to retry.
      return EINVAL;
  }
}

// One call of ReadFile or WriteFile at `offset`, as pread and pwrite do.
template <typename Call>
std::int64_t AtOffset(int descriptor, std::int64_t offset, Call call) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  DWORD moved = 0;
  if (!call(handle, &moved, &at)) {
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    errno = ErrnoOf(error);
    return -1;
  }
  return moved;
}

constexpr std::size_t MAX_CALL_BYTES = 1u << 30;  // DWORD counts; stays well below

}  // namespace

std::string ErrorText(int error_number) {
  if (error_number == EBUSY) return "in use by another program (a sharing violation)";
  return std::generic_category().message(error_number);
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
  // path::c_str() is UTF-16 here; libstdc++ made it from UTF-8.
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  _doserrno = 0;
  std::FILE* file = _wfopen(path.c_str(), wide_mode.c_str());
  // The C runtime calls a file held open without sharing "Permission
  // denied", as if no retry could help; the program holding it may let go.
  if (file == nullptr &&
      (_doserrno == ERROR_SHARING_VIOLATION || _doserrno == ERROR_LOCK_VIOLATION)) {
    errno = EBUSY;
  }
  return file;
}

std::int64_t ReadAt(int descriptor, void* data, std::size_t bytes, std::int64_t offset) {
  const DWORD count = static_cast<DWORD>(bytes < MAX_CALL_BYTES ? bytes : MAX_CALL_BYTES);
  return AtOffset(descriptor, offset, [&](HANDLE handle, DWORD* moved, OVERLAPPED* at) {
    return ReadFile(handle, data, count, moved, at) != 0;
  });
}

std::int64_t WriteAt(int descriptor, const void* data, std::size_t bytes, std::int64_t offset) {
  const DWORD count = static_cast<DWORD>(bytes < MAX_CALL_BYTES ? bytes : MAX_CALL_BYTES);
  return AtOffset(descriptor, offset, [&](HANDLE handle, DWORD* moved, OVERLAPPED* at) {
    return WriteFile(handle, data, count, moved, at) != 0;
  });
}

void* AllocateAligned(std::size_t alignment, std::size_t size) {
  return _aligned_malloc(size, alignment);
}

void FreeAligned(void* block) { _aligned_free(block); }

int DuplicateDescriptor(int descriptor) { return _dup(descriptor); }

}  // namespace morvex::core

#include <fcntl.h>

namespace morvex::core {

namespace {

// The byte the advisory lock takes: far beyond the end of any file, so that
// Windows' mandatory byte-range locks keep no reader or writer out.
constexpr DWORD LOCK_OFFSET_HIGH = 0x7FFFFFFF;

HANDLE HandleOf(int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); }

// A CRT descriptor for a handle of CreateFileW; -1 (errno set) on failure.
int DescriptorOf(HANDLE handle, int flags) {
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ErrnoOf(GetLastError());
    return -1;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (descriptor < 0) CloseHandle(handle);
  return descriptor;
}

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

std::FILE* CreateNewFile(const std::filesystem::path& path) {
  // FILE_SHARE_DELETE: the finished temporary is renamed to its final name
  // while its lock is still held, as on POSIX.
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    errno = EEXIST;
    return nullptr;
  }
  const int descriptor = DescriptorOf(handle, _O_RDWR | _O_BINARY);
  if (descriptor < 0) return nullptr;
  std::FILE* file = _fdopen(descriptor, "wb+");
  if (file == nullptr) _close(descriptor);
  return file;
}

int OpenForLock(const std::filesystem::path& path, bool create) {
  const HANDLE handle =
      CreateFileW(path.c_str(), create ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, SHARE_ALL,
                  nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  return DescriptorOf(handle, create ? _O_RDWR : _O_RDONLY);
}

void CloseDescriptor(int descriptor) { _close(descriptor); }

LockResult TryLock(int descriptor) {
  OVERLAPPED at{};
  at.OffsetHigh = LOCK_OFFSET_HIGH;
  if (LockFileEx(HandleOf(descriptor), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &at)) {
    return LockResult::kLocked;
  }
  const DWORD error = GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockResult::kHeld
                                                                    : LockResult::kNoLocks;
}

bool SameFile(int descriptor, const std::filesystem::path& path) {
  BY_HANDLE_FILE_INFORMATION open_file{};
  if (!GetFileInformationByHandle(HandleOf(descriptor), &open_file)) return false;
  if (open_file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  const HANDLE named_handle = CreateFileW(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named_handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION named{};
  const bool got = GetFileInformationByHandle(named_handle, &named) != 0;
  CloseHandle(named_handle);
  return got && open_file.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         open_file.nFileIndexHigh == named.nFileIndexHigh &&
         open_file.nFileIndexLow == named.nFileIndexLow;
}

bool PathExists(const std::filesystem::path& path, bool* folder) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (folder != nullptr) *folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

int RenamePath(const std::filesystem::path& from, const std::filesystem::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0
                                                                          : ErrnoOf(GetLastError());
}

int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) return 0;
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : ErrnoOf(error);
}

int LinkPath(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return 0;
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : ErrnoOf(error);
}

int RemovePath(const std::filesystem::path& path) {
  return DeleteFileW(path.c_str()) ? 0 : ErrnoOf(GetLastError());
}

}  // namespace morvex::core
