// The file driver of the NovAtel decoder: reads the raw file in large blocks
// and carries an unfinished frame over to the next block, so memory stays
// bounded whatever the length of the file.
#include "decoders/novatel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/station.h"
#include "decoders/novatel_decoder.h"
#include "decoders/point_records.h"

namespace morvex::decoders {

namespace {
constexpr std::size_t READ_BLOCK_BYTES = std::size_t{1} << 20;
}

void DecodeNovatelStream(core::CStation& station, PointRecordScanner* points) {
  std::FILE* file = station.m_rawFile.get();
  if (file == nullptr) return;
  // A container's text header is passed over by the sync search.
  if (std::fseek(file, 0, SEEK_SET) != 0) {
    if (station.m_ioStatus.ok()) {
      station.m_ioStatus = core::Status::Error(
          "Cannot read " + core::PathError(station.m_inputPath.string(), errno));
    }
    return;
  }
  NovatelDecoder decoder(station, [&station](const core::Obs_Data& record) {
    return core::AppendEpoch(station, record);
  });
  // Room for one block behind the longest possible unfinished frame.
  std::vector<std::uint8_t> buffer(READ_BLOCK_BYTES + NOVATEL_MAX_FRAME_BYTES);
  std::size_t held = 0;
  for (;;) {
    const std::size_t got = std::fread(buffer.data() + held, 1, READ_BLOCK_BYTES, file);
    if (points != nullptr) points->Scan({buffer.data() + held, got});
    held += got;
    const bool end = got < READ_BLOCK_BYTES;
    if (end && std::ferror(file) != 0) {
      if (station.m_ioStatus.ok()) {
        station.m_ioStatus =
            core::Status::Error("Cannot read " + core::PathError(station.m_inputPath.string(),
                                                                 errno != 0 ? errno : EIO));
      }
      return;
    }
    const std::size_t used = decoder.Decode({buffer.data(), held}, end);
    if (decoder.Stopped() || end) return;
    std::memmove(buffer.data(), buffer.data() + used, held - used);
    held -= used;
  }
}

}  // namespace morvex::decoders
