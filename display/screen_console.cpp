/*
 * Forwards console text and key waits to the borrowed Screen.
 */
#include "display/screen_console.h"

#include "display/screen.h"
#include "display/text_lines.h"

namespace frognet {

void ScreenConsole::text(const std::string& s) { scr_.write(s); }
void ScreenConsole::alert(const std::string& s) { scr_.write(s); }
void ScreenConsole::wait_key() { scr_.wait_key(); }
// The qualifier reaches the free function, not this member.
void ScreenConsole::clean_line(int row) { frognet::clean_line(scr_, row); }

}  // namespace frognet
