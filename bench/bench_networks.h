#pragma once
// Networks built in code for the benchmarks and for the test that pins the cell update's
// exact results. Each builder leaves a System as start-up does: cold start, structure,
// parameters, reset, decay factors, SynEq.

#include "model/random.h"
#include "model/reset.h"
#include "model/state.h"
#include "model/fields.h"

namespace frognet::bench_networks {

inline void add_synapse(Network& n, int c, int src, int kind) {
  const int j = n.SynNum[c]++;
  n.Syn[c][j] = src;
  n.SynType[c][j] = kind;
  n.NeiSta[c][src] = static_cast<signed char>(kind);
}

// Energy feed and fatigue, excitatory kinds 2-4 and inhibitory kinds 5-7, refractory ramps,
// some catalysis and growth factors large enough for products above e now and then.
inline void busy_parameters(Params& p) {
  const int hl_pri[MNT] = {4, 6, 3, 3, 4, 3, 5, 4};
  const int hl_tra[MNT] = {6, 8, 4, 5, 5, 4, 6, 5};
  const int hl_sec[MNT] = {10, 12, 8, 9, 10, 8, 9, 11};
  const double power[MNT] = {1.0, -0.35, 0.5, 0.6, 0.65, -0.55, -0.65, -0.7};
  for (int t = 0; t < MNT; ++t) {
    p.HL_PRI[t] = hl_pri[t];
    p.HL_TRA[t] = hl_tra[t];
    p.HL_SEC[t] = hl_sec[t];
    p.NT_PO[t] = power[t];
    p.NT_TH[t] = 0.6 + 0.05 * t;
    for (int r = 0; r < R_P_SPAN; ++r) {
      p.REF_PERn[t][r] = r < 2 ? 0.0 : (r < 9 ? (r - 1) / 8.0 : 1.0);
      p.REF_PERc[t][r] = r < 1 ? 0.2 : (r < 5 ? 0.3 + 0.2 * r : 1.1);
    }
    for (int s = 0; s < MNT; ++s) {
      p.CAT[s][t] = s == t ? 0.012 : ((s + t) % 5 == 0 ? 0.006 : 0.0);
      p.FOR[s][t] = s == t ? 8.0 : (t < 2 ? 1.5 : 2.0);
    }
  }
  p.HL_AUX = 3;
  derive_factors(p, Derive::AtLoad);  // HL_A, as the parameter file's reader computes it
  p.ATP = 0.6;
  p.LAC = 0.55;
  hl_factors(p);
}

// About ten synapses per cell from sources drawn by the generator, of the source's type;
// growth enabled for a few pairs of cell type and synapse kind.
inline void build_sample_like(System& s) {
  cold_start(s.params, s.net);
  Network& n = s.net;
  reset_generator(s.gen);
  for (int c = 0; c < N_C; ++c) n.Type[c] = 2 + rnd(s.gen, 6);
  for (int c = 0; c < N_C; ++c) {
    const int wanted = 7 + rnd(s.gen, 7);
    for (int tries = 0; n.SynNum[c] < wanted && tries < 100; ++tries) {
      const int src = rnd(s.gen, N_C);
      if (src == c || n.NeiSta[c][src] != 0) continue;
      add_synapse(n, c, src, n.Type[src]);
    }
  }
  busy_parameters(s.params);
  for (int k = 0; k < MNT; ++k) {
    for (int t = 0; t < MNT; ++t) s.params.ACTIVE[k][t] = (k + t) % 4 == 1 ? 1 : 0;
  }
  reset(s);
  setEqu(n);
}

// Every cell with all 36 slots filled from 36 distinct other cells, six synapses of each
// kind 2..7, and every kind growth-enabled on every cell type.
inline void build_full(System& s) {
  cold_start(s.params, s.net);
  Network& n = s.net;
  for (int c = 0; c < N_C; ++c) n.Type[c] = 2 + c % 6;
  for (int c = 0; c < N_C; ++c) {
    for (int k = 0; k < MAX_SYN; ++k) {
      const int src = (c + 1 + k) % N_C;  // 36 consecutive cells: six of each type
      add_synapse(n, c, src, n.Type[src]);
    }
  }
  busy_parameters(s.params);
  for (int k = 0; k < MNT; ++k) {
    for (int t = 0; t < MNT; ++t) s.params.ACTIVE[k][t] = 1;
  }
  reset(s);
  setEqu(n);
}

}  // namespace frognet::bench_networks
