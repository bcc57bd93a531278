#pragma once
#include "model/state.h"

namespace frognet {
class Screen;
// Text rows 2-11 by DispUp: parameter table, a matrix, or the NT bars.
void display_up(Screen& scr, const System& s);
void def_menu(Screen& scr, const System& s);
void show_table(Screen& scr, const System& s, int x, int y);
}  // namespace frognet
