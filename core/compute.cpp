// The cell update with the synapse steps run as vector loops, chosen at run time for the widest
// vector unit the processor has (Google Highway). Every value is formed by the same operations
// in the same order as in compute_reference.cpp, one rounding each, so the results are the
// same to the bit in any vector width.
//
// A cell's synapses are worked on grouped by kind: each kind's slots, in slot order, fill
// whole vectors of their own (the last one partly). All lanes of a vector then share one
// kind, so every per-kind constant is a single broadcast, never a lookup per lane, and a
// growth product runs only over the factors after its kind. The grouping changes no rounding:
// a synapse's steps read only its own slot and its cell's levels, and the one sum over slots
// (delivery into the cell's level of a kind) still runs over that kind's slots in slot order.
// The slot layout of Network stays as it is; the grouping is this file's own, kept per cell
// (CellPlan) and checked against SynNum and SynType at every call, so that whatever wrote
// the arrays (builders, the inspector, a restored snapshot, a read dump) the grouping follows.
//
// Per block of cells: (1) setup, the slots copied into the grouped order, which sources fired;
// (2.1) delivery into the cell's levels; (3-5) energy, gate, firing; (6-10) transformation,
// catalysis, surviving fractions, decay; then one pass over the grouped slots does the rest of
// (2) and all of (11): delivery into SyNt1, SyNt2 takes SyNt1 x HL_T (no cell step reads SyNt2,
// so this may wait until here), breakdown, growth, decay; the slots are copied back. (12)
// commits the states once all cells are done.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/compute.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "hwy/highway.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/compute.h"
#include "core/compute_reference.h"
#include "core/compute_steps.h"

HWY_BEFORE_NAMESPACE();
namespace frognet {
namespace HWY_NAMESPACE {
#if HWY_TARGET != HWY_EMU128 && HWY_TARGET != HWY_SCALAR && !HWY_HAVE_SCALABLE
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using namespace compute_steps;

using D = hn::ScalableTag<double>;
using DF = hn::Rebind<float, D>;      // the float arrays, as many lanes as D
using DU = hn::RebindToUnsigned<D>;
using VD = hn::Vec<D>;

constexpr int LANES = static_cast<int>(hn::MaxLanes(D()));
// Each kind's slots start a vector of their own: at most LANES - 1 unused lanes per kind.
constexpr int POSITIONS = (MAX_SYN + MNT * (LANES - 1) + LANES - 1) / LANES * LANES;

// A kind's slots in the grouped order: positions first .. first + count - 1.
struct KindRun {
  int kind;
  int first;
  int count;
};

// One cell's grouped order, and the SynNum and SynType it was made from.
struct CellPlan {
  bool made = false;
  int syn_num = 0;
  int32_t syn_type[MAX_SYN] = {};
  int runs = 0;
  KindRun run[MNT] = {};
  int8_t run_of[MNT] = {};        // [kind]: its run, -1 for none
  uint8_t slot[POSITIONS] = {};  // slot of each position
  uint8_t kind[POSITIONS] = {};  // kind of each position
};

// Whether the row still holds the kinds and count the plan was made from. All 36 kinds are
// compared, used or not: cheaper than working out which, and a change to an unused slot only
// costs a new plan.
bool plan_matches(const CellPlan& plan, const Network& net, int c) {
  if (!plan.made || plan.syn_num != net.SynNum[c]) return false;
  const hn::ScalableTag<int32_t> di;
  const size_t N = hn::Lanes(di);
  auto differ = hn::Zero(di);
  size_t j = 0;
  for (; j + N <= static_cast<size_t>(MAX_SYN); j += N) {
    differ = hn::Or(differ, hn::Xor(hn::LoadU(di, plan.syn_type + j), hn::LoadU(di, net.SynType[c] + j)));
  }
  int32_t rest = 0;
  for (; j < static_cast<size_t>(MAX_SYN); ++j) rest |= plan.syn_type[j] ^ net.SynType[c][j];
  return rest == 0 && hn::AllTrue(di, hn::Eq(differ, hn::Zero(di)));
}

// A stable sort of the used slots by kind; slots of a kind outside 0..7 (only a damaged
// table) take part in no step and are left out.
void make_plan(CellPlan& plan, const Network& net, int c) {
  plan.made = true;
  plan.syn_num = net.SynNum[c];
  std::memcpy(plan.syn_type, net.SynType[c], sizeof plan.syn_type);
  const int used = used_slots(net, c);
  int count[MNT] = {};
  for (int j = 0; j < used; ++j) {
    if (is_kind(net.SynType[c][j])) ++count[net.SynType[c][j]];
  }
  int next[MNT] = {};
  int position = 0;
  plan.runs = 0;
  for (int k = 0; k < MNT; ++k) {
    plan.run_of[k] = -1;
    if (count[k] == 0) continue;
    plan.run_of[k] = static_cast<int8_t>(plan.runs);
    plan.run[plan.runs++] = KindRun{k, position, count[k]};
    next[k] = position;
    for (int i = position; i < position + count[k]; ++i) plan.kind[i] = static_cast<uint8_t>(k);
    position += (count[k] + LANES - 1) / LANES * LANES;
  }
  for (int j = 0; j < used; ++j) {
    const int k = net.SynType[c][j];
    if (is_kind(k)) plan.slot[next[k]++] = static_cast<uint8_t>(j);
  }
}

// The plans of this thread for this instruction set. Kept from call to call: most calls find
// every plan still valid.
CellPlan* plans() {
  static thread_local CellPlan kept[N_C];
  return kept;
}

constexpr int DELIVER_WORDS = (POSITIONS + 63) / 64;

// The slots of a cell in their grouped order, as the pass over them works on them, and the
// positions whose source fired (bit i of word i / 64).
struct GroupedSlots {
  alignas(64) float primary[POSITIONS];    // SyNt1
  alignas(64) float secondary[POSITIONS];  // SyNt2
  alignas(64) float weight[POSITIONS];     // SynWei
  uint64_t delivers[DELIVER_WORDS];
};

// Cells worked on together, step by step; a block's slots stay in the first-level cache.
constexpr int BLOCK = 10;
static_assert(N_C % BLOCK == 0);

// Lane n holds 1 << n.
HWY_INLINE hn::Vec<DU> lane_bits() {
  const DU du;
  return hn::Shl(hn::Set(du, 1), hn::Iota(du, 0));
}

HWY_INLINE VD rounded_to_float(VD v) {
  const D d;
  const DF df;
  return hn::PromoteTo(d, hn::DemoteTo(df, v));
}

// Whether each cell fired in the previous generation; the entry after the last cell stands
// for every source that is no cell (an empty slot's -1), which never fires.
struct FiredCells {
  uint64_t fired[N_C + 1] = {};  // 1 or 0
  uint64_t of(int src) const {
    return fired[static_cast<unsigned>(src) < static_cast<unsigned>(N_C) ? src : N_C];
  }
};

void find_fired_cells(const Network& net, FiredCells& f) {
  for (int c = 0; c < N_C; ++c) f.fired[c] = net.State[c] == 0 ? 1 : 0;
}

// Step 1 and step 2.1: the slots copied into the grouped order, then delivery from the sources
// that fired into the cell's levels, each kind's slots in slot order (the level of a kind is a
// chain of roundings).
void gather_and_deliver(const Params& p, const CellPlan& plan, const FiredCells& fired,
                        Network& net, int c, int ref_per, GroupedSlots& g) {
  uint64_t low = 0, high = 0;  // positions 0..63, 64..
  for (int r = 0; r < plan.runs; ++r) {
    const KindRun run = plan.run[r];
    for (int i = run.first; i < run.first + run.count; ++i) {
      const int j = plan.slot[i];
      g.primary[i] = net.SyNt1[c][j];
      g.secondary[i] = net.SyNt2[c][j];
      g.weight[i] = net.SynWei[c][j];
      const uint64_t delivers = fired.of(net.Syn[c][j]);
      low |= i < 64 ? delivers << (i % 64) : 0;
      high |= i < 64 ? 0 : delivers << (i % 64);
    }
  }
  g.delivers[0] = low;
  if constexpr (DELIVER_WORDS > 1) g.delivers[1] = high;
  for (int w = 0; w < DELIVER_WORDS; ++w) {
    for (uint64_t bits = g.delivers[w]; bits != 0; bits &= bits - 1) {
      const int i = 64 * w + std::countr_zero(bits);
      const int k = plan.kind[i];
      const double amount = static_cast<double>(g.weight[i]) * p.REF_PERn[k][ref_per];
      net.NtInp1[c][k] = added(net.NtInp1[c][k], amount);
    }
  }
}

// Steps 3 to 5. Returns the cell's next state.
int32_t energy_input_and_firing(const Params& p, Network& net, int c, int ref_per) {
  float* level1 = net.NtInp1[c];
  level1[0] = added(level1[0], p.REF_PERn[0][ref_per] * p.ATP);
  double tot_inp = static_cast<double>(level1[0]) * p.REF_PERc[0][ref_per] * p.NT_PO[0];
  if (tot_inp > ENERGY_GATE) {
    tot_inp = static_cast<double>(net.AuxInp[c]) + tot_inp;
    for (int t = 1; t < MNT; ++t) {
      tot_inp = static_cast<double>(level1[t]) * static_cast<double>(net.SynEq[c][t]) *
                    p.NT_PO[t] +
                tot_inp;
    }
  }
  const int cell_typ = net.Type[c];
  const int32_t state = net.State[c];
  // A type outside 0..7 (only a bad edit) has no threshold: such a cell stays silent.
  if (!is_kind(cell_typ) || p.NT_TH[cell_typ] > tot_inp) return one_more_silent_generation(state);
  net.LastTir[c] = state;
  level1[0] = added(level1[0], -p.LAC);
  level1[1] = added(level1[1], p.LAC);
  return 0;
}

// Steps 6 to 10: transformation, catalytic breakdown, surviving fractions (left in des), decay.
void cell_levels(const Params& p, Network& net, int c, double des[MNT]) {
  const D d;
  const DF df;
  const size_t N = hn::Lanes(d);
  float* level1 = net.NtInp1[c];
  float* level2 = net.NtInp2[c];
  const float* eq = net.SynEq[c];
  alignas(64) double normalised[MNT];
  for (size_t t = 0; t < MNT; t += N) {
    const VD primary = hn::PromoteTo(d, hn::LoadU(df, level1 + t));
    const VD secondary = hn::PromoteTo(d, hn::LoadU(df, level2 + t));
    const auto transformed =
        hn::DemoteTo(df, hn::Add(secondary, hn::Mul(primary, hn::LoadU(d, p.HL_T + t))));
    hn::StoreU(transformed, df, level2 + t);
    // Exact: the product of two floats fits a double.
    hn::StoreU(hn::Mul(hn::PromoteTo(d, transformed), hn::PromoteTo(d, hn::LoadU(df, eq + t))),
               d, normalised + t);
  }
  for (size_t t = 0; t < MNT; t += N) {
    VD broken = hn::Zero(d);
    for (int s = 0; s < MNT; ++s) {
      broken = hn::Add(broken, hn::Mul(hn::Set(d, normalised[s]), hn::LoadU(d, p.CAT[s] + t)));
    }
    const VD level = hn::PromoteTo(d, hn::LoadU(df, level2 + t));
    const auto positive = hn::Gt(level, hn::Zero(d));
    const auto survives = hn::And(positive, hn::Ge(level, broken));
    // Divided by 1 where the level is not positive; that quotient is never used.
    const VD fraction =
        hn::Div(hn::Sub(level, broken), hn::IfThenElse(positive, level, hn::Set(d, 1.0)));
    const VD kept = hn::IfThenElseZero(survives, fraction);
    hn::StoreU(kept, d, des + t);
    const VD primary = hn::PromoteTo(d, hn::LoadU(df, level1 + t));
    hn::StoreU(hn::DemoteTo(df, hn::Mul(primary, hn::LoadU(d, p.HL_P + t))), df, level1 + t);
    const VD broken_down = rounded_to_float(hn::Mul(level, kept));
    hn::StoreU(hn::DemoteTo(df, hn::Mul(broken_down, hn::LoadU(d, p.HL_S + t))), df, level2 + t);
  }
  net.AuxInp[c] = scaled(net.AuxInp[c], p.HL_A);
}

// The growth product of a synapse of kind k runs over s = 0..7 in order: its own secondary
// level times FOR[k][k] for s = k, the cell's normalised decayed level times FOR[k][s] for the
// others. The factors below k are the same for every synapse of kind k: their product (prefix)
// is formed once per cell, in the same order; the factors after k follow per synapse.
struct GrowthTables {
  alignas(64) double prefix[MNT];      // [k]
  alignas(64) double after[MNT][MNT];  // [s][k]: the factor of kind s in a kind-k product
};

// FOR by kind of the growing synapse, [s][k] = FOR[k][s], so that the lanes run over k.
struct GrowthFactorsByKind {
  alignas(64) double for_by_nt[MNT][MNT];
};

void prepare_factors(const Params& p, GrowthFactorsByKind& f) {
  for (int k = 0; k < MNT; ++k) {
    for (int s = 0; s < MNT; ++s) f.for_by_nt[s][k] = p.FOR[k][s];
  }
}

// All eight kinds at once, the lanes running over k.
void prepare_growth(const GrowthFactorsByKind& f, const Network& net, int c, GrowthTables& g) {
  const D d;
  const DU du;
  const size_t N = hn::Lanes(d);
  for (size_t k = 0; k < MNT; k += N) {
    const auto kind = hn::Add(hn::Iota(du, 0), hn::Set(du, static_cast<uint64_t>(k)));
    VD prefix = hn::Set(d, 1.0);
    for (int s = 0; s < MNT; ++s) {
      const double normalised =
          static_cast<double>(net.NtInp2[c][s]) * static_cast<double>(net.SynEq[c][s]);
      const VD factor = hn::Mul(hn::Set(d, normalised), hn::LoadU(d, f.for_by_nt[s] + k));
      const auto below = hn::RebindMask(d, hn::Gt(kind, hn::Set(du, static_cast<uint64_t>(s))));
      prefix = hn::IfThenElse(below, hn::Mul(factor, prefix), prefix);
      hn::StoreU(factor, d, g.after[s] + k);
    }
    hn::StoreU(prefix, d, g.prefix + k);
  }
}

// The weights of the lanes in `candidates` take ln(synAct) where it exceeds them. Rare.
HWY_NOINLINE void grow_where_larger(hn::Mask<D> candidates, VD synAct, const uint8_t* slots,
                                    float* weights) {
  const D d;
  alignas(64) double product[hn::MaxLanes(D())];
  uint8_t bits[8] = {};
  hn::StoreU(synAct, d, product);
  hn::StoreMaskBits(d, candidates, bits);
  for (size_t i = 0; i < hn::Lanes(d); ++i) {
    if ((bits[i / 8] >> (i % 8) & 1) == 0) continue;
    const double grown = std::log(product[i]);
    float& weight = weights[slots[i]];
    if (grown > static_cast<double>(weight)) weight = static_cast<float>(grown);
  }
}

// Lanes whose ln(synAct) may exceed the weight: compute_steps::log_may_exceed with the bound
// taken from the upper 32 bits of synAct (one bound for the 2^32 doubles that share them, the
// largest): the full 64-bit integer would need a conversion AVX2 does not have. Only lanes
// with synAct above 1 are asked, so the bits read as a positive integer.
HWY_INLINE hn::Mask<D> log_may_exceed_lanes(VD synAct, VD weight) {
  const D d;
  const DU du;
  constexpr double TWO_52 = 4503599627370496.0;
  // 2^52 + the upper half, read as a double: exactly that sum.
  const VD biased = hn::BitCast(
      d, hn::Or(hn::ShiftRight<32>(hn::BitCast(du, synAct)), hn::Set(du, 0x4330000000000000ull)));
  const VD upper_plus_one = hn::Sub(biased, hn::Set(d, TWO_52 - 1.0));
  const VD bound = hn::Add(hn::Mul(upper_plus_one, hn::Set(d, LOG_BOUND_SCALE * 4294967296.0)),
                           hn::Set(d, LOG_BOUND_OFFSET));
  const auto is_infinite = hn::Eq(synAct, hn::Set(d, HUGE_VAL));
  return hn::Or(is_infinite, hn::Ge(bound, weight));
}

// What the slot steps of a block's cells read besides the slots.
struct BlockFactors {
  const Params& p;
  const CellPlan* plan;   // the block's first cell's
  GroupedSlots* g;        // the block's first cell's
  float (*weights)[MAX_SYN];  // the block's first cell's SynWei
  const int* ref_per;
  const double (*des)[MNT];
  const GrowthTables* growth;
};

// One vector of a kind's slots on one of the block's cells.
struct VectorOfKind {
  int cell;   // in the block
  int i;      // first position
  int lanes;  // positions of the kind from i on, all lanes or fewer
};

// Step 2.2 and step 11 for G vectors of kind K. The vectors are independent; each step is
// written for all of them together, so that their long chains of dependent operations run
// side by side.
template <int K, bool kGrowth, size_t G>
HWY_INLINE void update_vectors(const BlockFactors& f, const VectorOfKind* v) {
  const D d;
  const DF df;
  const DU du;
  const Params& p = f.p;
  VD primary[G], secondary[G], weight[G];
  for (size_t n = 0; n < G; ++n) {
    const GroupedSlots& g = f.g[v[n].cell];
    primary[n] = hn::PromoteTo(d, hn::Load(df, g.primary + v[n].i));
    secondary[n] = hn::PromoteTo(d, hn::Load(df, g.secondary + v[n].i));
    weight[n] = hn::PromoteTo(d, hn::Load(df, g.weight + v[n].i));
  }
  for (size_t n = 0; n < G; ++n) {
    // This vector's bits of the delivering positions, one per lane.
    const uint64_t bits = f.g[v[n].cell].delivers[v[n].i / 64] >> (v[n].i % 64);
    const auto delivers =
        hn::RebindMask(d, hn::Ne(hn::And(hn::Set(du, bits), lane_bits()), hn::Zero(du)));
    const VD amount = hn::Mul(weight[n], hn::Set(d, p.REF_PERn[K][f.ref_per[v[n].cell]]));
    primary[n] = hn::IfThenElse(delivers, rounded_to_float(hn::Add(primary[n], amount)), primary[n]);
  }
  const VD hl_t = hn::Set(d, p.HL_T[K]);
  for (size_t n = 0; n < G; ++n) {
    secondary[n] = rounded_to_float(hn::Add(secondary[n], hn::Mul(primary[n], hl_t)));
  }
  for (size_t n = 0; n < G; ++n) {
    secondary[n] = rounded_to_float(hn::Mul(secondary[n], hn::Set(d, f.des[v[n].cell][K])));
  }
  if constexpr (kGrowth) {
    VD synAct[G];
    const VD own = hn::Set(d, p.FOR[K][K]);
    for (size_t n = 0; n < G; ++n) {
      synAct[n] = hn::Mul(hn::Mul(secondary[n], own), hn::Set(d, f.growth[v[n].cell].prefix[K]));
    }
    for (int s = K + 1; s < MNT; ++s) {
      for (size_t n = 0; n < G; ++n) {
        synAct[n] = hn::Mul(hn::Set(d, f.growth[v[n].cell].after[s][K]), synAct[n]);
      }
    }
    for (size_t n = 0; n < G; ++n) {
      const auto candidates =
          hn::And(hn::And(hn::FirstN(d, static_cast<size_t>(v[n].lanes)),
                          hn::Gt(synAct[n], hn::Set(d, 1.0))),
                  log_may_exceed_lanes(synAct[n], weight[n]));
      if (!hn::AllFalse(d, candidates)) {
        grow_where_larger(candidates, synAct[n], f.plan[v[n].cell].slot + v[n].i,
                          f.weights[v[n].cell]);
      }
    }
  }
  const VD hl_p = hn::Set(d, p.HL_P[K]), hl_s = hn::Set(d, p.HL_S[K]);
  for (size_t n = 0; n < G; ++n) {
    GroupedSlots& g = f.g[v[n].cell];
    hn::Store(hn::DemoteTo(df, hn::Mul(primary[n], hl_p)), df, g.primary + v[n].i);
    hn::Store(hn::DemoteTo(df, hn::Mul(secondary[n], hl_s)), df, g.secondary + v[n].i);
  }
}

template <int K, bool kGrowth>
void update_vectors_of_kind(const BlockFactors& f, const VectorOfKind* v, size_t count) {
  size_t n = 0;
  for (; n + 4 <= count; n += 4) update_vectors<K, kGrowth, 4>(f, v + n);
  switch (count - n) {
    case 3: return update_vectors<K, kGrowth, 3>(f, v + n);
    case 2: return update_vectors<K, kGrowth, 2>(f, v + n);
    case 1: return update_vectors<K, kGrowth, 1>(f, v + n);
    default: return;
  }
}

template <int K>
void update_kind(const BlockFactors& f, const VectorOfKind* growing, size_t n_growing,
                 const VectorOfKind* plain, size_t n_plain) {
  update_vectors_of_kind<K, true>(f, growing, n_growing);
  update_vectors_of_kind<K, false>(f, plain, n_plain);
}

using UpdateKind = void (*)(const BlockFactors&, const VectorOfKind*, size_t,
                            const VectorOfKind*, size_t);
constexpr UpdateKind UPDATE_KIND[MNT] = {update_kind<0>, update_kind<1>, update_kind<2>,
                                         update_kind<3>, update_kind<4>, update_kind<5>,
                                         update_kind<6>, update_kind<7>};

// Step 2.2 and step 11 for a block of cells, kind by kind: the vectors of one kind on all the
// block's cells share the kind's constants and the length of the growth product.
void update_block(const BlockFactors& f, const Network& net, int c0) {
  constexpr int MOST = BLOCK * MAX_SYN;  // every vector holds a slot at least
  VectorOfKind growing[MOST], plain[MOST];
  for (int k = 0; k < MNT; ++k) {
    size_t n_growing = 0, n_plain = 0;
    for (int b = 0; b < BLOCK; ++b) {
      const int r = f.plan[b].run_of[k];
      if (r < 0) continue;
      const KindRun run = f.plan[b].run[r];
      const int cell_typ = net.Type[c0 + b];
      const bool grows = is_kind(cell_typ) && f.p.ACTIVE[cell_typ][k] != 0;
      VectorOfKind* list = grows ? growing : plain;
      size_t& n = grows ? n_growing : n_plain;
      for (int i = run.first; i < run.first + run.count; i += LANES) {
        list[n++] = VectorOfKind{b, i, run.first + run.count - i};
      }
    }
    UPDATE_KIND[k](f, growing, n_growing, plain, n_plain);
  }
}

// The grouped slots copied back into the cell's rows.
void scatter(const CellPlan& plan, const GroupedSlots& g, Network& net, int c) {
  for (int r = 0; r < plan.runs; ++r) {
    const KindRun run = plan.run[r];
    for (int i = run.first; i < run.first + run.count; ++i) {
      net.SyNt1[c][plan.slot[i]] = g.primary[i];
      net.SyNt2[c][plan.slot[i]] = g.secondary[i];
    }
  }
}

}  // namespace
#endif

void compute_generation(const Params& p, Network& net) {
#if HWY_TARGET == HWY_EMU128 || HWY_TARGET == HWY_SCALAR || HWY_HAVE_SCALABLE
  // Highway's emulated vectors clamp a too large double to the largest float where a
  // conversion gives infinity; without a vector unit the plain version is as fast anyway.
  // Vectors of a length known only at run time are left to the plain version too.
  compute_reference(p, net);
#else
  CellPlan* plan = plans();
  for (int c = 0; c < N_C; ++c) {
    if (!plan_matches(plan[c], net, c)) make_plan(plan[c], net, c);
  }
  FiredCells fired;
  find_fired_cells(net, fired);
  int32_t next_state[N_C];
  // The cells do not read each other's levels, so each step runs for a block of cells before
  // the next: short independent iterations that the processor overlaps, where one cell's steps
  // in a row would form one long chain of dependent operations.
  // Two blocks' slots: a block is copied back while the next one is worked on, when its
  // last vector stores have long reached the cache.
  GroupedSlots grouped[2][BLOCK];
  GrowthFactorsByKind factors;
  prepare_factors(p, factors);
  for (int c0 = 0; c0 < N_C; c0 += BLOCK) {
    GroupedSlots* g = grouped[c0 / BLOCK % 2];
    int ref_per[BLOCK];
    for (int b = 0; b < BLOCK; ++b) ref_per[b] = refractory_column(net.State[c0 + b]);
    for (int b = 0; b < BLOCK; ++b) {
      gather_and_deliver(p, plan[c0 + b], fired, net, c0 + b, ref_per[b], g[b]);
    }
    if (c0 > 0) {
      for (int b = 0; b < BLOCK; ++b) {
        scatter(plan[c0 - BLOCK + b], grouped[(c0 / BLOCK + 1) % 2][b], net, c0 - BLOCK + b);
      }
    }
    for (int b = 0; b < BLOCK; ++b) {
      next_state[c0 + b] = energy_input_and_firing(p, net, c0 + b, ref_per[b]);
    }
    alignas(64) double des[BLOCK][MNT];
    for (int b = 0; b < BLOCK; ++b) cell_levels(p, net, c0 + b, des[b]);
    GrowthTables growth[BLOCK];
    for (int b = 0; b < BLOCK; ++b) prepare_growth(factors, net, c0 + b, growth[b]);
    const BlockFactors f{p, plan + c0, g, net.SynWei + c0, ref_per, des, growth};
    update_block(f, net, c0);
  }
  for (int b = 0; b < BLOCK; ++b) {
    scatter(plan[N_C - BLOCK + b], grouped[(N_C / BLOCK + 1) % 2][b], net, N_C - BLOCK + b);
  }
  // All cells have read the previous states; only now do the new ones take their place.
  for (int c = 0; c < N_C; ++c) net.State[c] = next_state[c];
#endif
}

const char* target_name() { return hwy::TargetName(HWY_TARGET); }

}  // namespace HWY_NAMESPACE
}  // namespace frognet
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace frognet {

HWY_EXPORT(compute_generation);
HWY_EXPORT(target_name);

void compute(const Params& p, Network& net) { HWY_DYNAMIC_DISPATCH(compute_generation)(p, net); }

const char* compute_target() { return HWY_DYNAMIC_DISPATCH(target_name)(); }

}  // namespace frognet
#endif
