#pragma once
// The behaviour figures of a run: what the batch program's summary prints, and what sweeps
// and the Python module report. The counters live in the state (System::counts); a
// RunStats observer counts each generation into the System it was begun on. Only one
// RunStats may count into a System at a time.

#include <cstdint>

#include "model/step.h"
#include "model/constants.h"
#include "model/state.h"

namespace frognet {

class RunStats : public RunObserver {
 public:
  // Counts into `s.counts` from the state `s` is in (the world's squares, for the rewards).
  void begin(System& s);
  void after_generation(const System& s, char status) override;

  // Generations counted since begin(), whatever the counters held before.
  long long session_generations = 0;

 private:
  RunCounts* counts_ = nullptr;
  int last_world_sum_ = 0;
};

// The figures of a state's counters.
// Per cent of the cells firing per generation.
double fired_percent(const RunCounts& c);
// Per cent of the generations in which EEG range k had a firing cell.
double eeg_active_percent(const RunCounts& c, int k);
// Different squares the frog stood on after a generation.
int squares_visited(const RunCounts& c);

// Synapses whose weight has grown above 1.
int grown_synapses(const Network& n);

}  // namespace frognet
