/*
 * Swaps the SIGINT handler for one that only sets a flag, and puts the old one back in finish()
 * or, when an exception skips that, in the destructor. The flag belongs to the whole process, so
 * installed_ keeps a guard that took nothing over from reporting a request.
 */
#include "interrupt.h"

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace frognet::py_bind {

namespace {

volatile sig_atomic_t g_requested = 0;

void on_sigint(int) { g_requested = 1; }

bool in_main_thread() {
  py::module_ threading = py::module_::import("threading");
  return threading.attr("current_thread")().is(threading.attr("main_thread")());
}

}  // namespace

InterruptGuard::InterruptGuard() {
  if (!in_main_thread()) return;
  struct sigaction now {};
  if (sigaction(SIGINT, nullptr, &now) != 0) return;
  if (now.sa_handler == SIG_IGN || now.sa_handler == SIG_DFL) return;  // Python does not handle it
  struct sigaction ours {};
  ours.sa_handler = on_sigint;
  sigemptyset(&ours.sa_mask);
  // Cleared before the handler goes in; afterwards it could wipe out a signal that had just come.
  g_requested = 0;
  if (sigaction(SIGINT, &ours, &old_) == 0) installed_ = true;
}

InterruptGuard::~InterruptGuard() {
  if (installed_) sigaction(SIGINT, &old_, nullptr);
}

bool InterruptGuard::requested() const { return installed_ && g_requested != 0; }

void InterruptGuard::finish() {
  if (!installed_) return;
  sigaction(SIGINT, &old_, nullptr);
  installed_ = false;
  if (g_requested) {
    g_requested = 0;
    std::raise(SIGINT);  // Python's C handler notes it ...
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();  // ... and its handler runs
  }
}

}  // namespace frognet::py_bind
