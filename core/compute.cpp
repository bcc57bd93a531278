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
using DI32 = hn::Rebind<int32_t, D>;  // flags as stored
using DI = hn::RebindToSigned<D>;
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
  uint8_t slot[POSITIONS] = {};  // slot of each position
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
    if (count[k] == 0) continue;
    plan.run[plan.runs++] = KindRun{k, position, count[k]};
    next[k] = position;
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

// The slots of a block of cells in their grouped order, as the pass over them works on them.
constexpr int BLOCK = 10;
static_assert(N_C % BLOCK == 0);
struct GroupedSlots {
  alignas(64) float primary[POSITIONS];    // SyNt1
  alignas(64) float secondary[POSITIONS];  // SyNt2
  alignas(64) float weight[POSITIONS];     // SynWei
  alignas(64) int32_t delivers[POSITIONS];  // -1 where the source fired
};

HWY_INLINE VD rounded_to_float(VD v) {
  const D d;
  const DF df;
  return hn::PromoteTo(d, hn::DemoteTo(df, v));
}

// Whether each cell fired in the previous generation; the entry after the last cell stands
// for every source that is no cell (an empty slot's -1), which never fires.
struct FiredCells {
  bool fired[N_C + 1] = {};
  bool of(int src) const {
    return fired[static_cast<unsigned>(src) < static_cast<unsigned>(N_C) ? src : N_C];
  }
};

FiredCells fired_cells(const Network& net) {
  FiredCells f;
  for (int c = 0; c < N_C; ++c) f.fired[c] = net.State[c] == 0;
  return f;
}

// Step 1 and step 2.1: the slots copied into the grouped order, then delivery from the sources
// that fired into the cell's levels, each kind's slots in slot order (the level of a kind is a
// chain of roundings).
void gather_and_deliver(const Params& p, const CellPlan& plan, const FiredCells& fired,
                        Network& net, int c, int ref_per, GroupedSlots& g) {
  for (int r = 0; r < plan.runs; ++r) {
    const KindRun run = plan.run[r];
    for (int i = run.first; i < run.first + run.count; ++i) {
      const int j = plan.slot[i];
      g.primary[i] = net.SyNt1[c][j];
      g.secondary[i] = net.SyNt2[c][j];
      g.weight[i] = net.SynWei[c][j];
      g.delivers[i] = -static_cast<int32_t>(fired.of(net.Syn[c][j]));
    }
  }
  for (int r = 0; r < plan.runs; ++r) {
    const KindRun run = plan.run[r];
    const double ref_per_n = p.REF_PERn[run.kind][ref_per];
    float level = net.NtInp1[c][run.kind];
    for (int i = run.first; i < run.first + run.count; ++i) {
      // Rarely more than a few deliver: a branch costs less than a chain of selects.
      if (g.delivers[i] != 0) level = added(level, static_cast<double>(g.weight[i]) * ref_per_n);
    }
    net.NtInp1[c][run.kind] = level;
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
// is formed once per kind and cell, in the same order; the factors after k follow per synapse.
struct GrowthFactors {
  double own;          // FOR[k][k]
  double prefix;       // the product of the factors of the kinds below k
  double after[MNT];   // [s]: the factor of kind s, for s > k
};

GrowthFactors growth_factors(const Params& p, const double normalised[MNT], int k) {
  GrowthFactors g{p.FOR[k][k], 1.0, {}};
  for (int s = 0; s < MNT; ++s) {
    const double factor = normalised[s] * p.FOR[k][s];
    if (s < k) g.prefix = factor * g.prefix;
    if (s > k) g.after[s] = factor;
  }
  return g;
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

// Step 2.2 and step 11 for one kind's slots of a cell, a vector at a time.
template <bool kGrowth>
void update_run(const Params& p, const CellPlan& plan, const KindRun& run, double des,
                const GrowthFactors& growth, int ref_per, float* weights, GroupedSlots& g) {
  const D d;
  const DF df;
  const DI di;
  const DI32 di32;
  const size_t N = hn::Lanes(d);
  const int k = run.kind;
  const VD ref_per_n = hn::Set(d, p.REF_PERn[k][ref_per]);
  const VD hl_t = hn::Set(d, p.HL_T[k]), hl_p = hn::Set(d, p.HL_P[k]), hl_s = hn::Set(d, p.HL_S[k]);
  const VD surviving = hn::Set(d, des);
  for (int i = run.first; i < run.first + run.count; i += static_cast<int>(N)) {
    VD primary = hn::PromoteTo(d, hn::Load(df, g.primary + i));
    VD secondary = hn::PromoteTo(d, hn::Load(df, g.secondary + i));
    const VD weight = hn::PromoteTo(d, hn::Load(df, g.weight + i));
    const auto delivers = hn::RebindMask(
        d, hn::Ne(hn::PromoteTo(di, hn::Load(di32, g.delivers + i)), hn::Zero(di)));
    primary = hn::IfThenElse(delivers, rounded_to_float(hn::Add(primary, hn::Mul(weight, ref_per_n))),
                             primary);
    secondary = rounded_to_float(hn::Add(secondary, hn::Mul(primary, hl_t)));
    secondary = rounded_to_float(hn::Mul(secondary, surviving));
    if constexpr (kGrowth) {
      VD synAct = hn::Mul(hn::Mul(secondary, hn::Set(d, growth.own)), hn::Set(d, growth.prefix));
      for (int s = k + 1; s < MNT; ++s) synAct = hn::Mul(hn::Set(d, growth.after[s]), synAct);
      const auto in_run = hn::FirstN(d, static_cast<size_t>(run.first + run.count - i));
      const auto candidates =
          hn::And(hn::And(in_run, hn::Gt(synAct, hn::Set(d, 1.0))), log_may_exceed_lanes(synAct, weight));
      if (!hn::AllFalse(d, candidates)) grow_where_larger(candidates, synAct, plan.slot + i, weights);
    }
    hn::Store(hn::DemoteTo(df, hn::Mul(primary, hl_p)), df, g.primary + i);
    hn::Store(hn::DemoteTo(df, hn::Mul(secondary, hl_s)), df, g.secondary + i);
  }
}

// Step 2.2 and step 11 for every grouped slot of the cell, then the slots copied back.
void update_slots(const Params& p, const CellPlan& plan, Network& net, int c, int ref_per,
                  const double des[MNT], GroupedSlots& g) {
  const int cell_typ = net.Type[c];
  const bool any_growth = is_kind(cell_typ);
  double normalised[MNT];
  if (any_growth) {
    for (int s = 0; s < MNT; ++s) {
      normalised[s] = static_cast<double>(net.NtInp2[c][s]) * static_cast<double>(net.SynEq[c][s]);
    }
  }
  for (int r = 0; r < plan.runs; ++r) {
    const KindRun& run = plan.run[r];
    if (any_growth && p.ACTIVE[cell_typ][run.kind] != 0) {
      update_run<true>(p, plan, run, des[run.kind], growth_factors(p, normalised, run.kind),
                       ref_per, net.SynWei[c], g);
    } else {
      update_run<false>(p, plan, run, des[run.kind], GrowthFactors{}, ref_per, net.SynWei[c], g);
    }
  }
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
  const FiredCells fired = fired_cells(net);
  int32_t next_state[N_C];
  // The cells do not read each other's levels, so each step runs for a block of cells before
  // the next: short independent iterations that the processor overlaps, where one cell's steps
  // in a row would form one long chain of dependent operations. A block's slots stay in the
  // first-level cache between the steps.
  GroupedSlots grouped[BLOCK];
  for (int c0 = 0; c0 < N_C; c0 += BLOCK) {
    int ref_per[BLOCK];
    for (int b = 0; b < BLOCK; ++b) ref_per[b] = refractory_column(net.State[c0 + b]);
    for (int b = 0; b < BLOCK; ++b) {
      gather_and_deliver(p, plan[c0 + b], fired, net, c0 + b, ref_per[b], grouped[b]);
    }
    for (int b = 0; b < BLOCK; ++b) {
      next_state[c0 + b] = energy_input_and_firing(p, net, c0 + b, ref_per[b]);
    }
    alignas(64) double des[BLOCK][MNT];
    for (int b = 0; b < BLOCK; ++b) cell_levels(p, net, c0 + b, des[b]);
    for (int b = 0; b < BLOCK; ++b) {
      update_slots(p, plan[c0 + b], net, c0 + b, ref_per[b], des[b], grouped[b]);
    }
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
