#pragma once
#include "model/state.h"

namespace frognet {
class Screen;
// NT level bars: inc 2 in the upper display, inc 1 the full view until a key.
void bars(Screen& scr, int inc, const Network& net, const Display& d);
}  // namespace frognet
