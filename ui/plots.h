#pragma once
#include "model/state.h"

namespace frognet {
class Screen;
// The neighbour plot: synapse type and weight matrices; no key wait.
void plot_nei(Screen& scr, const Network& net, const Display& d);
// The weight plot with browsing by the arrow keys; ends on a key with a character code.
void plot_wei(Screen& scr, const Network& net, const Display& d);
}  // namespace frognet
