#pragma once
// One generation of the model, and runs of many without a screen.

#include <cstdint>

#include "model/motor.h"
#include "model/state.h"

namespace frognet {

// What one generation did, for the drawing that follows it. The values the read-out and the
// traces show stay in the state: the drives in WorldState (Left, Move, Right), the EEG
// counts and the sweep column in Display (wave, TimePos).
struct GenerationEvents {
  MotorStep motor;         // status 0 when STI is 0 or the motor step paused
  bool new_sweep = false;  // the EEG sweep started again at its first column
};

// Gen += 1, the retina (when STI > 0), the cell update, the motor step (when STI > 0) and
// the EEG counts.
GenerationEvents step_generation(System& s);

// Told about every generation a run makes (the exports, the run figures, the recorders).
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // After the generation (and its drawing, where there is a screen); `status` is the motor
  // step's result (0 when it did not act or did not run).
  virtual void after_generation(const System& s, char status) = 0;
  // Asked after each generation: true ends the run there (a stop signal, Ctrl-C in Python).
  virtual bool stop_requested() { return false; }
};

// How a run ended: all its generations made, a key pressed (on a screen), or a stop that
// its observer asked for.
enum class RunEnd { Done, Key, Stopped };

// `loops` generations with nothing drawn: the state, and so every dump, export and figure,
// is that of the same run on a screen. An observer's error (an export that cannot be
// written) ends the run by an exception.
RunEnd run_model(System& s, int64_t loops, RunObserver* observer = nullptr);

}  // namespace frognet
