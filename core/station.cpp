#include "core/station.h"

#include <string>

namespace morvex::core {

namespace {
bool IsAsciiLetterByte(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigitByte(unsigned char c) { return c >= '0' && c <= '9'; }
}  // namespace

void MarkerNameFromPath(const std::filesystem::path& path, std::string* marker) {
  std::string name = path.filename().string();
  const std::size_t backslash = name.rfind('\\');
  if (backslash != std::string::npos) name = name.substr(backslash + 1);
  if (name.size() < 4) return;
  const std::string stem = name.substr(0, name.size() - 4);
  if (stem.size() < 4) return;
  const auto last = static_cast<unsigned char>(stem.back());
  const auto before = static_cast<unsigned char>(stem[stem.size() - 2]);
  std::string result;
  if (IsAsciiLetterByte(last)) {
    if (stem.size() < 5) return;
    result = stem.substr(0, stem.size() - 4);
  } else if (IsAsciiDigitByte(last) && IsAsciiLetterByte(before)) {
    if (stem.size() < 6) return;
    result = stem.substr(0, stem.size() - 5);
  } else {
    result = stem;
  }
  if (result.size() > MARKER_NAME_MAX) result.resize(MARKER_NAME_MAX);
  *marker = result;
}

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
