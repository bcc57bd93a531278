#pragma once
// The simulator's own reproducible random generator, and half-lives as decay factors.

#include "model/state.h"

namespace frognet {

// A draw in 0 .. range-1 (for a non-negative seed); advances the generator one step.
int rnd(Generator& g, int range);
// Seeds RndVec from SEED: {0, SEED x 7}.
void reset_generator(Generator& g);
// Per-generation factor f with f^generations = 1/2, by 20 bisection steps; 0.0 below 1.
double half_life(int generations);
// The factors a reset computes from their half-lives (model/fields.cpp): HL_P, HL_T, HL_S
// from HL_PRI, HL_TRA, HL_SEC.
void hl_factors(Params& p);

}  // namespace frognet
