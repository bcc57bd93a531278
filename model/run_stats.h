#pragma once
// The behaviour figures of a run: what the batch program's summary prints, and what sweeps
// and the Python module report. Counted generation by generation as a RunObserver.

#include <cstdint>

#include "model/step.h"
#include "model/constants.h"
#include "model/state.h"

namespace frognet {

class RunStats : public RunObserver {
 public:
  // Starts counting from the state `s` is in (the world's squares, for the rewards).
  void begin(const System& s);
  void after_generation(const System& s, char status) override;

  long long generations = 0;
  long long firings = 0;  // cells with State 0 after a generation, summed
  long long moves = 0, left_turns = 0, right_turns = 0, collisions = 0;
  long long rewards = 0;  // forward moves onto a square that was then used up
  long long eeg_active[WAVES] = {};  // generations in which each EEG range had a firing cell

  // Per cent of the cells firing per generation.
  double fired_percent() const;
  // Per cent of the generations in which EEG range k had a firing cell.
  double eeg_active_percent(int k) const;
  // Different squares the frog stood on after a generation.
  int squares_visited() const;

 private:
  int last_world_sum_ = 0;
  bool visited_[WO_SZ_Y][WO_SZ_X] = {};
};

// Synapses whose weight has grown above 1.
int grown_synapses(const Network& n);

}  // namespace frognet
