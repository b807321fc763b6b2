// The one result shape of the library: success, or a message for the user.
#pragma once

#include <string>
#include <utility>

namespace morvex::core {

class Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Error(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !m_failed; }
  const std::string& message() const { return m_message; }

 private:
  explicit Status(std::string message) : m_failed(true), m_message(std::move(message)) {}
  bool m_failed = false;
  std::string m_message;
};

// "path: reason" with the system's text for errno.
std::string PathError(const std::string& path, int error_number);

}  // namespace morvex::core
