#pragma once
// The EEG counts: the firing cells of each of the four EEG ranges, one sweep column per
// generation.

#include "model/state.h"

namespace frognet {

// Advances TimePos (0..SWEEP_WIDTH-1, wrapping) and counts each range's firing cells into
// `wave`, at most 30 each. True when the sweep starts again at column 0 after its last
// column (TimePos going from -1 to 0 is the first sweep's start, not a new one).
bool count_eeg(const Network& net, Display& d);

}  // namespace frognet
