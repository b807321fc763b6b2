#include "core/station.h"

namespace morvex::core {

bool CancelRequested(CStation& station) {
  if (!station.m_cancelled && station.m_cancel != nullptr && station.m_cancel->IsCancelled()) {
    station.m_cancelled = true;
  }
  return station.m_cancelled;
}

void ReportProgress(CStation& station, int column, long count) {
  if (station.m_progressView != nullptr) station.m_progressView->EpochProgress(column, count);
}

bool AppendEpoch(CStation& station, const Obs_Data& record) {
  if (!station.m_ioStatus.ok()) return false;
  Status written = station.m_epochFile.Append(record);
  if (!written.ok()) {
    station.m_ioStatus = std::move(written);
    return false;
  }
  ++station.m_epochsDecoded;
  ReportProgress(station, PROGRESS_DECODING, station.m_epochsDecoded);
  return true;
}

}  // namespace morvex::core
