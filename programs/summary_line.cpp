/*
 * Builds the closing line of a run from its counters and its time. summary_line puts the sentence
 * together, run_time_text supplies the timing part, and counted picks singular or plural for each
 * figure.
 */
#include "programs/summary_line.h"

#include "io/console.h"

namespace frognet {

std::string counted(long long n, const char* one, const char* many) {
  return format("%lld %s", n, n == 1 ? one : many);
}

// The unit follows the size of the time: 300 generations in 1.5 s give "300 generations in 1.50 s
// (200 generations per second)", while 0.0005 s prints as "0.500 ms" with the remark instead of a
// rate. The 1e-3 limit also keeps the division away from a zero time.
std::string run_time_text(long long generations, double seconds) {
  std::string time;
  if (seconds >= 1) time = format("%.2f s", seconds);
  else if (seconds >= 1e-3) time = format("%.1f ms", seconds * 1e3);
  else time = format("%.3f ms", seconds * 1e3);
  std::string text = counted(generations, "generation", "generations") + " in " + time;
  if (generations > 0 && seconds >= 1e-3)
    text += format(" (%.0f generations per second)", static_cast<double>(generations) / seconds);
  else if (generations > 0)
    text += " (too short a time for a rate)";
  return text;
}

std::string summary_line(const RunCounts& r, long long generations_run, int grown_synapses,
                         double run_seconds) {
  // The c_str() pointers refer to temporaries, which live until this full expression ends, after
  // format has read them.
  return format(
      "%s; %.1f%% of the cells fired per generation; the frog moved %s, turned %s left and %s "
      "right, collided %s and used up %s; %s above weight 1.",
      run_time_text(generations_run, run_seconds).c_str(), fired_percent(r),
      counted(static_cast<long long>(r.moves), "time", "times").c_str(), counted(static_cast<long long>(r.left_turns), "time", "times").c_str(),
      counted(static_cast<long long>(r.right_turns), "time", "times").c_str(),
      counted(static_cast<long long>(r.collisions), "time", "times").c_str(),
      counted(static_cast<long long>(r.rewards), "rewarding square", "rewarding squares").c_str(),
      counted(grown_synapses, "synapse has grown", "synapses have grown").c_str());
}

}  // namespace frognet
