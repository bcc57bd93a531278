#pragma once
// Running out of memory ends a program with a message and exit status 2, never an abort.

namespace frognet {

// Runs `body` (a program's main) with that guarantee: an allocation failure that reaches it
// unwinds the stack first, so that outputs in progress are thrown away cleanly; one that
// cannot unwind (inside a function that may not throw) ends the program directly.
int run_guarding_memory(const char* program, int (*body)(int, char**), int argc, char** argv);

}  // namespace frognet
