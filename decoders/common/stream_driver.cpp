#include "decoders/common/stream_driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/station.h"
#include "decoders/point_records.h"
#include "gnss/time.h"

namespace morvex::decoders {

namespace {
constexpr std::size_t READ_BLOCK_BYTES = std::size_t{1} << 20;
constexpr long PROGRESS_STEP = 50;

void FailRead(core::CStation& station, int error_number) {
  if (station.m_ioStatus.ok()) {
    station.m_ioStatus = core::Status::Error(
        "Cannot read " + core::PathError(station.m_inputPath.string(), error_number));
  }
}
}  // namespace

int FullGpsWeek(int week) { return week >= 1024 ? week : gnss::ResolveGpsWeek(week); }

void FillEpochHeader(core::Obs_Epoch& epoch, int week, double tow) {
  epoch.week = week;
  epoch.tow = tow;
  epoch.time = gnss::GpsWeekToTime(week, tow);
  const gnss::Calendar cal = gnss::TimeToCalendar(epoch.time);
  epoch.year = static_cast<std::int32_t>(cal[0]);
  epoch.month = static_cast<std::int32_t>(cal[1]);
  epoch.day = static_cast<std::int32_t>(cal[2]);
  epoch.hour = static_cast<std::int32_t>(cal[3]);
  epoch.minute = static_cast<std::int32_t>(cal[4]);
  epoch.second = cal[5];
}

bool PassCheck::CancelRequested(core::CStation& station) {
  const long count = station.m_epochsDecoded;
  if (count % PROGRESS_STEP == 0 && count > m_lastReported) {
    core::ReportProgress(station, core::PROGRESS_DECODING, count);
    m_lastReported = count;
  }
  return core::CancelRequested(station);
}

void DecodeFileInBlocks(core::CStation& station, std::size_t max_frame_bytes,
                        const BlockDecodeFn& decode, const std::function<bool()>& stopped,
                        PointRecordScanner* points) {
  std::FILE* file = station.m_rawFile.get();
  if (file == nullptr) return;
  // A container's text header is passed over by the sync search.
  if (std::fseek(file, 0, SEEK_SET) != 0) {
    FailRead(station, errno != 0 ? errno : EIO);
    return;
  }
  // Room for one block behind the longest possible unfinished frame.
  std::vector<std::uint8_t> buffer(READ_BLOCK_BYTES + max_frame_bytes);
  std::size_t held = 0;
  for (;;) {
    errno = 0;
    const std::size_t got = std::fread(buffer.data() + held, 1, READ_BLOCK_BYTES, file);
    if (points != nullptr) points->Scan({buffer.data() + held, got});
    held += got;
    const bool end = got < READ_BLOCK_BYTES;
    if (end && std::ferror(file) != 0) {
      FailRead(station, errno != 0 ? errno : EIO);
      return;
    }
    std::size_t used = decode({buffer.data(), held}, end);
    if (stopped() || end) return;
    // A decoder never leaves more than one frame undone; should one ever do,
    // the buffer still stays within its size.
    if (held - used > max_frame_bytes) used = held - max_frame_bytes;
    std::memmove(buffer.data(), buffer.data() + used, held - used);
    held -= used;
  }
}

}  // namespace morvex::decoders
