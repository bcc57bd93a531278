#pragma once
// The motor step: the motor groups move and turn the agent; walls hurt, rewards please.

#include "model/state.h"

namespace frognet {

constexpr char MOTOR_NONE = 0;

// What one motor step did. The drives it compared are left in WorldState (Left, Move,
// Right), the new square and heading in Pox, Poy and Direc.
struct MotorStep {
  // 0 (no action), 'm' moved, 'l' turned left, 'r' turned right, 'c' collision (the step
  // was undone and the pain cells rewarded).
  char status = MOTOR_NONE;
  int old_x = 0, old_y = 0;  // the frog's square and heading before the step
  char old_heading = 'n';
  bool rewarded = false;     // a forward move used up a rewarding square (pleasure)
};

// One evaluation of the motor groups, or one count of the pause before it; with `reset`
// the pause starts again first.
MotorStep motor_navigation(const Params& p, WorldState& w, Network& net, bool reset);

}  // namespace frognet
