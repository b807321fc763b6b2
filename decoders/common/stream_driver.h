// What the block-fed decoders (NovAtel, Trimble, Hemisphere) share: the epoch sink,
// the epoch header of a GPS week and time of week, the check point of every
// pass over the bytes (the cancel request), and the file driver that reads the
// input in large blocks and carries at most one unfinished frame over to the
// next block, so memory stays bounded whatever the length of the file.
//
// Decoding progress has one source: core::AppendEpoch reports the count after
// every epoch it appends to the temporary epoch file, so the last count sent
// is the file's final one and a cancel request made on a progress report is
// seen at the next check point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "core/records.h"

namespace morvex::core {
class CStation;
struct FileRun;
}  // namespace morvex::core

namespace morvex::decoders {

class PointRecordScanner;

// Receives each decoded epoch; returning false stops the decoder.
using EpochSink = std::function<bool(const core::Obs_Data&)>;

// A receiver's GPS week as a full week. Receivers that send the full week
// send values of 1024 and above, which are taken as they are: moving them
// next to the computer clock's week would date data older than ten years 1024
// weeks into the future. Smaller values are weeks modulo 1024, resolved
// against the clock.
int FullGpsWeek(int week);

// Week, time of week, time value and calendar fields of an epoch header.
void FillEpochHeader(core::Obs_Epoch& epoch, int week, double tow);

// Time runs forward in a file: true when `record` is later than the last
// epoch taken (m_lastEpochTime), which it then becomes. An epoch that is not
// later (data that appear twice in a recording, a logger that restarted and
// appended) is counted in m_epochsOutOfOrder and must be left out.
bool TakeEpochInTimeOrder(core::CStation& station, const core::Obs_Data& record);

// The sink of the file drivers: epochs in time order go to the temporary
// epoch file (core::AppendEpoch), the others are left out. False only when
// writing failed.
bool AppendEpochInTimeOrder(core::CStation& station, core::FileRun& run,
                            const core::Obs_Data& record);

// The sink of a file driver: AppendEpochInTimeOrder on the context and run.
// Both must outlive the sink.
EpochSink EpochFileSink(core::CStation& station, core::FileRun& run);

// The check point at the top of every pass over the bytes: whether the
// caller asked to cancel.
class PassCheck {
 public:
  bool CancelRequested(core::FileRun& run) const;
};

// Decodes what is held and returns how many leading bytes are done with;
// unless `final`, it stops before a frame that may continue beyond the span.
using BlockDecodeFn = std::function<std::size_t(std::span<const std::uint8_t>, bool final)>;

// Feeds m_rawFile from its first byte to `decode` in blocks, and each block
// read to `points` when given. `max_frame_bytes` is the longest frame the
// decoder may leave undone at the end of a block. Stops early when `stopped`
// turns true; a read failure is kept in the run's m_ioStatus. When the file
// may use two threads (m_fileThreads >= 2), a helper thread reads the blocks
// ahead and runs `points` on them; `decode` and `stopped` stay on the calling
// thread.
void DecodeFileInBlocks(core::CStation& station, core::FileRun& run, std::size_t max_frame_bytes,
                        const BlockDecodeFn& decode, const std::function<bool()>& stopped,
                        PointRecordScanner* points = nullptr);

// The one driver of the three receiver formats: runs a block decoder (one
// with Decode(bytes, final) and Stopped(), such as NovatelDecoder) over the
// whole of m_rawFile through DecodeFileInBlocks. The format gives its longest
// frame; framing and checksums stay the decoder's own.
template <typename BlockDecoder>
void DecodeWholeFile(core::CStation& station, core::FileRun& run, BlockDecoder& decoder,
                     std::size_t max_frame_bytes, PointRecordScanner* points) {
  DecodeFileInBlocks(
      station, run, max_frame_bytes,
      [&decoder](std::span<const std::uint8_t> bytes, bool final) {
        return decoder.Decode(bytes, final);
      },
      [&decoder] { return decoder.Stopped(); }, points);
}

}  // namespace morvex::decoders
