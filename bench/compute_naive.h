#pragma once
// The step-by-step cell update built as plain scalar code (bench/compute_naive.cpp).

#include "model/state.h"

namespace frognet {

void compute_naive(const Params& p, Network& net);

}  // namespace frognet
