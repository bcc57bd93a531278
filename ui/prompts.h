#pragma once
// Asking for one number on text row 1.

namespace frognet {
class Screen;
// An empty answer returns `old` exactly; an unreadable one 0. The menu line (for DispUp)
// is drawn again afterwards.
double ask_double(Screen& scr, char DispUp, const char* message, double old);
// old == -1 means no current value is shown.
int ask_int(Screen& scr, char DispUp, const char* message, int old);
}  // namespace frognet
