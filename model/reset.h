#pragma once
// Putting the network into a defined state.

#include "model/state.h"

namespace frognet {

// The table part of the cold start: zeroes the parameter tables (not HL_AUX, HL_A, ATP,
// LAC, STI, MOTOR_TH), empties the structure, SynEq = 1.0, NeiSta = 99 on the diagonal.
void cold_start(Params& p, Network& net);
// Dynamic state, world and agent from the seed; structure and parameters stay.
void reset(System& s);
// SynEq[c][t] = 1 / (number of c's synapses of kind t), for the kinds c has.
void setEqu(Network& net);

}  // namespace frognet
