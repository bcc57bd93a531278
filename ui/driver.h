#pragma once
// The program driver: start-up, the key menu, the run loop and the warm reset.

#include <cstdint>

#include "model/reset.h"
#include "model/state.h"
#include "model/step.h"

namespace frognet {

class Screen;

// Opens the screen, reporting a failure.
void open_screen(Screen& scr);
// Opens the screen (reporting a failure) and clears the tables.
void open_and_cold_start(Screen& scr, System& s);
// Everything after the two files are loaded: reset, factors, SynEq, map and read-out.
void finish_start_up(Screen& scr, System& s);
// The world map and the motor read-out.
void redraw_world(Screen& scr, const System& s);
// The screen after a resume from a state dump: black, with the world map and the motor
// read-out.
void draw_resumed_screen(Screen& scr, const System& s);
// The whole interactive start-up with both file dialogs. 1 when the user quit a dialog.
int start_up(Screen& scr, System& s);

// One generation: the model's step, then the drawing of what it did.
GenerationEvents run_generation(Screen& scr, System& s);
// The per-generation drawing after the model's step: the map's changes, the motor
// read-out, the EEG traces and the depolarisation strip.
void draw_generation(Screen& scr, System& s, const GenerationEvents& ev);
// Up to `loops` generations; a waiting key ends the run after the generation in progress
// and is consumed, and so does the observer's stop request (before the key is looked at).
RunEnd run(Screen& scr, System& s, int64_t loops, RunObserver* observer = nullptr);
// The key menu: carries out every key that does not start a run. Returns the run length,
// or 0 for Esc.
int64_t menu(Screen& scr, System& s);
// Menu and runs until Esc (RunEnd::Key) or a run that the observer stopped
// (RunEnd::Stopped); then the screen is closed.
RunEnd main_loop(Screen& scr, System& s, RunObserver* observer = nullptr);

// The "r" key: default seed, a typed seed, or nothing.
void warm_reset(Screen& scr, System& s);

}  // namespace frognet
