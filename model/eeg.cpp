#include "model/eeg.h"

#include <algorithm>

namespace frognet {

namespace {

constexpr int tRUNCATE = 30;  // the largest count a trace shows

// Firing cells of a trace's range. The structure file does not keep a range inside the
// network, so only the cells 0..99 within it count.
int firing_count(const Network& net, int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, N_C - 1);
  int n = 0;
  for (int c = first; c <= last; ++c) n += net.State[c] == 0;
  return std::min(n, tRUNCATE);
}

}  // namespace

bool count_eeg(const Network& net, Display& d) {
  bool new_sweep = false;
  if (d.TimePos < -1 || d.TimePos >= SWEEP_WIDTH) d.TimePos = -1;  // a damaged value: start over
  ++d.TimePos;
  if (d.TimePos == SWEEP_WIDTH) {
    d.TimePos = 0;
    new_sweep = true;
  }
  for (int w = 0; w < WAVES; ++w) d.wave[w] = firing_count(net, d.EegB[w], d.EegE[w]);
  return new_sweep;
}

}  // namespace frognet
