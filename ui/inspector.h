#pragma once
#include "model/state.h"

namespace frognet {
class Screen;
// The cell inspector: browse cells with the arrow keys, "h" for changes, any other key ends.
void show_cell(Screen& scr, System& s);
void show_syn(Screen& scr, const Network& net, int cell, int begin, int tempi);
int change_cell(Screen& scr, const System& s);
}  // namespace frognet
