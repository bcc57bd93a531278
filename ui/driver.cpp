/*
 * Runs the program from start-up to exit: it sets the model up from the two files, then alternates
 * between the menu and runs of generations until the user quits or an observer asks to stop. The
 * menu answers with a number of generations, run steps and draws that many, and main_loop goes
 * back to the menu unless the run was stopped. All functions work on the caller's Screen and
 * System, and the letter in DispUp, set in the menu, decides which table the upper display shows
 * and which editor opens.
 */
#include "ui/driver.h"

#include "model/random.h"
#include "model/reset.h"
#include "ui/bars.h"
#include "ui/plots.h"
#include "ui/screen.h"
#include "ui/text_lines.h"
#include "ui/traces.h"
#include "ui/upper.h"
#include "ui/editors.h"
#include "ui/inspector.h"
#include "ui/file_dialogs.h"
#include "ui/world_view.h"

namespace frognet {

namespace {

// Reads a key that ends a run or a dialog as a whole: an extended key's scan code is taken
// with it, so it cannot reach the menu as a command of its own.
int take_whole_key(Screen& scr) {
  int k = scr.wait_key();
  if (k == 0) scr.wait_key();
  return k;
}

void change_shown_table(Screen& scr, System& s) {
  switch (s.disp.DispUp) {
    case 'M': change_params(scr, s); break;
    case 'A': change_acti(scr, s); break;
    case 'C': change_cat(scr, s); break;
    case 'F': change_for(scr, s); break;
    case 'P': change_ref_per(scr, s); break;
    default: break;  // the NT bars have no editor
  }
}

}  // namespace

void redraw_world(Screen& scr, const System& s) {
  plot_World(scr, s.world, s.disp);
  show_LMRG(scr, s.params, s.world, s.Gen);
}

// Opens the screen and draws without a cold start or reset, so the state in s is shown as it
// stands.
void draw_resumed_screen(Screen& scr, const System& s) {
  scr.open();
  redraw_world(scr, s);
}

void open_screen(Screen& scr) {
  int error = scr.open();
  if (error != 0) {
    scr.print("\n\agraphic error %d", error);
    scr.key_request(KeyRequest::AnyKey);
    scr.wait_key();
  }
}

void open_and_cold_start(Screen& scr, System& s) {
  open_screen(scr);
  cold_start(s.params, s.net);
}

// Expects the structure and parameters to be in s already, as start_up arranges. The drawing comes
// last so that it shows the world after the reset.
void finish_start_up(Screen& scr, System& s) {
  reset(s);
  hl_factors(s.params);
  setEqu(s.net);
  redraw_world(scr, s);
}

// Returns 1 as soon as one of the file dialogs reports non-zero, in which case the model is not
// reset and must not be run.
int start_up(Screen& scr, System& s) {
  open_and_cold_start(scr, s);
  if (struc_file(scr, s) != 0) return 1;
  if (params_file(scr, s, 1) != 0) return 1;
  finish_start_up(scr, s);
  return 0;
}

void draw_generation(Screen& scr, System& s, const GenerationEvents& ev) {
  draw_motor_step(scr, s.world, ev.motor);
  show_LMRG(scr, s.params, s.world, s.Gen);
  plot_waves(scr, s, ev.new_sweep);
  plot_depo(scr, s.net, s.disp);
}

// Steps the model before drawing, since the drawing needs the events of that step. They are also
// returned, as run passes the motor status to its observer.
GenerationEvents run_generation(Screen& scr, System& s) {
  const GenerationEvents ev = step_generation(s);
  draw_generation(scr, s, ev);
  return ev;
}

// Keys are looked at only between generations, so a run of at least one loop completes a
// generation before it can end.
RunEnd run(Screen& scr, System& s, int64_t loops, RunObserver* observer) {
  scr.key_request(KeyRequest::Running);
  for (int64_t c = 0; c < loops; ++c) {
    const GenerationEvents ev = run_generation(scr, s);
    if (observer) observer->after_generation(s, ev.motor.status);
    scr.generation_done();
    // Tested before the keyboard: when a stop and a key coincide the result is Stopped, and the
    // key stays unread.
    if (observer && observer->stop_requested()) return RunEnd::Stopped;
    if (scr.key_waiting()) {
      take_whole_key(scr);
      return RunEnd::Key;
    }
  }
  return RunEnd::Done;
}

// Returns the number of generations to run, with 0 meaning quit. Other commands are carried out
// here, and the loop then draws the menu line and the upper display again.
int64_t menu(Screen& scr, System& s) {
  for (;;) {
    menu_line(scr, s.disp.DispUp);
    display_up(scr, s);
    scr.key_request(KeyRequest::Menu);
    int key = scr.wait_key();
    switch (key) {
      case 27: return 0;
      case '0': return 1;
      case '1': return 10;
      case '2': return 250;
      // The largest 32-bit signed number, in effect a run until a key or the observer ends it.
      case '3': return 2147483647;
      // Capital B is the full view, which clears the text lines it covered when it ends, so the
      // world has to be drawn again. Small b only selects the bars for the upper display.
      case 'B':
        bars(scr, 1, s.net, s.disp);
        redraw_world(scr, s);
        break;
      case 'a': s.disp.DispUp = 'A'; break;
      case 'b': s.disp.DispUp = 'B'; break;
      case 'c': s.disp.DispUp = 'C'; break;
      case 'f': s.disp.DispUp = 'F'; break;
      case 'm': s.disp.DispUp = 'M'; break;
      case 'p': s.disp.DispUp = 'P'; break;
      case 'h': change_shown_table(scr, s); break;
      case 'e':
        show_cell(scr, s);
        redraw_world(scr, s);
        break;
      case 'n': plot_nei(scr, s.net, s.disp); break;
      case 'w':
        plot_wei(scr, s.net, s.disp);
        redraw_world(scr, s);
        break;
      case 'r': warm_reset(scr, s); break;
      case 'v': params_file(scr, s, 0); break;
      case 0:
        scr.wait_key();  // an extended key means nothing here; take its scan code too
        break;
      default: break;
    }
  }
}

RunEnd main_loop(Screen& scr, System& s, RunObserver* observer) {
  RunEnd end = RunEnd::Key;
  for (;;) {
    int64_t loops = menu(scr, s);
    if (loops == 0) break;
    // Done and Key both lead back to the menu; only Stopped leaves the loop from here. Quitting
    // through the menu returns the initial Key.
    if (run(scr, s, loops, observer) == RunEnd::Stopped) {
      end = RunEnd::Stopped;
      break;
    }
  }
  scr.key_request(KeyRequest::Ended);
  scr.close();
  return end;
}

void warm_reset(Screen& scr, System& s) {
  clean_line(scr, 1);
  scr.print(" [RETURN] default   [SPACE] ask seed   [q] quit");
  scr.key_request(KeyRequest::ResetChoice);
  // An extended key comes back as 0, which matches neither choice below, so like any other key it
  // leaves the model as it was.
  int key = take_whole_key(scr);
  if (key == 13) {
    warm_reset_model(s, std::nullopt);
  } else if (key == ' ') {
    clean_line(scr, 1);
    scr.print("seed? ");
    scr.key_request(KeyRequest::Seed);
    int dum_i = scr.read_int();
    scr.place_cursor(40, 1);
    scr.print("readed: %d ", dum_i);
    scr.pause(1000);
    // Checked before the model is touched, so a refused seed leaves the current state whole.
    if (seed_acceptable(dum_i)) {
      warm_reset_model(s, dum_i);
    } else {
      // A negative seed would make the generator's draws negative; refused, nothing reset.
      clean_line(scr, 1);
      scr.print("\aseed %d refused: a seed is 0 to %d; nothing reset", dum_i, MAX_SEED);
      scr.pause(2000);
    }
  }
  redraw_world(scr, s);
}

}  // namespace frognet
