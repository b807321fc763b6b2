/*
 * On Windows, the constructor rebuilds argv from the wide command line converted to UTF-8. The
 * object owns both the strings and the pointer array that argv is then set to, so it must outlive
 * every use of argv. It also switches the console's output code page to UTF-8 and turns on
 * escape-sequence handling for stderr; the destructor restores the saved code page. On other
 * platforms both are empty.
 */
#include "cli/console.h"

#ifdef _WIN32
#include <windows.h>
// windows.h must come first.
#include <shellapi.h>
#endif

namespace morvex::cli {

#ifdef _WIN32

namespace {

std::string Utf8(const wchar_t* wide) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  // With a length of -1 the count includes the terminating null, so 1 means an empty string and 0
  // means failure; both give an empty result.
  if (bytes <= 1) return {};
  // The string is sized without the null. Writing `bytes` characters still fits, because
  // std::string keeps room for one terminator past its size.
  std::string text(static_cast<std::size_t>(bytes - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), bytes, nullptr, nullptr);
  return text;
}

}  // namespace

Utf8Console::Utf8Console(int* argc, char*** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    for (int i = 0; i < count; ++i) m_arguments.push_back(Utf8(wide[i]));
    LocalFree(wide);
    for (std::string& argument : m_arguments) m_pointers.push_back(argument.data());
    m_pointers.push_back(nullptr);
    *argc = count;
    *argv = m_pointers.data();
  }
  m_outputCodePage = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(error, &mode)) {
    SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

Utf8Console::~Utf8Console() {
  if (m_outputCodePage != 0) SetConsoleOutputCP(m_outputCodePage);
}

#else

Utf8Console::Utf8Console(int*, char***) {}
Utf8Console::~Utf8Console() = default;

#endif

}  // namespace morvex::cli
