#include "ui/screen_console.h"

#include "ui/screen.h"
#include "ui/text_lines.h"

namespace frognet {

void ScreenConsole::text(const std::string& s) { scr_.write(s); }
void ScreenConsole::alert(const std::string& s) { scr_.write(s); }
void ScreenConsole::wait_key() {
  // Any key goes on, a key without a character too: its scan code is taken with it, so
  // that it never reaches the next question as a letter (PgDn's 81 is "Q", which would
  // quit the parameter file dialog after the structure file's end message).
  scr_.key_request(KeyRequest::AnyKey);
  if (scr_.wait_key() == 0) scr_.wait_key();
}
void ScreenConsole::clean_line(int row) { frognet::clean_line(scr_, row); }

}  // namespace frognet
