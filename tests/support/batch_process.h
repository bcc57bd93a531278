#pragma once
// Runs frognet-batch as a child process under conditions a shell line cannot set up
// portably: a signal after a delay, a memory limit, standard output elsewhere, a time
// limit; and tells its peak memory.

#include <functional>
#include <string>
#include <vector>

namespace frognet::testing {

struct BatchProcess {
  std::vector<std::string> args;
  std::string dir;             // working directory
  std::string stdout_path;     // default: dir/.out
  int signal = 0;              // sent after `signal_after_ms`
  int signal_after_ms = 0;
  // When set, the signal is sent once this returns true (asked every few milliseconds
  // from `signal_after_ms` on), so that it can wait for what the program has done.
  std::function<bool()> signal_when;
  long memory_limit_mb = 0;    // RLIMIT_AS, 0 for none
  int time_limit_ms = 30000;   // then SIGKILL (the result says so)
};

struct ProcessResult {
  int exit_code = -1;     // -1 when ended by a signal
  int killed_by = 0;      // the signal that ended it
  bool timed_out = false;
  long peak_kb = 0;       // maximum resident set size
  double seconds = 0;
  std::string out, err;
};

ProcessResult run_batch_process(const BatchProcess& p);

}  // namespace frognet::testing
