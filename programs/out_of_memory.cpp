/*
 * Ends a program whose allocation fails with a message and status 2, by one of two routes: the
 * catch around the body, or the terminate handler when the exception cannot unwind. The handler is
 * installed before the body runs, and both routes print the program name stored at the start.
 */
#include "programs/out_of_memory.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

namespace frognet {

namespace {

const char* g_program = "frognet";

void say_out_of_memory() {
  std::fprintf(stderr, "%s: out of memory: the input is too large for the memory available\n",
               g_program);
  // The terminate route leaves through _Exit, which need not flush the C streams.
  std::fflush(stderr);
}

// The current exception tells why the program is terminating: a bad_alloc is reported and exits,
// while another exception, or none, goes on to abort().
[[noreturn]] void on_terminate() {
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      say_out_of_memory();
      std::_Exit(2);
    } catch (...) {
    }
  }
  std::abort();
}

}  // namespace

int run_guarding_memory(const char* program, int (*body)(int, char**), int argc, char** argv) {
  g_program = program;
  std::set_terminate(on_terminate);
  try {
    return body(argc, argv);
  } catch (const std::bad_alloc&) {
    say_out_of_memory();
    return 2;
  }
}

}  // namespace frognet
