#pragma once
// The EEG traces and the depolarisation strip, one sweep column per generation.

#include "model/state.h"

namespace frognet {

class Screen;

// Draws the traces' column at TimePos from the counts of the generation (count_eeg); at the
// start of a new sweep first redraws the upper display when it shows the NT bars.
void plot_waves(Screen& scr, System& s, bool new_sweep);
// The strip column of the current TimePos: one 2 x 2 block per cell.
void plot_depo(Screen& scr, const Network& net, const Display& d);
// The screen row of trace `wave`'s zero, from which its firing count is drawn upwards
// (wave_pos, set when the sweep is set up).
int trace_baseline(int wave);

}  // namespace frognet
