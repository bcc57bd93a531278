#pragma once
// Going on from a state dump (frognet-batch --resume, the Python module's from_json).
//
// The dump holds the whole model, the generator, world and agent, and the display tables;
// what it leaves out is rebuilt the same way every time:
//   - synapse slots past SynNum are empty as after a reset: type 0, no source, weight 1,
//     no NT;
//   - NeiSta is marked again from the synapses, in slot order, as the builders mark it;
//   - a dump without the map's characters (`WorldModel`, written since it was added) takes
//     the squares' digits for them, so that a later warm reset restores the squares as they
//     were in that dump;
//   - a dump without the run's counters (written before they were added) starts them at 0;
//   - the screen starts black with the world map and the motor read-out drawn, and the
//     EEG sweep starts again from its baselines at the dumped TimePos.
// Model and generator therefore go on bit for bit; only the picture differs from a run that
// was never interrupted, until the sweep and the raster have been drawn over once.

#include <string>

#include "model/state.h"

namespace frognet {

// Reads a dump into `s`. An InputError with the reason (naming the field), `s` untouched,
// when the text is not a complete dump.
void read_state_dump(const std::string& text, System& s);

}  // namespace frognet
