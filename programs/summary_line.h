#pragma once
// The line frognet-batch prints after a run: how long the generations took and what the
// frog did, in words a reader takes in at a glance ("1 time", "3 times").

#include <string>

#include "model/run_stats.h"

namespace frognet {

// "1 time", "0 times": the count and the word that goes with it.
std::string counted(long long n, const char* one, const char* many);

// "250 generations in 1.2 ms (208333 generations per second)". The time is the run's, as
// a steady clock measured it; below a millisecond it says mostly how the first generations
// found the caches, so no rate is given for it, nor for a run of no generations.
std::string run_time_text(long long generations, double seconds);

// The whole line, without its line end: the time of this run's `generations_run`
// generations, and the figures the counters hold (since the last reset, a resumed state's
// included).
std::string summary_line(const RunCounts& r, long long generations_run, int grown_synapses,
                         double run_seconds);

}  // namespace frognet
