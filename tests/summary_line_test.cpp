// The words of the line frognet-batch prints after a run: counts with the word that goes
// with them, and a rate only from a time that can be told from the clock's start-up.

#include <gtest/gtest.h>

#include <string>

#include "programs/summary_line.h"

namespace frognet {
namespace {

TEST(SummaryLine, RunTimeSaysWhatWasMeasured) {
  struct Case {
    long long generations;
    double seconds;
    const char* says;
  } cases[] = {
      {0, 0.0, "0 generations in 0.000 ms"},
      {1, 0.5, "1 generation in 500.0 ms (2 generations per second)"},
      // Some 50 microseconds: too short to tell a rate from the first generations' start.
      {10, 0.00005, "10 generations in 0.050 ms (too short a time for a rate)"},
      {10, 0.0101, "10 generations in 10.1 ms (990 generations per second)"},
      {500000, 2.5, "500000 generations in 2.50 s (200000 generations per second)"},
      {0, 3.0, "0 generations in 3.00 s"},
  };
  for (const Case& c : cases) EXPECT_EQ(run_time_text(c.generations, c.seconds), c.says);
}

TEST(SummaryLine, EachCountHasTheWordThatGoesWithIt) {
  RunCounts r;
  r.generations = 1;
  r.moves = 1;
  r.left_turns = 0;
  r.right_turns = 2;
  r.collisions = 1;
  r.rewards = 1;
  EXPECT_EQ(summary_line(r, r.generations, 1, 0.002),
            "1 generation in 2.0 ms (500 generations per second); 0.0% of the cells fired per "
            "generation; the frog moved 1 time, turned 0 times left and 2 times right, collided "
            "1 time and used up 1 rewarding square; 1 synapse has grown above weight 1.");
  r.moves = 3;
  r.collisions = 0;
  r.rewards = 2;
  EXPECT_NE(summary_line(r, r.generations, 7, 0.002).find("moved 3 times, turned 0 times left and 2 times "
                                           "right, collided 0 times and used up 2 rewarding "
                                           "squares; 7 synapses have grown above weight 1."),
            std::string::npos);
}

}  // namespace
}  // namespace frognet
