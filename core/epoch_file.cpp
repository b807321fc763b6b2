#include "core/epoch_file.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <system_error>

#include "core/files.h"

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
  Reset();
  return Status::Ok();
}

Status EpochFile::CreateUnique(const std::filesystem::path& name, int* error_number) {
  CloseAndRemove();
  std::string stem = name.string();
  std::string suffix = name.extension().string();
  stem.resize(stem.size() - suffix.size());
  std::FILE* file = nullptr;
  Status created = CreateUniqueFile(stem, suffix, &file, &m_path, error_number);
  if (!created.ok()) {
    m_path.clear();
    return Status::Error("Cannot create the temporary epoch file " + created.message());
  }
  m_file = file;
  Reset();
  return Status::Ok();
}

void EpochFile::Reset() {
  m_buffer.resize(BUFFER_BYTES);
  std::setvbuf(m_file, m_buffer.data(), _IOFBF, m_buffer.size());
  m_count = 0;
  m_endOffset = m_lastOffset = m_readIndex = m_readOffset = 0;
  m_writing = false;
  m_failed = false;
  m_error = 0;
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

namespace {

constexpr std::size_t HEADER_BYTES = offsetof(Obs_Data, sat);

// Stored size of a record with `n` entries in use.
std::size_t StoredBytes(std::int32_t n) {
  const std::int32_t used = n < 0 ? 0 : (n > MAX_EPOCH_SATELLITES ? MAX_EPOCH_SATELLITES : n);
  return HEADER_BYTES + sizeof(Obs_Sat) * static_cast<std::size_t>(used);
}

}  // namespace

Status EpochFile::Append(const Obs_Data& record) {
  if (m_file == nullptr) return Status::Error("temporary epoch file is not open");
  if (!m_writing) {
    if (fseeko(m_file, static_cast<off_t>(m_endOffset), SEEK_SET) != 0) m_failed = true;
    m_writing = true;
  }
  const std::size_t bytes = StoredBytes(record.n);
  errno = 0;
  if (!m_failed && std::fwrite(&record, bytes, 1, m_file) != 1) {
    m_failed = true;
    m_error = errno != 0 ? errno : EIO;
  }
  if (m_failed) {
    return Status::Error("Cannot write the temporary epoch file " +
                         PathError(m_path.string(), m_error != 0 ? m_error : EIO));
  }
  m_lastOffset = m_endOffset;
  m_endOffset += static_cast<std::int64_t>(bytes);
  ++m_count;
  return Status::Ok();
}

bool EpochFile::FlushWrites() {
  if (m_writing) {
    m_writing = false;
    if (std::fflush(m_file) != 0) m_failed = true;
    // The reader's position is its own; reposition the stream there.
    if (!m_failed && fseeko(m_file, static_cast<off_t>(m_readOffset), SEEK_SET) != 0) {
      m_failed = true;
    }
  }
  return !m_failed;
}

bool EpochFile::Seek(std::int64_t index) {
  if (m_file == nullptr || index < 0 || index > m_count || !FlushWrites()) return false;
  std::int64_t offset = 0;
  std::int64_t at = 0;
  if (index == m_count) {
    offset = m_endOffset;
    at = m_count;
  } else if (index == m_count - 1) {
    offset = m_lastOffset;
    at = index;
  } else if (index >= m_readIndex) {
    offset = m_readOffset;
    at = m_readIndex;
  }
  // Walk the stored lengths from the nearest known record.
  while (at < index) {
    std::int32_t n = 0;
    if (fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0 ||
        std::fread(&n, sizeof n, 1, m_file) != 1) {
      return false;
    }
    offset += static_cast<std::int64_t>(StoredBytes(n));
    ++at;
  }
  if (fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  m_readIndex = index;
  m_readOffset = offset;
  return true;
}

bool EpochFile::ReadNext(Obs_Data* record) {
  if (m_file == nullptr || !FlushWrites() || m_readIndex >= m_count) return false;
  auto* bytes = reinterpret_cast<unsigned char*>(record);
  if (std::fread(bytes, HEADER_BYTES, 1, m_file) != 1) return false;
  const std::size_t stored = StoredBytes(record->n);
  if (stored > HEADER_BYTES &&
      std::fread(bytes + HEADER_BYTES, stored - HEADER_BYTES, 1, m_file) != 1) {
    return false;
  }
  std::memset(bytes + stored, 0, OBS_DATA_SIZE - stored);
  ++m_readIndex;
  m_readOffset += static_cast<std::int64_t>(stored);
  return true;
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
