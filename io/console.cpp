#include "io/console.h"

#include <cstdio>
#include <vector>

namespace frognet {

std::string vformat(const char* fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  if (n < static_cast<int>(sizeof small)) return std::string(small, static_cast<size_t>(n));
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  return std::string(big.data(), static_cast<size_t>(n));
}

std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  return s;
}

void Console::textf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  text(vformat(fmt, ap));
  va_end(ap);
}

void Console::alertf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  alert(vformat(fmt, ap));
  va_end(ap);
}

void MessageLineConsole::alert(const std::string& s) {
  for (char c : s) {
    if (c == '\a') continue;
    if (c == '\n') {
      end_line();
      continue;
    }
    if (line_.empty()) line_begins();
    line_ += c;
  }
}

void MessageLineConsole::end_line() {
  const size_t b = line_.find_first_not_of(' ');
  if (b != std::string::npos) message_line(line_.substr(b));
  line_.clear();
}

}  // namespace frognet
