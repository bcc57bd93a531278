#pragma once
#include "model/state.h"

namespace frognet {
// Adds STI to the AuxInp of the retina cells that see their colour and of the heading's
// three compass cells.
void retina(const Params& p, const WorldState& w, Network& net);
}  // namespace frognet
