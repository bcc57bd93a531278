#include "model/motor.h"

#include "model/world_map.h"

namespace frognet {

namespace {

constexpr double reinforce = 4.0;
constexpr int GROUP_SIZE = 6;
constexpr int PAUSE_AT_RESET = 100;
constexpr int PAUSE_AFTER_ACTION = 45;

// Mean LastTir of a motor group. Summed in double: six saturated intervals would overflow
// a 32-bit sum, and below that the double sum is exact.
double group_drive(const Network& net, int first) {
  double sum = 0.0;
  for (int c = first; c < first + GROUP_SIZE; ++c) sum += net.LastTir[c];
  return sum / 6.0;
}

// Adds the reward to every cell of first..last that exists; a range from the structure
// file may reach outside the cells.
void reward(Network& net, int first, int last) {
  if (first < 0) first = 0;
  if (last > N_C - 1) last = N_C - 1;
  for (int c = first; c <= last; ++c)
    net.AuxInp[c] = static_cast<float>(static_cast<double>(net.AuxInp[c]) + reinforce);
}

void step_forward(WorldState& w) {
  switch (w.Direc) {
    case 'n': --w.Poy; break;
    case 'e': ++w.Pox; break;
    case 's': ++w.Poy; break;
    case 'w': --w.Pox; break;
    default: break;
  }
}

char turned_left(char d) {
  switch (d) {
    case 'n': return 'w';
    case 'w': return 's';
    case 's': return 'e';
    case 'e': return 'n';
    default: return d;
  }
}

char turned_right(char d) {
  switch (d) {
    case 'n': return 'e';
    case 'e': return 's';
    case 's': return 'w';
    case 'w': return 'n';
    default: return d;
  }
}

}  // namespace

MotorStep motor_navigation(const Params& p, WorldState& w, Network& net, bool reset) {
  MotorStep step;
  step.old_x = w.Pox;
  step.old_y = w.Poy;
  step.old_heading = w.Direc;
  if (reset) w.pause = PAUSE_AT_RESET;
  if (w.pause > 0) {
    --w.pause;
    return step;
  }

  char status = MOTOR_NONE;
  w.Left = group_drive(net, LEF);
  w.Move = group_drive(net, MOV);
  w.Right = group_drive(net, RIG);
  const double mean = (w.Left + w.Move + w.Right) / 3.0;

  if (mean * p.MOTOR_TH > w.Move) {
    status = 'm';
    step_forward(w);
  } else if (mean * p.MOTOR_TH > w.Left) {
    status = 'l';
    w.Direc = turned_left(w.Direc);
  } else if (mean * p.MOTOR_TH > w.Right) {
    status = 'r';
    w.Direc = turned_right(w.Direc);
  }

  // Standing on a wall, after a step or not, is a collision; a square off the map counts
  // as a wall, so the agent never leaves the map.
  if (world_at(w, w.Pox, w.Poy) == 0) {
    status = 'c';
    w.Pox = step.old_x;
    w.Poy = step.old_y;
  }
  step.status = status;
  if (status == MOTOR_NONE) return step;

  if (status == 'm') {
    char& square = w.World[w.Poy][w.Pox];
    if (square > 1) {
      --square;
      reward(net, w.PLEAb, w.PLEAe);
      step.rewarded = true;
    }
  } else if (status == 'c') {
    reward(net, w.PAINb, w.PAINe);
  }
  w.pause += PAUSE_AFTER_ACTION;
  return step;
}

}  // namespace frognet
