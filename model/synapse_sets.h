#pragma once
// The synapses a run follows: every used slot, or those whose weight can grow. Both are
// listed in cell order, then slot order, as the exports and the recorders name them.

#include <vector>

#include "model/state.h"

namespace frognet {

struct SynapseSlot {
  int cell = 0;
  int slot = 0;
  bool operator==(const SynapseSlot&) const = default;
};

// The used slots: slot < SynNum[cell]. A slot count outside 0-36 (a damaged table) counts
// the slots there are, as the cell update takes it.
std::vector<SynapseSlot> used_synapses(const Network& n);

// The used slots whose weight can grow: ACTIVE[CellType[cell]][SynType[cell][slot]] != 0.
// A cell or synapse type outside 0-7 grows nothing.
std::vector<SynapseSlot> growing_synapses(const System& s);

}  // namespace frognet
