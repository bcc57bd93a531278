#pragma once
// One generation of the network.

#include "core/state.h"

namespace frognet {

// Advances every cell by one generation; the new states are committed together at the end.
// Allocates nothing. Runs on the widest vector unit the processor offers, with the same
// results to the bit on every one.
void compute(const Params& p, Network& net);

// The instruction set compute() runs on here ("AVX3", "AVX2", "SSE4", ...), for benchmarks.
const char* compute_target();

}  // namespace frognet
