// The header lines of the maker's ZRB container: text lines ("ver",
// "ReceiverID:", "AntHigh:") in front of one board's binary stream.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace morvex::conversion {

// Reads lines of at most 159 characters from the start of the file until one
// begins with `key`; the line (with its line end) is left in `line`.
bool FindHeaderLine(std::FILE* file, std::string_view key, std::string* line);

// Board (format index) of a ZRB "ver" value, or 0 when it names no board.
int BoardOfContainerVersion(double version);

// The six-character receiver identifier of a "ReceiverID:" line.
std::string ReceiverIdFromLine(std::string_view line);

// What the header lines of a ZRB container say.
struct ContainerHeader {
  int board = 0;             // format index of the board; 0: the version names none
  std::string receiverId;    // empty without a "ReceiverID:" line
  double antennaHeight = 0;  // "AntHigh:"; 0 when missing, not a number or absurd
};
// Reads the "ver", "ReceiverID:" and "AntHigh:" lines (each searched from the
// start of the file); the other two are not read when the version names no
// board.
ContainerHeader ReadContainerHeader(std::FILE* file);

}  // namespace morvex::conversion
