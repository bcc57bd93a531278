#pragma once
// One generation of the network.

#include "model/state.h"

namespace frognet {

// Advances every cell by one generation; the new states are committed together at the end.
// Keeps per thread the decay factors of each slot's kind (about 100 KB, allocated at the
// thread's first call, nothing after), checked against the network and the parameters at
// every call, so any code may change the arrays between calls. Runs on the widest vector unit the processor offers, with
// the same results to the bit on every one.
void compute(const Params& p, Network& net);

// The instruction set compute() runs on here ("AVX3", "AVX2", "SSE4", ...), for benchmarks and
// run summaries.
const char* compute_target();

}  // namespace frognet
