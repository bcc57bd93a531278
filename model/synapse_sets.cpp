/*
 * Lists synapses as pairs of cell and slot, scanning cells and then slots, so equal tables give
 * equal lists.
 */
#include "model/synapse_sets.h"

#include <algorithm>

namespace frognet {

namespace {

// A count of -3 is read as 0, and one above MAX_SYN as MAX_SYN.
int used_slots(const Network& n, int cell) { return std::clamp(n.SynNum[cell], 0, MAX_SYN); }

bool is_kind(int v) { return v >= 0 && v < MNT; }

}  // namespace

std::vector<SynapseSlot> used_synapses(const Network& n) {
  std::vector<SynapseSlot> out;
  for (int c = 0; c < N_C; ++c)
    for (int k = 0; k < used_slots(n, c); ++k) out.push_back({c, k});
  return out;
}

std::vector<SynapseSlot> growing_synapses(const System& s) {
  const Network& n = s.net;
  std::vector<SynapseSlot> out;
  for (int c = 0; c < N_C; ++c) {
    // The type picks the row of ACTIVE, so it must be in range before the row is taken.
    if (!is_kind(n.Type[c])) continue;
    const int* active = s.params.ACTIVE[n.Type[c]];
    for (int k = 0; k < used_slots(n, c); ++k)
      if (is_kind(n.SynType[c][k]) && active[n.SynType[c][k]] != 0) out.push_back({c, k});
  }
  return out;
}

}  // namespace frognet
