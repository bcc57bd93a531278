#include "model/compute_reference.h"

#include <cstdint>

#include "model/compute_steps.h"

namespace frognet {

// One generation, cell by cell, each cell completely before the next: (1) setup, (2) delivery,
// (3) energy supply, (4) energy term and gate, (5) firing, (6) transformation, (7, 8) catalytic
// breakdown and surviving fractions, (9, 10) decay, (11) synapse breakdown, growth and decay;
// then (12) the new states of all cells are committed together.

namespace {

using namespace compute_steps;

// A source that is no cell (an empty slot's -1) never fires.
bool source_fired(const Network& net, int src) {
  return static_cast<unsigned>(src) < static_cast<unsigned>(N_C) && net.State[src] == 0;
}

// Synapses whose kind lies outside 0..7 (only a damaged table) have no NT to carry and are
// left out of every step.

// Step 2: synapses of cells that fired last generation deliver; every synapse moves part of
// its primary level into its secondary level.
void deliver(const Params& p, Network& net, int c, int ref_per) {
  const int n = used_slots(net, c);
  for (int j = 0; j < n; ++j) {
    const int syn_typ = net.SynType[c][j];
    if (!is_kind(syn_typ)) continue;
    if (source_fired(net, net.Syn[c][j])) {
      const double d = static_cast<double>(net.SynWei[c][j]) * p.REF_PERn[syn_typ][ref_per];
      net.NtInp1[c][syn_typ] = added(net.NtInp1[c][syn_typ], d);
      net.SyNt1[c][j] = added(net.SyNt1[c][j], d);
    }
    net.SyNt2[c][j] =
        added(net.SyNt2[c][j], static_cast<double>(net.SyNt1[c][j]) * p.HL_T[syn_typ]);
  }
}

// Step 3.
void supply_energy(const Params& p, Network& net, int c, int ref_per) {
  net.NtInp1[c][0] = added(net.NtInp1[c][0], p.REF_PERn[0][ref_per] * p.ATP);
}

// Step 4: the energy term alone, or, once it is above the gate, plus the auxiliary input and
// the normalised primary levels of kinds 1..7.
double total_input(const Params& p, const Network& net, int c, int ref_per) {
  double tot_inp = static_cast<double>(net.NtInp1[c][0]) * p.REF_PERc[0][ref_per] * p.NT_PO[0];
  if (tot_inp > ENERGY_GATE) {
    tot_inp = static_cast<double>(net.AuxInp[c]) + tot_inp;
    for (int t = 1; t < MNT; ++t) {
      tot_inp = static_cast<double>(net.NtInp1[c][t]) * static_cast<double>(net.SynEq[c][t]) *
                    p.NT_PO[t] +
                tot_inp;
    }
  }
  return tot_inp;
}

// Step 5. A type outside 0..7 (only a bad edit) has no threshold: such a cell stays silent.
int32_t fire_or_stay_silent(const Params& p, Network& net, int c, int cell_typ, double tot_inp) {
  const int32_t state = net.State[c];
  if (!is_kind(cell_typ) || p.NT_TH[cell_typ] > tot_inp) return one_more_silent_generation(state);
  net.LastTir[c] = state;
  net.NtInp1[c][0] = added(net.NtInp1[c][0], -p.LAC);
  net.NtInp1[c][1] = added(net.NtInp1[c][1], p.LAC);
  return 0;
}

// Step 6.
void transform(const Params& p, Network& net, int c) {
  for (int t = 0; t < MNT; ++t) {
    net.NtInp2[c][t] = added(net.NtInp2[c][t], static_cast<double>(net.NtInp1[c][t]) * p.HL_T[t]);
  }
}

// Steps 7 and 8: the amount of each kind that the secondary levels break down, turned into
// the fraction of each kind's secondary level that survives.
void surviving_fractions(const Params& p, const Network& net, int c, double des[MNT]) {
  double level[MNT], normalised[MNT];
  for (int t = 0; t < MNT; ++t) {
    level[t] = net.NtInp2[c][t];
    normalised[t] = level[t] * static_cast<double>(net.SynEq[c][t]);  // exact: two floats
  }
  for (int t = 0; t < MNT; ++t) des[t] = 0.0;
  for (int s = 0; s < MNT; ++s) {
    for (int t = 0; t < MNT; ++t) des[t] += normalised[s] * p.CAT[s][t];
  }
  for (int t = 0; t < MNT; ++t) {
    const bool survives = level[t] > 0.0 && level[t] >= des[t];
    // The division is done in every case, by 1 where the level is not positive, so that the
    // loop has no branch; its result is used only where the level survives.
    const double fraction = (level[t] - des[t]) / (level[t] > 0.0 ? level[t] : 1.0);
    des[t] = survives ? fraction : 0.0;
  }
}

// Steps 9 and 10.
void decay_cell(const Params& p, Network& net, int c, const double des[MNT]) {
  net.AuxInp[c] = scaled(net.AuxInp[c], p.HL_A);
  for (int t = 0; t < MNT; ++t) {
    net.NtInp2[c][t] = scaled(net.NtInp2[c][t], des[t]);
    net.NtInp1[c][t] = scaled(net.NtInp1[c][t], p.HL_P[t]);
    net.NtInp2[c][t] = scaled(net.NtInp2[c][t], p.HL_S[t]);
  }
}

// Step 11: breakdown at each synapse, growth of the enabled ones, decay.
void update_synapses(const Params& p, Network& net, int c, int cell_typ, const double des[MNT]) {
  unsigned growing = 0;  // kinds whose synapses may grow on this cell, as bits
  if (is_kind(cell_typ)) {
    // A plain if: GCC 12 with -fsanitize=undefined miscompiles `(cond ? 1u : 0u) << k` here.
    for (int k = 0; k < MNT; ++k) {
      if (p.ACTIVE[cell_typ][k] != 0) growing |= 1u << k;
    }
  }
  GrowthFactors g;
  const int n = used_slots(net, c);
  for (int j = 0; j < n; ++j) {
    const int syn_typ = net.SynType[c][j];
    if (!is_kind(syn_typ)) continue;
    net.SyNt2[c][j] = scaled(net.SyNt2[c][j], des[syn_typ]);
    if (growing & (1u << syn_typ)) {
      if ((g.prepared & (1u << syn_typ)) == 0) prepare_growth(p, net, c, syn_typ, g);
      grow(net.SynWei[c][j], growth_product(p, g, net.SyNt2[c][j], syn_typ));
    }
    net.SyNt1[c][j] = scaled(net.SyNt1[c][j], p.HL_P[syn_typ]);
    net.SyNt2[c][j] = scaled(net.SyNt2[c][j], p.HL_S[syn_typ]);
  }
}

}  // namespace

void compute_reference(const Params& p, Network& net) {
  int32_t next_state[N_C];
  for (int c = 0; c < N_C; ++c) {
    const int cell_typ = net.Type[c];
    const int ref_per = refractory_column(net.State[c]);
    deliver(p, net, c, ref_per);
    supply_energy(p, net, c, ref_per);
    const double tot_inp = total_input(p, net, c, ref_per);
    next_state[c] = fire_or_stay_silent(p, net, c, cell_typ, tot_inp);
    transform(p, net, c);
    double des[MNT];
    surviving_fractions(p, net, c, des);
    decay_cell(p, net, c, des);
    update_synapses(p, net, c, cell_typ, des);
  }
  // All cells have read the previous states; only now do the new ones take their place.
  for (int c = 0; c < N_C; ++c) net.State[c] = next_state[c];
}

}  // namespace frognet
