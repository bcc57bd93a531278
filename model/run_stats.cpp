/*
 * Adds each finished generation to running totals and derives percentages and counts from them.
 * begin must come first: it keeps a pointer to the System's counters, so that System has to
 * outlive the counting, and it takes the world sum that the first move is compared with.
 */
#include "model/run_stats.h"

namespace frognet {

namespace {

int world_sum(const WorldState& w) {
  int sum = 0;
  for (auto& row : w.World)
    for (char v : row) sum += v;
  return sum;
}

}  // namespace

void RunStats::begin(System& s) {
  counts_ = &s.counts;
  last_world_sum_ = world_sum(s.world);
  session_generations = 0;
}

void RunStats::after_generation(const System& s, char status) {
  ++session_generations;
  RunCounts& c = *counts_;
  ++c.generations;
  for (int cell = 0; cell < N_C; ++cell)
    if (s.net.State[cell] == 0) ++c.firings;
  for (int k = 0; k < WAVES; ++k)
    if (s.disp.wave[k] > 0) ++c.eeg_active[k];
  if (s.world.Pox >= 0 && s.world.Pox < WO_SZ_X && s.world.Poy >= 0 && s.world.Poy < WO_SZ_Y)
    c.visited[s.world.Poy][s.world.Pox] = 1;
  int sum = world_sum(s.world);
  switch (status) {
    case 'm':
      ++c.moves;
      // A move that takes the sum of the squares from 120 to 119 counts as one reward.
      if (sum < last_world_sum_) ++c.rewards;
      break;
    case 'l': ++c.left_turns; break;
    case 'r': ++c.right_turns; break;
    case 'c': ++c.collisions; break;
    default: break;
  }
  // Updated whatever the status, so a change in another generation is not credited to the next
  // move.
  last_world_sum_ = sum;
}

double fired_percent(const RunCounts& c) {
  return c.generations > 0
             ? 100.0 * static_cast<double>(c.firings) / static_cast<double>(c.generations * N_C)
             : 0.0;
}

double eeg_active_percent(const RunCounts& c, int k) {
  if (k < 0 || k >= WAVES || c.generations == 0) return 0.0;
  return 100.0 * static_cast<double>(c.eeg_active[k]) / static_cast<double>(c.generations);
}

int squares_visited(const RunCounts& c) {
  int n = 0;
  for (auto& row : c.visited)
    for (char v : row) n += v != 0;
  return n;
}

// A reset sets weights to exactly 1, so a synapse still at its start value is not counted.
int grown_synapses(const Network& n) {
  int grown = 0;
  for (int c = 0; c < N_C; ++c)
    for (int k = 0; k < n.SynNum[c] && k < MAX_SYN; ++k)
      if (n.SynWei[c][k] > 1.0f) ++grown;
  return grown;
}

}  // namespace frognet
