// Paths as text and text as paths. Morvex's texts (arguments, messages,
// settings, RINEX header fields) are UTF-8; a path's own form is bytes on
// POSIX and UTF-16 on Windows. std::filesystem's narrow forms
// (path::string(), path(std::string), path / std::string) take the C
// runtime's code page on Windows, which is not UTF-8, so a folder named
// "Vermessung_Müller" would turn into another name or an exception there.
// Every path becomes text, and every text a path, through these two; on POSIX
// both pass the bytes through unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace morvex::core {

// The UTF-8 text of `path`.
std::string PathToUtf8(const std::filesystem::path& path);

// The path a UTF-8 text names.
std::filesystem::path PathFromUtf8(std::string_view text);

}  // namespace morvex::core
