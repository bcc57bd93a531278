#pragma once
// The file dialogs of the start-up and of the "v" key: a file name asked on the screen, the
// file read with the screen as the readers' console, or the parameters saved.

#include "model/state.h"

namespace frognet {

class Screen;

// The structure file dialog, then read_structure with the screen as console. 1 when the
// user quits with "q", else 0.
int struc_file(Screen& scr, System& s);
// The parameter file dialogs: load (load != 0) or save. 1 when the user quits.
int params_file(Screen& scr, System& s, int load);

}  // namespace frognet
