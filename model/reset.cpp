/*
 * Puts the model into a defined start in two layers. The cold start empties the parameter tables
 * and the structure; the reset rewrites levels, weights, agent, map squares and counters but keeps
 * the structure, so an edited network survives it. The random part of a reset comes from the
 * generator's SEED, which must be set before reset runs.
 */
#include "model/reset.h"

#include "model/motor.h"
#include "model/random.h"
#include "model/world_map.h"

namespace frognet {

namespace {

constexpr int NO_SOURCE = -1;
constexpr char NEI_SELF = 99;  // NeiSta's mark on the diagonal

void clear_parameter_tables(Params& p) {
  for (int i = 0; i < MNT; ++i) {
    p.HL_PRI[i] = p.HL_TRA[i] = p.HL_SEC[i] = 0;
    p.HL_P[i] = p.HL_T[i] = p.HL_S[i] = 0.0;
    p.NT_TH[i] = p.NT_PO[i] = 0.0;
    for (int j = 0; j < MNT; ++j) {
      p.FOR[i][j] = 0.0;
      p.ACTIVE[i][j] = 0;
      p.CAT[i][j] = 0.0;
    }
    for (int j = 0; j < R_P_SPAN; ++j) p.REF_PERn[i][j] = p.REF_PERc[i][j] = 0.0;
  }
}

void clear_connection_status(Network& net) {
  for (int i = 0; i < N_C; ++i) {
    for (int j = 0; j < N_C; ++j) net.NeiSta[i][j] = i == j ? NEI_SELF : 0;
  }
}

void clear_structure(Network& net) {
  for (int i = 0; i < N_C; ++i) {
    net.Type[i] = 0;
    net.SynNum[i] = 0;
    for (int t = 0; t < MNT; ++t) net.SynEq[i][t] = 1.0f;
    for (int j = 0; j < MAX_SYN; ++j) {
      net.SynType[i][j] = 0;
      // Cell numbers start at 0, so an empty slot needs a value that is no cell.
      net.Syn[i][j] = NO_SOURCE;
    }
  }
}

void reset_agent_and_counters(System& s) {
  s.world.Left = s.world.Right = s.world.Move = 0.0;
  s.Gen = 0;
  s.world.Pox = 9;
  s.world.Poy = 9;
  s.disp.TimePos = -1;
  s.world.Direc = 'n';
  s.counts = RunCounts{};
}

// Every slot, used or not, starts with weight 1 and empty levels.
void reset_cells(Network& net, Generator& gen) {
  for (int i = 0; i < N_C; ++i) {
    // Draws of 0..12 become 2..14, so no cell starts at 0, the state that counts as firing.
    net.State[i] = rnd(gen, 13) + 2;
    net.LastTir[i] = 15;
    net.AuxInp[i] = 0.0f;
    for (int t = 0; t < MNT; ++t) net.NtInp1[i][t] = net.NtInp2[i][t] = 0.0f;
    for (int j = 0; j < MAX_SYN; ++j) {
      net.SynWei[i][j] = 1.0f;
      net.SyNt1[i][j] = 0.0f;
      net.SyNt2[i][j] = 0.0f;
    }
  }
}

}  // namespace

void cold_start(Params& p, Network& net) {
  clear_parameter_tables(p);
  clear_connection_status(net);
  clear_structure(net);
}

void reset(System& s) {
  build_World(s.world, s.gen);
  reset_agent_and_counters(s);
  // build_World has already seeded the generator and spent a draw on each random square. Seeding
  // again makes the cell states depend on SEED alone, not on how many random squares the map has.
  reset_generator(s.gen);
  reset_cells(s.net, s.gen);
}

bool seed_acceptable(long long seed) { return seed >= 0 && seed <= MAX_SEED; }

void reset_with_seed(System& s, int seed) {
  s.gen.SEED = seed;
  reset(s);
}

void warm_reset_model(System& s, std::optional<int> seed) {
  if (seed) {
    reset_with_seed(s, *seed);
  } else {
    reset_with_seed(s, DEFAULT_SEED);
    motor_navigation(s.params, s.world, s.net, true);
  }
}

void setEqu(Network& net) {
  for (int c = 0; c < N_C; ++c) {
    int nt[MNT] = {};
    const int n = net.SynNum[c] < 0 ? 0 : (net.SynNum[c] > MAX_SYN ? MAX_SYN : net.SynNum[c]);
    for (int j = 0; j < n; ++j) {
      const int kind = net.SynType[c][j];
      // A kind outside 0..7 exists only in a damaged table; it has no SynEq entry to count in.
      if (kind >= 0 && kind < MNT) ++nt[kind];
    }
    for (int t = 0; t < MNT; ++t) {
      // Four synapses of one kind give 0.25; a kind the cell lacks keeps its earlier SynEq, which
      // is 1.0 after a cold start.
      if (nt[t] > 0) net.SynEq[c][t] = static_cast<float>(1.0 / nt[t]);
    }
  }
}

}  // namespace frognet
