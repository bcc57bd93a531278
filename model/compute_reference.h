#pragma once
// The cell update written step by step, one synapse at a time. compute() must give exactly
// its results; it also runs where no vector unit is worth using.

#include "model/state.h"

namespace frognet {

void compute_reference(const Params& p, Network& net);

}  // namespace frognet
