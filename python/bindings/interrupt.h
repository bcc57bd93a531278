#pragma once
// Ctrl-C during a long call that runs without the GIL: while a guard lives (made in the
// main thread, with the GIL held) SIGINT only raises a flag, which the run loop reads after
// each generation. When the guard ends, the old handler is put back and, if the signal came,
// given to Python, so the program's own handler (KeyboardInterrupt by default) runs.

#include <csignal>

namespace frognet::py_bind {

class InterruptGuard {
 public:
  InterruptGuard();  // takes over SIGINT only in the main thread and when Python handles it
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // A SIGINT came while this guard held it.
  bool requested() const;
  // Restores the old handler and hands a signal that came on to Python; throws
  // pybind11::error_already_set when Python's handler raises.
  void finish();

 private:
  bool installed_ = false;
  struct sigaction old_ {};
};

}  // namespace frognet::py_bind
