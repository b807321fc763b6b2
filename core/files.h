// File-system helpers shared by the readers and writers of a conversion.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/status.h"

namespace morvex::core {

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
Status CreateUniqueFile(const std::string& stem, const std::string& suffix, std::FILE** file,
                        std::filesystem::path* path, int* error_number = nullptr);

}  // namespace morvex::core
