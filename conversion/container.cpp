#include "conversion/container.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/settings.h"
#include "core/station.h"

namespace morvex::conversion {

using namespace core;

namespace {

constexpr int HEADER_LINE_BYTES = 160;  // 159 characters and the terminator

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool FindHeaderLine(std::FILE* file, std::string_view key, std::string* line) {
  if (file == nullptr) return false;
  std::rewind(file);
  // A line ends after '\n' or after 159 bytes, whichever comes first; the
  // binary data behind the header lines is read the same way, NUL bytes
  // included. Reading in blocks keeps a search through a long file fast.
  constexpr std::size_t BLOCK_BYTES = 1 << 16;
  std::vector<char> block(BLOCK_BYTES);
  std::string current;
  current.reserve(HEADER_LINE_BYTES);
  auto matches = [&key](const std::string& text) {
    return text.size() >= key.size() && std::memcmp(text.data(), key.data(), key.size()) == 0;
  };
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    if (got == 0) break;
    for (std::size_t i = 0; i < got;) {
      // Take bytes up to the line's end or its length limit in one step.
      const std::size_t room = HEADER_LINE_BYTES - 1 - current.size();
      const std::size_t span = std::min(room, got - i);
      const void* newline = std::memchr(block.data() + i, '\n', span);
      const std::size_t take =
          newline != nullptr
              ? static_cast<std::size_t>(static_cast<const char*>(newline) - (block.data() + i)) + 1
              : span;
      current.append(block.data() + i, take);
      i += take;
      if (newline != nullptr || current.size() == HEADER_LINE_BYTES - 1) {
        if (matches(current)) {
          *line = current;
          return true;
        }
        current.clear();
      }
    }
  }
  // The last line of the file needs no line end.
  if (!current.empty() && matches(current)) {
    *line = current;
    return true;
  }
  return false;
}

int BoardOfContainerVersion(double version) {
  if (!std::isfinite(version) || version < -1e6 || version > 1e6) return 0;
  const int hundredths = static_cast<int>((version + 0.005) * 100.0);
  if (hundredths >= 5000 && hundredths <= 5999) return FORMAT_NOVATEL;
  if (hundredths >= 6000 && hundredths <= 6999) return FORMAT_TRIMBLE;
  if (hundredths >= 7000 && hundredths <= 7999) return FORMAT_HEMISPHERE;
  return 0;
}

std::string ReceiverIdFromLine(std::string_view line) {
  constexpr std::string_view KEY = "ReceiverID:";
  std::string_view value = line.size() > KEY.size() ? line.substr(KEY.size()) : std::string_view();
  value = value.substr(0, 15);
  std::string id(RECEIVER_ID_LENGTH, '_');
  for (std::size_t i = 0; i < RECEIVER_ID_LENGTH && i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c == '\0') break;  // the value ends here; the rest stays "_"
    if (IsAsciiLetter(c) || IsAsciiDigit(c)) id[i] = static_cast<char>(c);
  }
  return id;
}

ContainerHeader ReadContainerHeader(std::FILE* file) {
  ContainerHeader header;
  std::string line;
  double version = 0.0;
  if (FindHeaderLine(file, "ver", &line)) version = std::strtod(line.c_str() + 3, nullptr);
  header.board = BoardOfContainerVersion(version);
  if (header.board == 0) return header;
  if (FindHeaderLine(file, "ReceiverID:", &line)) header.receiverId = ReceiverIdFromLine(line);
  if (FindHeaderLine(file, "AntHigh:", &line)) {
    double height = 0.0;
    // A height that is not finite or beyond any mast is damage, not a value.
    if (std::sscanf(line.c_str() + 8, "%lf", &height) == 1 && std::isfinite(height) &&
        std::fabs(height) <= MAX_ANTENNA_OFFSET_M) {
      header.antennaHeight = height;
    }
  }
  return header;
}

}  // namespace morvex::conversion
