#include "model/step.h"

#include "model/compute.h"
#include "model/eeg.h"
#include "model/retina.h"

namespace frognet {

GenerationEvents step_generation(System& s) {
  GenerationEvents ev;
  // No run counts to the 64-bit limit; a count restored from a crafted snapshot or dump
  // stays there instead of overflowing.
  if (s.Gen < INT64_MAX) ++s.Gen;
  const bool sensing = s.params.STI > 0;
  if (sensing) retina(s.params, s.world, s.net);  // what the frog sees feeds the retina cells
  compute(s.params, s.net);                         // every cell at once
  if (sensing) ev.motor = motor_navigation(s.params, s.world, s.net, false);  // act, get hurt or rewarded
  ev.new_sweep = count_eeg(s.net, s.disp);          // the firing counts of the EEG ranges
  return ev;
}

RunEnd run_model(System& s, int64_t loops, RunObserver* observer) {
  for (int64_t c = 0; c < loops; ++c) {
    const GenerationEvents ev = step_generation(s);
    if (observer) {
      observer->after_generation(s, ev.motor.status);
      if (observer->stop_requested()) return RunEnd::Stopped;
    }
  }
  return RunEnd::Done;
}

}  // namespace frognet
