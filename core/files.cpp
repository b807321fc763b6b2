#include "core/files.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <system_error>

namespace morvex::core {

namespace fs = std::filesystem;

namespace {

constexpr int CREATE_TRIES = 100;
constexpr char NAME_CHARACTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string KindText(fs::file_type type) {
  switch (type) {
    case fs::file_type::directory:
      return "a folder";
    case fs::file_type::fifo:
      return "a FIFO";
    case fs::file_type::character:
      return "a character device";
    case fs::file_type::block:
      return "a block device";
    case fs::file_type::socket:
      return "a socket";
    default:
      return "something other than a file";
  }
}

std::string RandomName() {
  // Seeded once per process from the system's entropy and the clock; the
  // counter keeps names of one process apart even if the generator repeats.
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{
        device(), device(),
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
    return std::mt19937_64(seed);
  }();
  std::uint64_t bits = generator() ^ (static_cast<std::uint64_t>(++counter) << 40);
  std::string name(6, 'X');
  for (char& c : name) {
    c = NAME_CHARACTERS[bits % (sizeof NAME_CHARACTERS - 1)];
    bits /= sizeof NAME_CHARACTERS - 1;
  }
  return name;
}

}  // namespace

std::string NotRegularFileReason(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || status.type() == fs::file_type::not_found ||
      status.type() == fs::file_type::regular) {
    return {};
  }
  const std::string kind = KindText(status.type());
  return "Not a regular file: " + path.string() + " is " + kind;
}

Status CreateUniqueFile(const std::string& stem, const std::string& suffix, std::FILE** file,
                        fs::path* path, int* error_out) {
  int error_number = EEXIST;
  for (int attempt = 0; attempt < CREATE_TRIES && error_number == EEXIST; ++attempt) {
    const fs::path candidate = stem + "." + RandomName() + suffix;
    errno = 0;
    // "x": created here or not at all (C11 exclusive mode).
    std::FILE* opened = std::fopen(candidate.c_str(), "wb+x");
    if (opened != nullptr) {
      *file = opened;
      *path = candidate;
      return Status::Ok();
    }
    error_number = errno != 0 ? errno : EIO;
  }
  if (error_out != nullptr) *error_out = error_number;
  return Status::Error(PathError(stem + ".XXXXXX" + suffix, error_number));
}

}  // namespace morvex::core
