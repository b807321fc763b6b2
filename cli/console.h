// The console as the command line needs it: arguments and messages in UTF-8.
#pragma once

#include <string>
#include <vector>

namespace morvex::cli {

// On Windows, replaces argv by the command line's arguments in UTF-8 (the C
// runtime gives them in the ANSI code page, which cannot hold every file
// name, "Vermessung_Müller" in a Greek locale for one), sets the console's
// output code page to UTF-8 and lets "\r\033[K" clear the progress line; the
// console's code page is restored at the end. Elsewhere it does nothing.
class Utf8Console {
 public:
  Utf8Console(int* argc, char*** argv);
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  std::vector<std::string> m_arguments;
  std::vector<char*> m_pointers;
  unsigned m_outputCodePage = 0;
};

}  // namespace morvex::cli
