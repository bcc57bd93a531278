/*
 * Turns printf-style calls into the virtual text and alert, and joins alert pieces into whole
 * message lines.
 */
#include "io/console.h"

#include <cstdio>
#include <vector>

namespace frognet {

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
  // A line of blanks alone, or an empty one, gives no message, though blanks have already set off
  // line_begins.
  if (b != std::string::npos) message_line(line_.substr(b));
  line_.clear();
}

}  // namespace frognet
