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

void RunStats::begin(const System& s) { last_world_sum_ = world_sum(s.world); }

void RunStats::after_generation(const System& s, char status) {
  ++generations;
  for (int c = 0; c < N_C; ++c)
    if (s.net.State[c] == 0) ++firings;
  for (int k = 0; k < WAVES; ++k)
    if (s.disp.wave[k] > 0) ++eeg_active[k];
  if (s.world.Pox >= 0 && s.world.Pox < WO_SZ_X && s.world.Poy >= 0 && s.world.Poy < WO_SZ_Y)
    visited_[s.world.Poy][s.world.Pox] = true;
  int sum = world_sum(s.world);
  switch (status) {
    case 'm':
      ++moves;
      if (sum < last_world_sum_) ++rewards;
      break;
    case 'l': ++left_turns; break;
    case 'r': ++right_turns; break;
    case 'c': ++collisions; break;
    default: break;
  }
  last_world_sum_ = sum;
}

double RunStats::fired_percent() const {
  return generations > 0 ? 100.0 * static_cast<double>(firings) / (generations * N_C) : 0.0;
}

double RunStats::eeg_active_percent(int k) const {
  if (k < 0 || k >= WAVES || generations == 0) return 0.0;
  return 100.0 * static_cast<double>(eeg_active[k]) / static_cast<double>(generations);
}

int RunStats::squares_visited() const {
  int n = 0;
  for (auto& row : visited_)
    for (bool v : row) n += v;
  return n;
}

int grown_synapses(const Network& n) {
  int grown = 0;
  for (int c = 0; c < N_C; ++c)
    for (int k = 0; k < n.SynNum[c] && k < MAX_SYN; ++k)
      if (n.SynWei[c][k] > 1.0f) ++grown;
  return grown;
}

}  // namespace frognet
