/*
 * Takes a system from cold start through both files to the finished start-up, then resets and
 * redraws it if a seed is given. Alerts from the readers are gathered into lines and passed on
 * under the name of the file being read.
 */
#include "app/start_without_dialogs.h"

#include "app/driver.h"
#include "files/param_file.h"
#include "files/struc_file.h"

namespace frognet {

void LineConsole::alert(const std::string& s) {
  for (char c : s) {
    if (c == '\a') continue;
    if (c == '\n') {
      flush_line();
      continue;
    }
    line_ += c;
  }
}

void LineConsole::flush_line() {
  size_t b = line_.find_first_not_of(' ');
  // A line of blanks only gives npos and is dropped.
  if (b != std::string::npos && on_line_) on_line_(line_.substr(b));
  line_.clear();
}

void start_without_dialogs(Screen& scr, System& s, const std::string& struc_name,
                           TextReader& struc, const std::string& param_name,
                           TextReader& param, std::optional<int> seed,
                           const ReaderMessageSink& on_message) {
  open_and_cold_start(scr, s);
  {
    // Leaving this block destroys the console, which flushes an unfinished last line before the
    // next file is read.
    LineConsole con([&](const std::string& line) { on_message(struc_name, line); });
    read_structure(struc, s, con);
  }
  {
    LineConsole con([&](const std::string& line) { on_message(param_name, line); });
    read_params(param, s.params, con);
  }
  finish_start_up(scr, s);
  if (seed) {
    reset_with_seed(s, *seed);
    redraw_world(scr, s);
  }
}

}  // namespace frognet
