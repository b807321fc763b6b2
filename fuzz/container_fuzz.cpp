// libFuzzer target of the ZRB container header: the input is a container file
// whose "ver", "ReceiverID:" and "AntHigh:" lines are searched and read. What
// comes out must be usable in a RINEX header whatever the bytes: a known board
// or none, a six-character identifier of letters, digits and "_", and a finite
// antenna height within reach. Run with `scripts/fuzz container [MINUTES]`.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "conversion/container.h"
#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, file);
  const morvex::conversion::ContainerHeader header = morvex::conversion::ReadContainerHeader(file);
  std::fclose(file);
  if (header.board < 0 || header.board > 3) std::abort();
  if (!std::isfinite(header.antennaHeight) ||
      std::fabs(header.antennaHeight) > morvex::core::MAX_ANTENNA_OFFSET_M) {
    std::abort();
  }
  if (!header.receiverId.empty()) {
    if (header.receiverId.size() != 6) std::abort();
    for (char c : header.receiverId) {
      const bool ok =
          (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
      if (!ok) std::abort();
    }
  }
  return 0;
}
