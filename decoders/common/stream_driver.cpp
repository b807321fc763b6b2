#include "decoders/common/stream_driver.h"

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/path_text.h"
#include "core/records.h"
#include "core/station.h"
#include "decoders/point_records.h"
#include "gnss/time.h"

namespace morvex::decoders {

namespace {
constexpr std::size_t READ_BLOCK_BYTES = std::size_t{1} << 20;

void FailRead(const core::CStation& station, core::FileRun& run, int error_number) {
  if (run.m_ioStatus.ok()) {
    run.m_ioStatus = core::Status::Error(
        "Cannot read " + core::PathError(core::PathToUtf8(station.m_inputPath), error_number));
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

bool TakeEpochInTimeOrder(core::CStation& station, const core::Obs_Data& record) {
  const core::GnssTime last = station.m_lastEpochTime;
  const bool first = last.time == 0 && last.sec == 0.0;
  if (!first && !(gnss::TimeDiff(record.epoch.time, last) > 0.0)) {
    ++station.m_epochsOutOfOrder;
    return false;
  }
  station.m_lastEpochTime = record.epoch.time;
  return true;
}

bool AppendEpochInTimeOrder(core::CStation& station, core::FileRun& run,
                            const core::Obs_Data& record) {
  if (!TakeEpochInTimeOrder(station, record)) return true;
  return core::AppendEpoch(station, run, record);
}

EpochSink EpochFileSink(core::CStation& station, core::FileRun& run) {
  return [&station, &run](const core::Obs_Data& record) {
    return AppendEpochInTimeOrder(station, run, record);
  };
}

bool PassCheck::CancelRequested(core::FileRun& run) const { return core::CancelRequested(run); }

namespace {

// Reads the input on a helper thread, a few blocks ahead of the decoder, and
// hands each block to the point-record scan there: the copies out of the page
// cache and the scan run beside the decoding. Blocks come back in file order.
//
// Every buffer has `room` bytes before its block, where the caller puts the
// unfinished frame of the previous block, so that a frame never needs more
// than that copy to be whole. The scan touches only the occupation fields of
// the context, which the decoders never use.
class ReadAhead {
 public:
  struct Block {
    std::uint8_t* data = nullptr;  // the block; `room` writable bytes before it
    std::size_t size = 0;
    bool end = false;  // the last block: the input ends or a read failed
    int error = 0;     // the read failure, 0 if none
  };

  ReadAhead(std::FILE* file, std::size_t room, PointRecordScanner* points)
      : m_file(file), m_room(room), m_points(points) {
    for (Slot& slot : m_slots) slot.buffer.resize(room + READ_BLOCK_BYTES);
    m_reader = std::thread([this] { Run(); });
  }
  ~ReadAhead() {
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_changed.notify_all();
    m_reader.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next block; the one before it stays untouched until Release.
  Block Next() {
    Slot& slot = m_slots[m_next];
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&slot] { return slot.filled; });
    m_next = (m_next + 1) % SLOTS;
    return slot.block;
  }
  // Gives the buffer of the block before the last one returned back to the reader.
  void ReleasePrevious() {
    Slot& slot = m_slots[(m_next + SLOTS - 2) % SLOTS];
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      slot.filled = false;
    }
    m_changed.notify_all();
  }

 private:
  // One being decoded, one kept for its unfinished frame, one being read.
  static constexpr std::size_t SLOTS = 3;
  struct Slot {
    // Written by each read before it is looked at: not cleared first, so
    // the reader thread, not the caller, first touches its pages.
    std::vector<std::uint8_t, core::UninitializedAllocator<std::uint8_t>> buffer;
    Block block;
    bool filled = false;
  };

  void Run() {
    for (std::size_t i = 0;; i = (i + 1) % SLOTS) {
      Slot& slot = m_slots[i];
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stop || !slot.filled; });
        if (m_stop) return;
      }
      Block block;
      block.data = slot.buffer.data() + m_room;
      errno = 0;
      block.size = std::fread(block.data, 1, READ_BLOCK_BYTES, m_file);
      block.end = block.size < READ_BLOCK_BYTES;
      if (block.end && std::ferror(m_file) != 0) block.error = errno != 0 ? errno : EIO;
      if (m_points != nullptr) m_points->Scan({block.data, block.size});
      {
        const std::lock_guard<std::mutex> lock(m_mutex);
        slot.block = block;
        slot.filled = true;
      }
      m_changed.notify_all();
      if (block.end) return;
    }
  }

  std::FILE* m_file;
  const std::size_t m_room;
  PointRecordScanner* m_points;
  std::array<Slot, SLOTS> m_slots;
  std::size_t m_next = 0;  // slot of the next block for the caller

  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_stop = false;
  std::thread m_reader;
};

// The same as DecodeFileInBlocks, with the reading and the point scan on a
// helper thread.
void DecodeWithReadAhead(core::CStation& station, core::FileRun& run, std::size_t max_frame_bytes,
                         const BlockDecodeFn& decode, const std::function<bool()>& stopped,
                         PointRecordScanner* points) {
  ReadAhead blocks(station.m_rawFile.get(), max_frame_bytes, points);
  const std::uint8_t* left = nullptr;  // the unfinished frame of the previous block
  std::size_t held = 0;
  for (bool first = true;; first = false) {
    const ReadAhead::Block block = blocks.Next();
    if (held > 0) std::memcpy(block.data - held, left, held);
    if (!first) blocks.ReleasePrevious();
    if (block.error != 0) {
      FailRead(station, run, block.error);
      return;
    }
    held += block.size;
    std::size_t used = decode({block.data + block.size - held, held}, block.end);
    if (stopped() || block.end) return;
    if (held - used > max_frame_bytes) used = held - max_frame_bytes;
    left = block.data + block.size - (held - used);
    held -= used;
  }
}

}  // namespace

void DecodeFileInBlocks(core::CStation& station, core::FileRun& run, std::size_t max_frame_bytes,
                        const BlockDecodeFn& decode, const std::function<bool()>& stopped,
                        PointRecordScanner* points) {
  std::FILE* file = station.m_rawFile.get();
  if (file == nullptr) return;
  // A container's text header is passed over by the sync search.
  if (std::fseek(file, 0, SEEK_SET) != 0) {
    FailRead(station, run, errno != 0 ? errno : EIO);
    return;
  }
  if (run.m_fileThreads >= 2) {
    DecodeWithReadAhead(station, run, max_frame_bytes, decode, stopped, points);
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
      FailRead(station, run, errno != 0 ? errno : EIO);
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
