#pragma once
// One generation of the network.

#include "core/state.h"

namespace frognet {

// Advances every cell by one generation; the new states are committed together at the end.
// Allocates nothing.
void compute(const Params& p, Network& net);

}  // namespace frognet
