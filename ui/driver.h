#pragma once
// The program driver: start-up, the key menu, the run loop and the warm reset.

#include <cstdint>

#include "model/state.h"

namespace frognet {

class Screen;

// Told about every generation a run makes (the batch runner's exports and figures).
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // After the generation is drawn; `status` is the motor step's result (0 when it did not
  // act or did not run).
  virtual void after_generation(const System& s, char status) = 0;
};

// Opens the screen (reporting a failure) and clears the tables.
void open_and_cold_start(Screen& scr, System& s);
// Everything after the two files are loaded: reset, factors, SynEq, map and read-out.
void finish_start_up(Screen& scr, System& s);
// The world map and the motor read-out.
void redraw_world(Screen& scr, const System& s);
// The whole interactive start-up with both file dialogs. 1 when the user quit a dialog.
int start_up(Screen& scr, System& s);

// One generation: the network, the world and the per-generation drawing. Returns the motor
// step's status.
char run_generation(Screen& scr, System& s);
// Up to `loops` generations; a waiting key ends the run after the generation in progress
// and is consumed.
void run(Screen& scr, System& s, int64_t loops, RunObserver* observer = nullptr);
// The key menu: carries out every key that does not start a run. Returns the run length,
// or 0 for Esc.
int64_t menu(Screen& scr, System& s);
// Menu and runs until Esc; then the screen is closed.
void main_loop(Screen& scr, System& s, RunObserver* observer = nullptr);

// The seeds the warm reset accepts: negative seeds would give negative draws, and with them
// negative cell states and square values.
constexpr int MAX_SEED = 32767;
bool seed_acceptable(long long seed);
// What a warm reset with a typed seed does to the model, without its dialog.
void reset_with_seed(System& s, int seed);
// The "r" key: default seed, a typed seed, or nothing.
void warm_reset(Screen& scr, System& s);

}  // namespace frognet
