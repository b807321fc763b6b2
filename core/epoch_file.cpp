#include "core/epoch_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace morvex::core {

namespace {
constexpr std::size_t BUFFER_BYTES = 1 << 20;
}

std::string PathError(const std::string& path, int error_number) {
  return path + ": " + std::generic_category().message(error_number);
}

EpochFile::~EpochFile() { CloseAndRemove(); }

Status EpochFile::Open(const std::filesystem::path& path) {
  CloseAndRemove();
  m_path = path;
  errno = 0;
  m_file = std::fopen(path.c_str(), "wb+");
  if (m_file == nullptr) {
    const int err = errno != 0 ? errno : EIO;
    m_path.clear();
    return Status::Error("Cannot create the temporary epoch file " + PathError(path.string(), err));
  }
  m_buffer.resize(BUFFER_BYTES);
  std::setvbuf(m_file, m_buffer.data(), _IOFBF, m_buffer.size());
  m_count = 0;
  m_writing = false;
  m_failed = false;
  return Status::Ok();
}

void EpochFile::CloseAndRemove() {
  if (m_file != nullptr) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  if (!m_path.empty()) {
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
    m_path.clear();
  }
  m_count = 0;
}

Status EpochFile::Append(const Obs_Data& record) {
  if (m_file == nullptr) return Status::Error("temporary epoch file is not open");
  if (!m_writing) {
    if (std::fseek(m_file, 0, SEEK_END) != 0) m_failed = true;
    m_writing = true;
  }
  errno = 0;
  if (!m_failed && std::fwrite(&record, OBS_DATA_SIZE, 1, m_file) != 1) {
    m_failed = true;
    m_error = errno != 0 ? errno : EIO;
  }
  if (m_failed) {
    return Status::Error("Cannot write the temporary epoch file " +
                         PathError(m_path.string(), m_error != 0 ? m_error : EIO));
  }
  ++m_count;
  return Status::Ok();
}

bool EpochFile::FlushWrites() {
  if (m_writing) {
    m_writing = false;
    if (std::fflush(m_file) != 0) m_failed = true;
  }
  return !m_failed;
}

bool EpochFile::Seek(std::int64_t index) {
  if (m_file == nullptr || index < 0 || index > m_count || !FlushWrites()) return false;
  return fseeko(m_file, static_cast<off_t>(index) * static_cast<off_t>(OBS_DATA_SIZE),
                SEEK_SET) == 0;
}

bool EpochFile::ReadNext(Obs_Data* record) {
  if (m_file == nullptr || !FlushWrites()) return false;
  return std::fread(record, OBS_DATA_SIZE, 1, m_file) == 1;
}

bool EpochFile::ReadAt(std::int64_t index, Obs_Data* record) {
  return Seek(index) && ReadNext(record);
}

std::filesystem::path TemporaryEpochPath(const std::filesystem::path& input) {
  const std::string text = input.string();
  const std::string name = input.filename().string();
  if (name.find('.') == std::string::npos) return {};
  return std::filesystem::path(text.substr(0, text.rfind('.')) + ".tmpObs");
}

}  // namespace morvex::core
