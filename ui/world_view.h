#pragma once
// The world view: the map with the frog and the colour ramp, and the motor read-out. Drawn
// from the model's state after the model has stepped.

#include "model/motor.h"
#include "model/state.h"
#include "ui/screen.h"
#include "ui/squares.h"

namespace frognet {

// Square colours of the values 0..7.
extern const int wo_col[8];

void plot_World(Screen& scr, const WorldState& w, const Display& d);
void plot_frog(Screen& scr, const WorldState& w, int x, int y);
// The drawing colour of a square value; a value outside 0..7 is drawn as a wall.
int square_colour(int value);
// Repaints square (x, y) in its own colour; squares outside the window are not drawn.
void plot_square(Screen& scr, const WorldState& w, int x, int y);
// What a motor step changed on the map: after a step forward the square left and the frog,
// after a turn the frog; a collision and no action change nothing.
void draw_motor_step(Screen& scr, const WorldState& w, const MotorStep& step);
// The motor read-out: threshold, the three drives and Gen, bottom right.
void show_LMRG(Screen& scr, const Params& p, const WorldState& w, int64_t Gen);

}  // namespace frognet
