#pragma once
// The EEG traces and the depolarisation strip, one sweep column per generation.

#include "model/state.h"

namespace frognet {

class Screen;

// Advances TimePos, counts each trace's firing cells and draws the traces; at the start of
// a sweep redraws the upper display when it shows the NT bars.
void plot_waves(Screen& scr, System& s);
// The strip column of the current TimePos: one 2 x 2 block per cell.
void plot_depo(Screen& scr, const Network& net, const Display& d);
// The screen row of trace `wave`'s zero, from which its firing count is drawn upwards
// (wave_pos, set when the sweep is set up).
int trace_baseline(int wave);

}  // namespace frognet
