// Texts of paths and settings are UTF-8 bytes; RINEX fields are counted in
// bytes. These helpers cut and count texts without splitting a character.
// A byte that does not belong to a well-formed sequence counts as a character
// of its own, so any byte string is handled.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace morvex::core {

// Bytes of the UTF-8 character that starts at text[at] (1 for a stray byte).
inline std::size_t Utf8CharacterBytes(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  if (at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// Byte offset of each character, in order: element i is where character i begins.
inline std::vector<std::size_t> Utf8CharacterStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size(); at += Utf8CharacterBytes(text, at)) {
    starts.push_back(at);
  }
  return starts;
}

// Length in bytes of the longest start of `text` that has at most `max_bytes`
// bytes and does not end inside a character.
inline std::size_t Utf8Prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t next = at + Utf8CharacterBytes(text, at);
    if (next > max_bytes) break;
    end = at = next;
  }
  return end;
}

}  // namespace morvex::core
