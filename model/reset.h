#pragma once
// Putting the network into a defined state.

#include <optional>

#include "model/state.h"

namespace frognet {

// The table part of the cold start: zeroes the parameter tables (not HL_AUX, HL_A, ATP,
// LAC, STI, MOTOR_TH), empties the structure, SynEq = 1.0, NeiSta = 99 on the diagonal.
void cold_start(Params& p, Network& net);
// Dynamic state, world and agent from the seed; structure and parameters stay.
void reset(System& s);
// The seeds the warm reset accepts: negative seeds would give negative draws, and with them
// negative cell states and square values.
constexpr int MAX_SEED = 32767;
bool seed_acceptable(long long seed);
// What a warm reset with a typed seed does to the model, without its dialog.
void reset_with_seed(System& s, int seed);
// The warm reset's model part: without a seed RETURN's (the default seed, and the motor
// step's pause starts again), with one a typed seed's (which leaves the pause as it is).
void warm_reset_model(System& s, std::optional<int> seed);
// SynEq[c][t] = 1 / (number of c's synapses of kind t), for the kinds c has.
void setEqu(Network& net);

}  // namespace frognet
