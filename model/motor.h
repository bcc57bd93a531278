#pragma once
// The motor step: the motor groups move and turn the agent; walls hurt, rewards please.

#include "model/state.h"

namespace frognet {

class Screen;

constexpr char MOTOR_NONE = 0;
// Returns the status: 0, 'm' moved, 'l' turned left, 'r' turned right, 'c' collision.
// Draws what it changes on the map.
char motor_navigation(Screen& scr, const Params& p, WorldState& w, Network& net, bool reset);
// The motor read-out: threshold, the three drives and Gen, bottom right.
void show_LMRG(Screen& scr, const Params& p, const WorldState& w, int64_t Gen);

}  // namespace frognet
