// The cell update with the synapse steps run as vector loops over a cell's slots, chosen at
// run time for the widest vector unit the processor has (Google Highway). Every value is formed
// by the same operations in the same order as in compute_reference.cpp, one rounding each, so
// the results are the same to the bit in any vector width.
//
// Per cell: (1) setup; (2) delivery from the sources that fired; (3-10) the cell's own levels:
// energy, gate, firing, transformation, catalysis, surviving fractions, decay; then one pass
// over the slots does the rest of (2) and all of (11): SyNt2 takes SyNt1 x HL_T (no cell step
// reads SyNt2, so this may wait until here), breakdown, growth, decay. (12) commits the states.
//
// No memory lookups per lane: the constants of a slot's kind that change every generation
// (the cell's surviving fractions, its growth bounds) come from eight-entry tables held in
// registers (one permutation per table where a vector has eight lanes, two and a blend where
// it has four), made once per cell; those that depend only on the kinds and the half-lives
// are kept slot by slot from call to call (SlotFactors) and checked at every call; SynEq is
// kept as doubles the same way (SynEqDoubles).

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "model/compute.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "hwy/highway.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "model/compute.h"
#include "model/compute_reference.h"
#include "model/compute_steps.h"

HWY_BEFORE_NAMESPACE();
namespace frognet {
namespace HWY_NAMESPACE {
#if HWY_TARGET != HWY_EMU128 && HWY_TARGET != HWY_SCALAR && !HWY_HAVE_SCALABLE
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using namespace compute_steps;

using D = hn::ScalableTag<double>;
using DF = hn::Rebind<float, D>;      // the float arrays, as many lanes as D
using DI32 = hn::Rebind<int32_t, D>;  // kinds and sources as stored
using DI = hn::RebindToSigned<D>;     // the same, widened to index the double tables
using VD = hn::Vec<D>;
using VI = hn::Vec<DI>;

// The tables that depend only on the parameters, laid out for lookups by kind.
struct KindTables {
  alignas(64) double for_own[MNT];                 // FOR[k][k]
  alignas(64) double for_by_nt[MNT][MNT];          // [s][k]: FOR[k][s]
  alignas(64) int64_t growth_enabled[MNT][MNT];    // [cell type][k]: -1 where ACTIVE != 0
  uint32_t growing_kinds[MNT];                     // [cell type]: bit k where ACTIVE != 0
  // The catalysis sums of each vector of kinds as terms across the lanes: in term i of
  // vector h, the lane of kind k adds the normalised level of kind cat_source[h][i][lane]
  // times cat_factor[h][i][lane]. Each
  // lane's terms are its kinds s with CAT[s][k] != 0 in order, then terms with factor 0 (of
  // its own kind), which add a zero. cat_own: every lane of the term takes its own kind.
  int cat_terms[MNT];                            // [vector]
  alignas(64) int64_t cat_source[MNT][MNT][MNT];  // [vector][term][lane]
  alignas(64) double cat_factor[MNT][MNT][MNT];   // [vector][term][lane]
  bool cat_own[MNT][MNT];                         // [vector][term]
  // CAT[s][k] is finite for every s >= 2 and k < 2: levels of +0 of the kinds from 2 on
  // then add zeros (never a NaN) to the catalysis of kinds 0 and 1.
  bool cat_of_first_two_finite;
  alignas(64) double two_cat[2][MNT];  // [s][lane]: CAT[s][lane % 2], for first_two_kinds_levels
  // Every FOR is 0 or lies within 2^-m .. 2^m in size, m <= 94: a cell whose normalised
  // levels all lie within level_least .. level_most (2^-(95 - m) .. 2^(95 - m)) then has only
  // factors within 2^-95 .. 2^95, and its growth bounds come from for_product
  // (growth_bounds).
  bool for_tame;
  double level_least, level_most;
  alignas(64) double for_product[MNT];  // |FOR[k][0] x .. x FOR[k][7]| x (1 + 2^-21)
  uint32_t for_nonzero_kinds;           // bit k: no FOR[k][s] is 0
};

void prepare_tables(const Params& p, KindTables& t) {
  for (int k = 0; k < MNT; ++k) {
    t.for_own[k] = p.FOR[k][k];
    for (int s = 0; s < MNT; ++s) t.for_by_nt[s][k] = p.FOR[k][s];
  }
  constexpr int N = static_cast<int>(hn::MaxLanes(D()));
  for (int h = 0; h * N < MNT; ++h) {
    t.cat_terms[h] = 0;
    for (int i = h * N; i < h * N + N && i < MNT; ++i) {
      int terms = 0;
      for (int s = 0; s < MNT; ++s) terms += p.CAT[s][i] != 0.0;
      if (terms > t.cat_terms[h]) t.cat_terms[h] = terms;
    }
    for (int n = 0; n < MNT; ++n) {
      t.cat_own[h][n] = true;
      for (int lane = 0; lane < N; ++lane) {
        t.cat_source[h][n][lane] = h * N + lane;
        t.cat_factor[h][n][lane] = 0.0;
      }
    }
    for (int lane = 0; lane < N && h * N + lane < MNT; ++lane) {
      const int k = h * N + lane;
      int n = 0;
      for (int s = 0; s < MNT; ++s) {
        if (p.CAT[s][k] == 0.0) continue;
        t.cat_source[h][n][lane] = s;
        t.cat_factor[h][n][lane] = p.CAT[s][k];
        t.cat_own[h][n] = t.cat_own[h][n] && s == k;
        ++n;
      }
    }
  }
  for (int lane = 0; lane < MNT; ++lane) {
    for (int s = 0; s < 2; ++s) t.two_cat[s][lane] = p.CAT[s][lane % 2];
  }
  t.cat_of_first_two_finite = true;
  for (int s = 2; s < MNT; ++s) {
    for (int k = 0; k < 2; ++k) t.cat_of_first_two_finite = t.cat_of_first_two_finite && std::isfinite(p.CAT[s][k]);
  }
  int m = 0;  // every FOR that is not 0 lies within 2^-m .. 2^m in size
  t.for_tame = true;
  t.for_nonzero_kinds = 0;
  for (int k = 0; k < MNT; ++k) {
    double product = 1.0;
    for (int s = 0; s < MNT; ++s) {
      const double size = std::fabs(p.FOR[k][s]);
      if (!std::isfinite(size)) t.for_tame = false;
      while (t.for_tame && size != 0.0 && (size < std::ldexp(1.0, -m) || size > std::ldexp(1.0, m))) {
        t.for_tame = ++m <= 94;
      }
      product *= size;
    }
    t.for_product[k] = product * (1.0 + 0x1p-21);
    if (product != 0.0) t.for_nonzero_kinds |= 1u << k;
  }
  t.level_least = std::ldexp(1.0, m - 95);
  t.level_most = std::ldexp(1.0, 95 - m);
  for (int type = 0; type < MNT; ++type) {
    t.growing_kinds[type] = 0;
    for (int k = 0; k < MNT; ++k) {
      if (p.ACTIVE[type][k] != 0) t.growing_kinds[type] |= 1u << k;
      t.growth_enabled[type][k] = p.ACTIVE[type][k] != 0 ? -1 : 0;
    }
  }
}

// This thread's tables for this instruction set, made again only when one of the parameter
// tables they come from changed (compared whole, so no change can pass unnoticed).
const KindTables& kind_tables(const Params& p) {
  struct Kept {
    double FOR[MNT][MNT];
    int ACTIVE[MNT][MNT];
    double CAT[MNT][MNT];
    KindTables tables;
  };
  static thread_local std::unique_ptr<Kept> kept;
  const bool same = kept && std::memcmp(kept->FOR, p.FOR, sizeof p.FOR) == 0 &&
                    std::memcmp(kept->ACTIVE, p.ACTIVE, sizeof p.ACTIVE) == 0 &&
                    std::memcmp(kept->CAT, p.CAT, sizeof p.CAT) == 0;
  if (!same) {
    if (!kept) kept = std::make_unique<Kept>();
    std::memcpy(kept->FOR, p.FOR, sizeof p.FOR);
    std::memcpy(kept->ACTIVE, p.ACTIVE, sizeof p.ACTIVE);
    std::memcpy(kept->CAT, p.CAT, sizeof p.CAT);
    prepare_tables(p, kept->tables);
  }
  return kept->tables;
}

// The lanes' kinds (0..7) made ready for table lookups: the position of each kind within a
// table of as many entries as a vector has lanes, and which such table holds it.
constexpr size_t PARTS = MNT / hn::MaxLanes(D()) > 0 ? MNT / hn::MaxLanes(D()) : 1;
static_assert(hn::MaxLanes(D()) >= MNT || MNT % hn::MaxLanes(D()) == 0);
struct KindIndex {
  decltype(hn::IndicesFromVec(D(), hn::Zero(DI()))) within;
  hn::Mask<D> in_part[PARTS];
};

HWY_INLINE KindIndex kind_index(VI kind) {
  const D d;
  const DI di;
  constexpr int64_t PART = static_cast<int64_t>(MNT / PARTS);
  KindIndex k{hn::IndicesFromVec(d, hn::And(kind, hn::Set(di, PART - 1))), {}};
  for (size_t t = 1; t < PARTS; ++t) {
    k.in_part[t] = hn::RebindMask(d, hn::Gt(kind, hn::Set(di, static_cast<int64_t>(t) * PART - 1)));
  }
  return k;
}

// Each lane's entry of an eight-entry table, by the lane's kind: a permutation of the table's
// registers, no memory access per lane.
HWY_INLINE VD by_kind(const double* table, const KindIndex& k) {
  const D d;
  constexpr size_t PART = MNT / PARTS;
  VD v = hn::TableLookupLanes(hn::LoadU(d, table), k.within);
  for (size_t t = 1; t < PARTS; ++t) {
    v = hn::IfThenElse(k.in_part[t], hn::TableLookupLanes(hn::LoadU(d, table + t * PART), k.within), v);
  }
  return v;
}

// The decay factors of each slot's kind, slot by slot, so that the slot pass loads them
// instead of permuting tables (permutations are the scarce unit on some processors: one
// port on Zen 3). They depend only on the kinds and the half-lives; compute() checks both at
// every call and makes again what no longer matches, whoever changed the arrays.
//
// Kept in compact rows, a cell's used slots rounded up to whole vectors of 32-bit lanes one
// after the other, so that the few used slots of the cells take as few cache lines as they
// can (a generation's arrays do not all fit the first-level cache).
struct SlotFactors {
  bool made = false;
  double hl_t[MNT] = {}, hl_p[MNT] = {}, hl_s[MNT] = {};  // the factors they were made from
  int32_t syn_num[N_C] = {};                              // the slot counts they were laid out for
  static constexpr size_t STEP = hn::MaxLanes(hn::ScalableTag<int32_t>());
  static_assert(STEP % hn::MaxLanes(D()) == 0 && STEP <= MAX_SYN);
  static constexpr size_t ROW = (MAX_SYN + STEP - 1) / STEP * STEP;
  int start[N_C + 1] = {};  // cell c's row: start[c] .. start[c + 1]
  alignas(64) int32_t syn_type[N_C * ROW] = {};  // the kinds they were made from
  alignas(64) double hl_t_of[N_C * ROW] = {};    // HL_T of each slot's kind
  alignas(64) double hl_p_of[N_C * ROW] = {};
  alignas(64) double hl_s_of[N_C * ROW] = {};
  // Bit k: a cell's levels of kind k that are +0 stay +0 through steps 6 to 10 (HL_T is
  // finite, HL_P and HL_S are finite and not negative).
  uint32_t zero_stays_zero = 0;
  alignas(64) double two_hl_t[MNT] = {}, two_hl_p[MNT] = {}, two_hl_s[MNT] = {};  // [lane]: of kind lane % 2
  int known_before[N_C] = {};  // the slots before this one are all of a kind 0..7
};

void make_row(const Params& p, const Network& net, int c, SlotFactors& f) {
  f.known_before[c] = MAX_SYN;
  for (int j = MAX_SYN - 1; j >= 0; --j) {
    if (!is_kind(net.SynType[c][j])) f.known_before[c] = j;
  }
  const int at = f.start[c];
  for (int j = 0; j < f.start[c + 1] - at; ++j) {
    // A row rounded up past the 36 slots holds slots that take part in nothing.
    const int k = j < MAX_SYN ? net.SynType[c][j] : -1;
    f.syn_type[at + j] = k;
    const int known = is_kind(k) ? k : 0;  // other slots take part in nothing
    f.hl_t_of[at + j] = p.HL_T[known];
    f.hl_p_of[at + j] = p.HL_P[known];
    f.hl_s_of[at + j] = p.HL_S[known];
  }
}

// This thread's slot factors for this instruction set, brought in step with the half-lives
// and laid out for the slot counts; the kinds of the used slots are checked row by row where
// the slot pass reads them (same_kinds), and a row made again before it is used. Slots past
// the used ones are read by no step, so their factors may lag until they are used. Made on
// the heap at a thread's first call: as thread-local storage they would take their size in
// every thread of the program, for every instruction set.
SlotFactors& slot_factors(const Params& p, const Network& net) {
  static thread_local std::unique_ptr<SlotFactors> kept;
  if (!kept) kept = std::make_unique<SlotFactors>();
  SlotFactors& f = *kept;
  const bool same_factors = std::memcmp(f.hl_t, p.HL_T, sizeof f.hl_t) == 0 &&
                            std::memcmp(f.hl_p, p.HL_P, sizeof f.hl_p) == 0 &&
                            std::memcmp(f.hl_s, p.HL_S, sizeof f.hl_s) == 0;
  const bool same_counts = std::memcmp(f.syn_num, net.SynNum, sizeof f.syn_num) == 0;
  if (!f.made || !same_factors || !same_counts) {
    std::memcpy(f.hl_t, p.HL_T, sizeof f.hl_t);
    std::memcpy(f.hl_p, p.HL_P, sizeof f.hl_p);
    std::memcpy(f.hl_s, p.HL_S, sizeof f.hl_s);
    std::memcpy(f.syn_num, net.SynNum, sizeof f.syn_num);
    f.zero_stays_zero = 0;
    for (int lane = 0; lane < MNT; ++lane) {
      f.two_hl_t[lane] = p.HL_T[lane % 2];
      f.two_hl_p[lane] = p.HL_P[lane % 2];
      f.two_hl_s[lane] = p.HL_S[lane % 2];
    }
    for (int k = 0; k < MNT; ++k) {
      const bool stays = std::isfinite(p.HL_T[k]) && std::isfinite(p.HL_P[k]) && !std::signbit(p.HL_P[k]) &&
                         std::isfinite(p.HL_S[k]) && !std::signbit(p.HL_S[k]);
      if (stays) f.zero_stays_zero |= 1u << k;
    }
    constexpr int STEP = static_cast<int>(SlotFactors::STEP);
    f.start[0] = 0;
    for (int c = 0; c < N_C; ++c) f.start[c + 1] = f.start[c] + (used_slots(net, c) + STEP - 1) / STEP * STEP;
    for (int c = 0; c < N_C; ++c) make_row(p, net, c, f);
    f.made = true;
  }
  return f;
}

// SynEq as doubles, for the steps that multiply levels by it, so that they load it instead
// of converting it (conversions are the scarce operations here). Made again whenever SynEq
// differs from the copy it was made from, whoever changed it.
struct SynEqDoubles {
  bool made = false;
  float from[N_C][MNT] = {};
  alignas(64) double of[N_C][MNT] = {};
  bool others_finite[N_C] = {};  // SynEq of kinds 2..7 is finite
};

const SynEqDoubles& syn_eq_doubles(const Network& net) {
  static thread_local std::unique_ptr<SynEqDoubles> kept;
  if (!kept) kept = std::make_unique<SynEqDoubles>();
  SynEqDoubles& e = *kept;
  if (!e.made || std::memcmp(e.from, net.SynEq, sizeof e.from) != 0) {
    std::memcpy(e.from, net.SynEq, sizeof e.from);
    for (int c = 0; c < N_C; ++c) {
      e.others_finite[c] = true;
      for (int t = 0; t < MNT; ++t) {
        e.of[c][t] = static_cast<double>(net.SynEq[c][t]);
        if (t >= 2) e.others_finite[c] = e.others_finite[c] && std::isfinite(e.of[c][t]);
      }
    }
    e.made = true;
  }
  return e;
}

HWY_INLINE VD rounded_to_float(VD v) {
  const D d;
  const DF df;
  return hn::PromoteTo(d, hn::DemoteTo(df, v));
}

// The cells that fired in the previous generation, as bits of four 32-bit words (bit c % 32
// of word c / 32), the words padded with zeros to a vector: a table for one permutation.
using DW = hn::ScalableTag<uint32_t>;
static_assert(hn::MaxLanes(DW()) >= 4 && hn::MaxLanes(DW()) <= MAX_SYN);
struct FiredCells {
  alignas(64) uint32_t words[hn::MaxLanes(DW())] = {};
};

FiredCells fired_cells(const Network& net) {
  const hn::CappedTag<int32_t, 8> di;  // at most eight lanes: one byte of mask bits
  const size_t N = hn::Lanes(di);
  static_assert(32 % hn::MaxLanes(hn::CappedTag<int32_t, 8>()) == 0);
  FiredCells f;
  int c = 0;
  for (; c + static_cast<int>(N) <= N_C; c += static_cast<int>(N)) {
    uint8_t bits[8] = {};
    hn::StoreMaskBits(di, hn::Eq(hn::LoadU(di, net.State + c), hn::Zero(di)), bits);
    f.words[c / 32] |= static_cast<uint32_t>(bits[0]) << (c % 32);
  }
  for (; c < N_C; ++c) f.words[c / 32] |= static_cast<uint32_t>(net.State[c] == 0) << (c % 32);
  return f;
}

// A cell's slots are read and written in place, a vector at a time. Where the last vector
// would reach past the row (36 slots in vectors of 8), it ends with the row instead and
// overlaps the vector before it (update_vectors, kLastEndsWithRow); the two are loaded
// before either is stored, so the lanes they share are formed twice from the same values
// and stored twice with the same bits. A vector reaching past the row would have to be
// stored masked, and such a store, overlapping the next row's first load a moment later,
// keeps that load from taking its bytes from the store (it waits for the cache instead).
static_assert(hn::MaxLanes(D()) <= MAX_SYN);

// The slots from j on that take part: used, and of a kind 0..7 (a damaged table may hold
// others; such slots are left as they are). Iota stores and reloads on some targets, so the
// lane numbers are formed once and compared with an offset count.
HWY_INLINE hn::Mask<DI32> takes_part_32(hn::Vec<DI32> kind, int used, size_t j) {
  const DI32 di32;
  const auto in_use = hn::Lt(hn::Iota(di32, 0), hn::Set(di32, used - static_cast<int32_t>(j)));
  const auto known = hn::And(hn::Gt(kind, hn::Set(di32, -1)), hn::Lt(kind, hn::Set(di32, MNT)));
  return hn::And(in_use, known);
}

// Calls step(at) for vectors of N slots that cover a row's used ones: at = 0, N, 2N, .., the
// last vector ending with the row and overlapping the one before (its lanes below the end of
// that one give the same results again). A full row, the common case, has a count the
// compiler knows and lays out step after step.
template <size_t N, class Step>
HWY_INLINE void for_each_vector(int used, const Step& step) {
  static_assert(N <= MAX_SYN);
  const auto at = [](size_t j) { return j + N <= static_cast<size_t>(MAX_SYN) ? j : MAX_SYN - N; };
  if (used == MAX_SYN) {
    for (size_t j = 0; j < static_cast<size_t>(MAX_SYN); j += N) step(at(j));
  } else {
    for (size_t j = 0; j < static_cast<size_t>(used); j += N) step(at(j));
  }
}

// Step 2.1. Which slots deliver is found a vector at a time (here, as bits), from the sources
// alone; they then deliver one by one in slot order (deliver), since the cell's level of each
// kind is a chain of roundings, and only those of a kind 0..7 (a damaged table may hold
// others). About one slot in seven delivers: one by one costs less than a vector pass over
// all of them. The kinds are read here only for the slots that deliver: the slot pass reads
// them all, and checks them there (same_kinds), so that each row is brought into the cache
// once per generation.
uint64_t delivering_slots(const FiredCells& fired, const Network& net, int c, int used) {
  const DW dw;
  const hn::RebindToSigned<DW> di;
  const size_t N = hn::Lanes(dw);
  const auto words = hn::Load(dw, fired.words);
  uint64_t delivering = 0;  // bit j: slot j delivers, or lies past the used slots
  for_each_vector<hn::MaxLanes(DW())>(used, [&](size_t at) {
    // A source that is no cell (an empty slot's -1) reads a bit past cell 99, which is 0.
    const auto src = hn::Min(hn::BitCast(dw, hn::LoadU(di, net.Syn[c] + at)), hn::Set(dw, 127));
    const auto word = hn::TableLookupLanes(words, hn::IndicesFromVec(dw, hn::ShiftRight<5>(src)));
    // The source's bit, s % 32, moved to the sign: shifted left by 31 - s % 32.
    const auto fired_bit = hn::Shl(word, hn::AndNot(src, hn::Set(dw, 31)));
    const auto delivers = hn::Lt(hn::BitCast(di, fired_bit), hn::Zero(di));
    uint8_t bytes[8] = {};
    hn::StoreMaskBits(di, delivers, bytes);
    // Byte by byte: one wide load of narrower stores would wait for them to reach the cache.
    uint64_t lanes = 0;
    for (size_t b = 0; b < (N + 7) / 8; ++b) lanes |= uint64_t{bytes[b]} << (8 * b);
    delivering |= lanes << at;
  });
  // The slots past the used ones keep the sources they last had, which deliver nothing.
  return delivering & ((uint64_t{1} << used) - 1);
}

// Whether a cell's used slots hold the kinds its slot factors were made from, compared a
// vector at a time (the last vector ends with the row, overlapping the one before; slots past
// the used ones may take part in the comparison, which then only makes a row again that
// needed it not).
bool same_kinds(const Network& net, const SlotFactors& f, int c, int used) {
  const hn::ScalableTag<int32_t> di;
  const int32_t* now = net.SynType[c];
  const int32_t* kept = f.syn_type + f.start[c];  // a row of whole vectors
  auto differ = hn::Zero(di);
  for_each_vector<hn::MaxLanes(hn::ScalableTag<int32_t>())>(used, [&](size_t at) {
    differ = hn::Or(differ, hn::Xor(hn::LoadU(di, now + at), hn::LoadU(di, kept + at)));
  });
  return hn::AllTrue(di, hn::Eq(differ, hn::Zero(di)));
}

void deliver(const Params& p, Network& net, int c, uint64_t delivering, int ref_per) {
  for (; delivering != 0; delivering &= delivering - 1) {
    const int j = std::countr_zero(delivering);
    const int syn_typ = net.SynType[c][j];
    if (!is_kind(syn_typ)) continue;  // takes part in nothing
    const double amount = static_cast<double>(net.SynWei[c][j]) * p.REF_PERn[syn_typ][ref_per];
    net.NtInp1[c][syn_typ] = added(net.NtInp1[c][syn_typ], amount);
    net.SyNt1[c][j] = added(net.SyNt1[c][j], amount);
  }
}

// Steps 3 to 5, a lane per cell: the energy term and the sum past the gate are chains of
// dependent roundings within a cell, so cells side by side fill the lanes. The terms that
// need table entries by state and type are formed cell by cell for all cells first, so that
// no vector load of them waits on the narrow stores that formed them; the normalised levels
// are formed a cell per vector and turned into a kind per vector in registers. The sum past
// the gate is formed in any case (it has no side effects) and used only above the gate; no
// branch depends on the levels. Writes the cells' next states.
using DC = hn::CappedTag<double, 4>;
using VC = hn::Vec<DC>;
static_assert(N_C % hn::MaxLanes(DC()) == 0 && MNT % hn::MaxLanes(DC()) == 0);

// rows[i] lane j becomes rows[j] lane i.
HWY_INLINE void transpose(VC (&rows)[hn::MaxLanes(DC())]) {
  constexpr size_t N = hn::MaxLanes(DC());
  static_assert(N == 2 || N == 4);
  if constexpr (N == 2) {
    const VC r0 = hn::InterleaveLower(rows[0], rows[1]);
    rows[1] = hn::InterleaveUpper(DC(), rows[0], rows[1]);
    rows[0] = r0;
  } else {
    const VC t0 = hn::InterleaveLower(rows[0], rows[1]);  // 0:0 1:0 0:2 1:2
    const VC t1 = hn::InterleaveUpper(DC(), rows[0], rows[1]);
    const VC t2 = hn::InterleaveLower(rows[2], rows[3]);
    const VC t3 = hn::InterleaveUpper(DC(), rows[2], rows[3]);
    rows[0] = hn::ConcatLowerLower(DC(), t2, t0);
    rows[1] = hn::ConcatLowerLower(DC(), t3, t1);
    rows[2] = hn::ConcatUpperUpper(DC(), t2, t0);
    rows[3] = hn::ConcatUpperUpper(DC(), t3, t1);
  }
}

void energy_input_and_firing(const Params& p, const SynEqDoubles& syn_eq, Network& net,
                             int32_t* next_state) {
  const DC d;
  const hn::Rebind<float, DC> df;
  constexpr size_t N = hn::MaxLanes(DC());
  alignas(64) double term[N_C];       // the energy term
  alignas(64) double threshold[N_C];  // NT_TH of the cell's type (of type 0 if it has none)
  bool known_type[N_C];
  for (int c = 0; c < N_C; ++c) {
    const int ref_per = refractory_column(net.State[c]);
    float* level1 = net.NtInp1[c];
    level1[0] = added(level1[0], p.REF_PERn[0][ref_per] * p.ATP);
    term[c] = static_cast<double>(level1[0]) * p.REF_PERc[0][ref_per] * p.NT_PO[0];
    // A type outside 0..7 (only a bad edit) has no threshold: such a cell stays silent.
    const int cell_typ = net.Type[c];
    known_type[c] = is_kind(cell_typ);
    threshold[c] = p.NT_TH[known_type[c] ? cell_typ : 0];
  }
  for (size_t c0 = 0; c0 < static_cast<size_t>(N_C); c0 += N) {
    const VC energy_term = hn::Load(d, term + c0);
    VC sum = hn::Add(hn::PromoteTo(d, hn::LoadU(df, net.AuxInp + c0)), energy_term);
    for (size_t t0 = 0; t0 < static_cast<size_t>(MNT); t0 += N) {
      VC normalised[N];  // first [cell][kind t0 + lane], then [kind t0 + i][cell]
      for (size_t i = 0; i < N; ++i) {
        normalised[i] = hn::Mul(hn::PromoteTo(d, hn::LoadU(df, net.NtInp1[c0 + i] + t0)),
                                hn::LoadU(d, syn_eq.of[c0 + i] + t0));
      }
      transpose(normalised);
      for (size_t i = t0 == 0 ? 1 : 0; i < N; ++i) {
        sum = hn::Add(hn::Mul(normalised[i], hn::Set(d, p.NT_PO[t0 + i])), sum);
      }
    }
    const VC tot_inp = hn::IfThenElse(hn::Gt(energy_term, hn::Set(d, ENERGY_GATE)), sum, energy_term);
    uint8_t below[8] = {};
    hn::StoreMaskBits(d, hn::Gt(hn::Load(d, threshold + c0), tot_inp), below);
    for (size_t i = 0; i < N; ++i) {
      const size_t c = c0 + i;
      const bool fires = known_type[c] && (below[0] >> i & 1) == 0;
      const int32_t state = net.State[c];
      float* level1 = net.NtInp1[c];
      net.LastTir[c] = fires ? state : net.LastTir[c];
      level1[0] = fires ? added(level1[0], -p.LAC) : level1[0];
      level1[1] = fires ? added(level1[1], p.LAC) : level1[1];
      next_state[c] = fires ? 0 : one_more_silent_generation(state);
    }
  }
}

// Step 8: the fraction of a secondary level that survives what breaks it down; 0 where the
// level is not positive or breaks down whole.
HWY_INLINE VD surviving_fraction(VD level, VD broken) {
  const D d;
  const auto positive = hn::Gt(level, hn::Zero(d));
  const auto survives = hn::And(positive, hn::Ge(level, broken));
  // Divided by 1 where the level is not positive; that quotient is never used.
  const VD fraction = hn::Div(hn::Sub(level, broken), hn::IfThenElse(positive, level, hn::Set(d, 1.0)));
  return hn::IfThenElseZero(survives, fraction);
}

// Steps 6 to 10: transformation, catalytic breakdown, surviving fractions (left in des), decay.
// For G cells from c0 on, each step written for all of them together: the catalysis is a chain
// of eight additions and the fraction a division, so one cell alone would leave the processor
// waiting on them.
template <size_t G>
void cell_levels(const Params& p, const KindTables& tables, const SlotFactors& slots,
                 const SynEqDoubles& syn_eq, Network& net, int c0, double (*des)[MNT]) {
  const D d;
  const DF df;
  constexpr size_t N = hn::MaxLanes(D());
  constexpr size_t H = (MNT + N - 1) / N;  // vectors per cell
  // Kinds whose levels are +0 in all G cells (kinds that none of their synapses deliver:
  // most of the sample network's cells have no synapses) keep them at +0 where zero_stays_zero
  // says so: their fractions are 0 and nothing else of them is formed or stored. Their
  // normalised levels (+0 times SynEq, a NaN where SynEq is not finite) still take part in
  // the catalysis of the other kinds.
  bool idle[H];
  for (size_t h = 0; h < H; ++h) {
    constexpr uint32_t HALF = (1u << N) - 1;
    idle[h] = (slots.zero_stays_zero >> (h * N) & HALF) == HALF;
    if (!idle[h]) continue;
    const hn::RebindToSigned<DF> di32;
    auto bits = hn::Zero(di32);
    for (size_t g = 0; g < G; ++g) {
      const int c = c0 + static_cast<int>(g);
      bits = hn::Or(bits, hn::Or(hn::BitCast(di32, hn::LoadU(df, net.NtInp1[c] + h * N)),
                                 hn::BitCast(di32, hn::LoadU(df, net.NtInp2[c] + h * N))));
    }
    idle[h] = hn::AllTrue(di32, hn::Eq(bits, hn::Zero(di32)));
  }
  VD primary[G][H], level[G][H];  // NtInp1 as it stays until the decay, NtInp2 transformed
  VD normalised[G][H];
  for (size_t g = 0; g < G; ++g) {
    const int c = c0 + static_cast<int>(g);
    for (size_t h = 0; h < H; ++h) {
      const size_t t = h * N;
      if (idle[h]) {
        level[g][h] = hn::Zero(d);
        normalised[g][h] = hn::Mul(level[g][h], hn::LoadU(d, syn_eq.of[c] + t));
        continue;
      }
      primary[g][h] = hn::PromoteTo(d, hn::LoadU(df, net.NtInp1[c] + t));
      const VD secondary = hn::PromoteTo(d, hn::LoadU(df, net.NtInp2[c] + t));
      level[g][h] = rounded_to_float(hn::Add(secondary, hn::Mul(primary[g][h], hn::LoadU(d, p.HL_T + t))));
      // Exact: the product of two floats fits a double.
      normalised[g][h] = hn::Mul(level[g][h], hn::LoadU(d, syn_eq.of[c] + t));
    }
  }
  VD broken[G][H];
  for (size_t g = 0; g < G; ++g) {
    for (size_t h = 0; h < H; ++h) broken[g][h] = hn::Zero(d);
  }
  // A term with CAT 0 adds a zero to the sum, which changes no bit of it (the sum starts at
  // +0 and cannot become -0), as long as the level is finite (else it adds NaN). So where
  // all the levels are finite only the kinds with some CAT in this vector take part.
  auto finite = hn::IsFinite(normalised[0][0]);
  for (size_t g = 0; g < G; ++g) {
    for (size_t h = 0; h < H; ++h) finite = hn::And(finite, hn::IsFinite(normalised[g][h]));
  }
  if (hn::AllTrue(d, finite)) {
    // Each lane's terms with CAT != 0, across the lanes; most are a kind's own (CAT's
    // diagonal), which needs no lookup.
    for (size_t h = 0; h < H; ++h) {
      if (idle[h]) continue;
      for (int n = 0; n < tables.cat_terms[h]; ++n) {
        const VD factor = hn::Load(d, tables.cat_factor[h][n]);
        if (tables.cat_own[h][n]) {
          for (size_t g = 0; g < G; ++g) broken[g][h] = hn::Add(broken[g][h], hn::Mul(normalised[g][h], factor));
          continue;
        }
        const KindIndex source = kind_index(hn::Load(DI(), tables.cat_source[h][n]));
        for (size_t g = 0; g < G; ++g) {
          VD v = hn::TableLookupLanes(normalised[g][0], source.within);
          for (size_t part = 1; part < PARTS; ++part) {
            v = hn::IfThenElse(source.in_part[part], hn::TableLookupLanes(normalised[g][part], source.within), v);
          }
          broken[g][h] = hn::Add(broken[g][h], hn::Mul(v, factor));
        }
      }
    }
  } else {
    // A level that is not finite makes every term of its kind count.
    alignas(64) double level_of[G][MNT];
    for (size_t g = 0; g < G; ++g) {
      for (size_t h = 0; h < H; ++h) hn::Store(normalised[g][h], d, level_of[g] + h * N);
    }
    for (size_t h = 0; h < H; ++h) {
      if (idle[h]) continue;
      for (int s = 0; s < MNT; ++s) {
        const VD cat = hn::LoadU(d, p.CAT[s] + h * N);
        for (size_t g = 0; g < G; ++g) {
          broken[g][h] = hn::Add(broken[g][h], hn::Mul(hn::Set(d, level_of[g][s]), cat));
        }
      }
    }
  }
  for (size_t g = 0; g < G; ++g) {
    const int c = c0 + static_cast<int>(g);
    float* level1 = net.NtInp1[c];
    float* level2 = net.NtInp2[c];
    for (size_t h = 0; h < H; ++h) {
      const size_t t = h * N;
      if (idle[h]) {
        hn::StoreU(hn::Zero(d), d, des[g] + t);
        continue;
      }
      const VD lv = level[g][h];
      const VD kept = surviving_fraction(lv, broken[g][h]);
      hn::StoreU(kept, d, des[g] + t);
      hn::StoreU(hn::DemoteTo(df, hn::Mul(primary[g][h], hn::LoadU(d, p.HL_P + t))), df, level1 + t);
      const VD broken_down = rounded_to_float(hn::Mul(lv, kept));
      hn::StoreU(hn::DemoteTo(df, hn::Mul(broken_down, hn::LoadU(d, p.HL_S + t))), df, level2 + t);
    }
    net.AuxInp[c] = scaled(net.AuxInp[c], p.HL_A);
  }
}

// Kinds 0 and 1 of cells side by side, two lanes per cell (lane 2i kind 0, lane 2i + 1 kind 1
// of the cell i from the first), loaded and stored 64 bits per cell.
template <class DT, typename T>
HWY_INLINE hn::Vec<DT> load_first_two(DT dt, const T (*rows)[MNT]) {
  if constexpr (hn::MaxLanes(DT()) == 2) {
    return hn::LoadU(dt, rows[0]);
  } else {
    const hn::Half<DT> dh;
    return hn::Combine(dt, load_first_two(dh, rows + hn::MaxLanes(dh) / 2), load_first_two(dh, rows));
  }
}
template <class DT, typename T>
HWY_INLINE void store_first_two(DT dt, hn::Vec<DT> v, T (*rows)[MNT]) {
  if constexpr (hn::MaxLanes(DT()) == 2) {
    hn::StoreU(v, dt, rows[0]);
  } else {
    const hn::Half<DT> dh;
    store_first_two(dh, hn::LowerHalf(dh, v), rows);
    store_first_two(dh, hn::UpperHalf(dh, v), rows + hn::MaxLanes(dh) / 2);
  }
}

// Whether steps 6 to 10 of cells c0 .. c0 + G - 1 come down to their kinds 0 and 1: the
// levels of every other kind are +0 and stay so (zero_stays_zero), and their normalised
// levels (+0 times a finite SynEq) times CAT (finite) add zeros to the catalysis of kinds 0
// and 1. Most of the sample network's cells have no synapses, and only those two kinds.
template <size_t G>
bool first_two_kinds_only(const KindTables& tables, const SlotFactors& slots, const SynEqDoubles& syn_eq,
                          const Network& net, int c0) {
  constexpr uint32_t OTHERS = ((1u << MNT) - 1) & ~3u;
  if (!tables.cat_of_first_two_finite || (slots.zero_stays_zero & OTHERS) != OTHERS) return false;
  const DF df;
  const hn::RebindToSigned<DF> di32;
  const size_t N = hn::Lanes(df);
  // Cell by cell, so that a network whose cells use many kinds (the full one) gives up at once.
  for (size_t g = 0; g < G; ++g) {
    const int c = c0 + static_cast<int>(g);
    if (!syn_eq.others_finite[c]) return false;
    auto bits = hn::Zero(di32);
    for (size_t t = 0; t < static_cast<size_t>(MNT); t += N) {
      auto here = hn::Or(hn::BitCast(di32, hn::LoadU(df, net.NtInp1[c] + t)),
                         hn::BitCast(di32, hn::LoadU(df, net.NtInp2[c] + t)));
      if (t == 0) here = hn::IfThenZeroElse(hn::FirstN(di32, 2), here);  // kinds 0 and 1 may be anything
      bits = hn::Or(bits, here);
    }
    if (!hn::AllTrue(di32, hn::Eq(bits, hn::Zero(di32)))) return false;
  }
  return true;
}

// Steps 6 to 10 for G cells that first_two_kinds_only accepts: the same operations as
// cell_levels on the lanes of kinds 0 and 1, half as many vectors. The catalysis of both
// kinds takes the terms of kinds 0 and 1 in order (the others add zeros); the other kinds'
// levels stay +0 and their fractions are 0.
template <size_t G>
void first_two_kinds_levels(const Params& p, const KindTables& tables, const SlotFactors& slots,
                            const SynEqDoubles& syn_eq, Network& net, int c0, double (*des)[MNT]) {
  const D d;
  const DF df;
  constexpr size_t CELLS = hn::MaxLanes(D()) / 2;  // cells per vector
  static_assert(G % CELLS == 0);
  const VD hl_t = hn::Load(d, slots.two_hl_t), hl_p = hn::Load(d, slots.two_hl_p), hl_s = hn::Load(d, slots.two_hl_s);
  const VD cat0 = hn::Load(d, tables.two_cat[0]), cat1 = hn::Load(d, tables.two_cat[1]);
  for (size_t g = 0; g < G; g += CELLS) {
    const int c = c0 + static_cast<int>(g);
    const VD primary = hn::PromoteTo(d, load_first_two(df, net.NtInp1 + c));
    const VD secondary = hn::PromoteTo(d, load_first_two(df, net.NtInp2 + c));
    const VD level = rounded_to_float(hn::Add(secondary, hn::Mul(primary, hl_t)));
    const VD normalised = hn::Mul(level, load_first_two(d, syn_eq.of + c));  // exact
    // Each lane's terms of kind 0, then of kind 1: the cell's even lane, then its odd one.
    const VD of_kind0 = hn::InterleaveLower(d, normalised, normalised);
    const VD of_kind1 = hn::InterleaveUpper(d, normalised, normalised);
    const VD broken = hn::Add(hn::Add(hn::Zero(d), hn::Mul(of_kind0, cat0)), hn::Mul(of_kind1, cat1));
    const VD kept = surviving_fraction(level, broken);
    store_first_two(d, kept, des + g);
    store_first_two(df, hn::DemoteTo(df, hn::Mul(primary, hl_p)), net.NtInp1 + c);
    const VD broken_down = rounded_to_float(hn::Mul(level, kept));
    store_first_two(df, hn::DemoteTo(df, hn::Mul(broken_down, hl_s)), net.NtInp2 + c);
  }
  for (size_t g = 0; g < G; ++g) {
    for (int t = 2; t < MNT; ++t) des[g][t] = 0.0;
    const int c = c0 + static_cast<int>(g);
    net.AuxInp[c] = scaled(net.AuxInp[c], p.HL_A);
  }
}

// The growth product of a synapse of kind k runs over s = 0..7 in order: its own secondary
// level times FOR[k][k] for s = k, the cell's normalised decayed level times FOR[k][s] for the
// others.
//
// Only a product above 1 whose logarithm exceeds the weight changes anything, and that is
// rare. So the vector pass forms no product: it multiplies the own level by a bound of the
// other factors' product (growth_bound[k]) and leaves the few lanes that may grow to the exact
// product, one by one. Where FOR[k][k] and every other factor lie within 2^-95 .. 2^95, no
// partial product of the exact chain can leave the range of normal doubles (the own level is
// a float, at least 2^-149), so the exact product lies within 2^-48 of own level x bound in
// relative terms. A factor of 0 makes the product 0 or NaN: the kind cannot grow, bound 0. Any
// other factor outside that range (huge, tiny, infinite) gives the bound infinity: every lane
// of that kind with a non-zero level then takes the exact way; a NaN factor gives a NaN bound,
// as it gives a NaN product, and neither grows.
//
// Returns whether any kind may grow at all: a bound of 0 or NaN lets no lane of its kind grow,
// and where every kind's bound is such, the slot pass leaves out the growth test for the cell
// (and the bounds are then not all stored).
bool growth_bounds(const KindTables& t, const SynEqDoubles& syn_eq, const Network& net, int c,
                   int cell_typ, double bound[MNT]) {
  const D d;
  const DF df;
  const DI di;
  const size_t N = hn::Lanes(d);
  alignas(64) double normalised[MNT];
  uint32_t zeros = 0;  // bit s: the normalised level of kind s is 0
  uint32_t wild = 0;   // bit s: the normalised level of kind s lies outside level_least .. level_most
  for (size_t s = 0; s < MNT; s += N) {
    const VD level = hn::Mul(hn::PromoteTo(d, hn::LoadU(df, net.NtInp2[c] + s)), hn::LoadU(d, syn_eq.of[c] + s));
    const VD size = hn::Abs(level);
    const auto tame = hn::And(hn::Ge(size, hn::Set(d, t.level_least)), hn::Le(size, hn::Set(d, t.level_most)));
    uint8_t bits[8] = {}, tame_bits[8] = {};
    hn::StoreMaskBits(d, hn::Eq(level, hn::Zero(d)), bits);
    hn::StoreMaskBits(d, tame, tame_bits);
    zeros |= static_cast<uint32_t>(bits[0]) << s;
    wild |= static_cast<uint32_t>(static_cast<uint8_t>(~(tame_bits[0] | bits[0])) & ((1u << N) - 1)) << s;
    hn::Store(level, d, normalised + s);
  }
  // A normalised level of 0 makes every other kind's product 0 or NaN: with two, none grows;
  // with one, only that kind may, if it may grow on this cell type at all.
  if (std::popcount(zeros) >= 2 || (zeros != 0 && (zeros & t.growing_kinds[cell_typ]) == 0)) return false;
  if (wild == 0 && t.for_tame) {
    // Every factor is tame: the bound of kind k is the product of all normalised levels but
    // its own, times FOR[k][0..7] with its margin. None of its partial products leaves the
    // normal doubles (eight levels lie within 2^-8(95 - m) .. 2^8(95 - m), seven of them and
    // eight FORs within 2^-(665 + m) .. 2^(665 + m), at most 2^760 either way, and the own
    // level, a float, adds at most 2^149), and its roundings (about 20, each within 2^-53)
    // are far inside the margin, so it bounds the exact product as the chain below does.
    if (zeros != 0) {
      // One level is 0, of a kind z that may grow on this cell type: only kind z may grow,
      // its bound the product of the other levels.
      const int z = std::countr_zero(zeros);
      double others = 1.0;
      for (int s = 0; s < MNT; ++s) others *= s == z ? 1.0 : normalised[s];
      for (size_t k = 0; k < MNT; k += N) hn::StoreU(hn::Zero(d), d, bound + k);
      bound[z] = std::fabs(others * t.for_product[z]);
      return (t.for_nonzero_kinds >> z & 1) != 0;
    }
    double all = 1.0;
    for (int s = 0; s < MNT; ++s) all *= normalised[s];
    for (size_t k = 0; k < MNT; k += N) {
      const VD others = hn::Div(hn::Set(d, all), hn::Load(d, normalised + k));
      const VD kept = hn::Abs(hn::Mul(others, hn::Load(d, t.for_product + k)));
      const VD enabled = hn::BitCast(d, hn::LoadU(di, t.growth_enabled[cell_typ] + k));
      hn::StoreU(hn::And(kept, enabled), d, bound + k);
    }
    return (t.growing_kinds[cell_typ] & t.for_nonzero_kinds) != 0;
  }
  VD any_may_grow = hn::Zero(d);  // all bits set in a lane that may grow
  for (size_t k = 0; k < MNT; k += N) {
    const auto disabled = hn::Eq(hn::LoadU(di, t.growth_enabled[cell_typ] + k), hn::Zero(di));
    if (hn::AllTrue(di, disabled)) {  // no kind here may grow on this cell type
      hn::StoreU(hn::Zero(d), d, bound + k);
      continue;
    }
    const VI kind = hn::Add(hn::Iota(di, 0), hn::Set(di, static_cast<int64_t>(k)));
    const VD own = hn::Abs(hn::LoadU(d, t.for_own + k));
    VD product = hn::Set(d, 1.0), least = hn::Set(d, HUGE_VAL), most = hn::Zero(d);
    for (int s = 0; s < MNT; ++s) {
      const VD factor = hn::Abs(hn::Mul(hn::Set(d, normalised[s]), hn::LoadU(d, t.for_by_nt[s] + k)));
      const VD f = hn::IfThenElse(hn::RebindMask(d, hn::Eq(kind, hn::Set(di, s))), own, factor);
      product = hn::Mul(product, f);
      least = hn::Min(least, f);
      most = hn::Max(most, f);
    }
    const auto tame = hn::And(hn::Ge(least, hn::Set(d, 0x1p-95)), hn::Le(most, hn::Set(d, 0x1p95)));
    const auto cannot = hn::Or(hn::Eq(least, hn::Zero(d)), hn::RebindMask(d, disabled));
    // 2^-21 more covers the rounding of own level x bound and of that product to a float.
    const VD with_margin = hn::Mul(product, hn::Set(d, 1.0 + 0x1p-21));
    const VD checked =
        hn::IfThenElse(hn::Or(tame, hn::IsNaN(product)), with_margin, hn::Set(d, HUGE_VAL));
    const VD kept = hn::IfThenZeroElse(cannot, checked);
    any_may_grow = hn::Or(any_may_grow, hn::VecFromMask(d, hn::Gt(kept, hn::Zero(d))));
    hn::StoreU(kept, d, bound + k);
  }
  return !hn::AllFalse(d, hn::MaskFromVec(any_may_grow));
}

// The slots j0 + i for the bits i of `candidates` take their exact growth product from their
// own level (level[i]), with the factors of the cell that compute_reference.cpp forms (made
// once per kind and cell, at its first candidate); the weight grows to its logarithm where
// that is larger. A few slots per generation in a quiet network; in the full network about
// one synapse in 35.
HWY_NOINLINE void grow_where_larger(const Params& p, Network& net, int c, int used, size_t j0,
                                    uint64_t candidates, const double* level, GrowthFactors& g) {
  for (; candidates != 0; candidates &= candidates - 1) {
    const size_t i = static_cast<size_t>(std::countr_zero(candidates));
    const size_t j = j0 + i;
    if (j >= static_cast<size_t>(used)) break;  // past the used slots, as are all bits after it
    const int k = net.SynType[c][j];
    if (!is_kind(k)) continue;  // takes no part
    if ((g.prepared & (1u << k)) == 0) prepare_growth(p, net, c, k, g);
    grow(net.SynWei[c][j], growth_product(p, g, level[i], k));
  }
}

// Lanes whose product may exceed 1 and have a logarithm above the weight, from `most`, a
// float at least as large as the product. Read as an integer, a positive float's bits are
// 2^23 (log2(x) + 127 - c(x)) with 0 <= c(x) < 0.0861, as compute_steps::log_may_exceed uses
// for doubles; in floats the bound is formed and compared without a conversion of the
// weight, its roundings (about 1e-5 here) far below the margin (0.0027).
//
// The lanes let through need only include every lane that grows: the exact way decides. The
// bound never decreases as `most` grows (its bits, read as integers, are ordered as the
// floats are), so "most above 1" is taken as "bound at least that of 1" (which lets 1 itself
// through, and that grows nothing); an infinite `most` has the bound 88.8, so weights above
// 88 count as 88 (a finite bound above 88 still passes them, and an infinite `most` passes
// any weight but NaN, which nothing grows past).
HWY_INLINE hn::Mask<DF> may_grow(hn::Vec<DF> most, hn::Vec<DF> weight) {
  const DF df;
  const hn::RebindToSigned<DF> di;
  constexpr float SCALE = static_cast<float>(0.69314718055994530942 / 8388608.0);  // ln 2 / 2^23
  constexpr float OFFSET = static_cast<float>(0.69314718055994530942 * (0.09 - 127.0) + 1e-3);
  const auto log_bound = [&](hn::Vec<DF> x) {
    return hn::MulAdd(hn::ConvertTo(df, hn::BitCast(di, x)), hn::Set(df, SCALE), hn::Set(df, OFFSET));
  };
  const auto least = hn::Max(hn::Min(weight, hn::Set(df, 88.0f)), log_bound(hn::Set(df, 1.0f)));
  return hn::Ge(log_bound(most), least);
}

// What one cell's slot steps read besides the slots.
struct CellFactors {
  const Params& p;
  const SlotFactors& slots;
  const double* des;
  const double* growth_bound;
  GrowthFactors* growth;  // the exact product's factors, made as candidates ask for them
};

// Step 2.2 and step 11 for G vectors of slots from j0 on. The vectors are independent; each
// step is written for all of them together, so that their long chains of dependent
// operations run side by side. kAllTakePart: every lane is a used slot of a kind 0..7, so
// no lane needs to be masked out. kLastEndsWithRow: the last vector would reach past the row
// and ends with it instead, overlapping the one before.
template <bool kGrowth, bool kAllTakePart, bool kLastEndsWithRow, size_t G>
HWY_INLINE void update_vectors(const CellFactors& f, Network& net, int c, int used, size_t j0) {
  const D d;
  const DF df;
  const DI di;
  const DI32 di32;
  const size_t N = hn::Lanes(d);
  float* row1 = net.SyNt1[c];
  float* row2 = net.SyNt2[c];
  hn::Vec<DF> old1[G], old2[G];
  hn::Mask<DF> part[G];
  KindIndex kind[G];
  VD primary[G], secondary[G];
  // at[g]: where vector g lies. Its lanes below skip[g] are also lanes of the vector before.
  size_t at[G], skip[G];
  for (size_t g = 0; g < G; ++g) {
    at[g] = j0 + g * N;
    skip[g] = 0;
  }
  if constexpr (kLastEndsWithRow) {
    static_assert(G >= 2, "the vector before the last one holds the lanes it shares");
    at[G - 1] = MAX_SYN - N;
    skip[G - 1] = j0 + (G - 1) * N - at[G - 1];
  }
  for (size_t g = 0; g < G; ++g) {
    const size_t j = at[g];
    const auto raw_kind = hn::LoadU(di32, net.SynType[c] + j);
    if constexpr (kAllTakePart) {
      kind[g] = kind_index(hn::PromoteTo(di, raw_kind));
    } else {
      const auto takes_part = takes_part_32(raw_kind, used, j);
      part[g] = hn::RebindMask(df, takes_part);
      // Lookups need a kind 0..7.
      kind[g] = kind_index(hn::PromoteTo(di, hn::IfThenElseZero(takes_part, raw_kind)));
    }
    old1[g] = hn::LoadU(df, row1 + j);
    old2[g] = hn::LoadU(df, row2 + j);
    primary[g] = hn::PromoteTo(d, old1[g]);
    secondary[g] = hn::PromoteTo(d, old2[g]);
  }
  for (size_t g = 0; g < G; ++g) {
    const VD moved = hn::Mul(primary[g], hn::LoadU(d, f.slots.hl_t_of + f.slots.start[c] + at[g]));
    secondary[g] = rounded_to_float(hn::Add(secondary[g], moved));
  }
  for (size_t g = 0; g < G; ++g) {
    secondary[g] = rounded_to_float(hn::Mul(secondary[g], by_kind(f.des, kind[g])));
  }
  // Which lanes may grow is found first; the few that may take the exact way after the stores,
  // so that nothing else is held across that call.
  hn::Mask<DF> candidates[G];
  if constexpr (kGrowth) {
    for (size_t g = 0; g < G; ++g) {
      // The bound carries a margin for both roundings: the product and the float.
      const auto most =
          hn::DemoteTo(df, hn::Mul(hn::Abs(secondary[g]), by_kind(f.growth_bound, kind[g])));
      // Lanes outside the used slots or of an unknown kind read kind 0's bound; the exact way
      // leaves them alone.
      candidates[g] = may_grow(most, hn::LoadU(df, net.SynWei[c] + at[g]));
    }
  }
  for (size_t g = 0; g < G; ++g) {
    const size_t j = at[g];
    const auto new1 = hn::DemoteTo(df, hn::Mul(primary[g], hn::LoadU(d, f.slots.hl_p_of + f.slots.start[c] + j)));
    const auto new2 =
        hn::DemoteTo(df, hn::Mul(secondary[g], hn::LoadU(d, f.slots.hl_s_of + f.slots.start[c] + j)));
    if constexpr (kAllTakePart) {
      hn::StoreU(new1, df, row1 + j);
      hn::StoreU(new2, df, row2 + j);
    } else {
      hn::StoreU(hn::IfThenElse(part[g], new1, old1[g]), df, row1 + j);
      hn::StoreU(hn::IfThenElse(part[g], new2, old2[g]), df, row2 + j);
    }
  }
  if constexpr (kGrowth) {
    auto any = candidates[0];
    for (size_t g = 1; g < G; ++g) any = hn::Or(any, candidates[g]);
    if (!hn::AllFalse(df, any)) {
      static_assert(G * hn::MaxLanes(D()) <= 64);
      alignas(64) double level[G * hn::MaxLanes(D())];
      uint64_t bits = 0;
      for (size_t g = 0; g < G; ++g) {
        // A shared lane is a candidate of the vector before only (it grows once); its level
        // is the same in both.
        hn::StoreU(secondary[g], d, level + (at[g] - j0));
        uint8_t bytes[8] = {};
        hn::StoreMaskBits(df, candidates[g], bytes);
        bits |= uint64_t{static_cast<uint8_t>(bytes[0] >> skip[g] << skip[g])} << (at[g] - j0);
      }
      grow_where_larger(f.p, net, c, used, j0, bits, level, *f.growth);
    }
  }
}

// update_slots takes a row's vectors three at a time and the rest, two or one, together. A
// vector that would reach past the row is then never alone: where one is left over (a count
// of 3k + 1), all of them fit the row.
constexpr bool last_of_row_never_alone(size_t n) {
  for (size_t vectors = 1; vectors <= (MAX_SYN + n - 1) / n; ++vectors) {
    if (vectors % 3 == 1 && vectors * n > static_cast<size_t>(MAX_SYN)) return false;
  }
  return true;
}
static_assert(last_of_row_never_alone(hn::MaxLanes(D())));

template <bool kGrowth, size_t G>
HWY_INLINE void update_vectors(const CellFactors& f, Network& net, int c, int used, size_t j,
                               size_t all_take_part_before) {
  const size_t N = hn::Lanes(D());
  if constexpr (G >= 2) {
    if (j + G * N > static_cast<size_t>(MAX_SYN)) {
      if (MAX_SYN <= all_take_part_before) {
        update_vectors<kGrowth, true, true, G>(f, net, c, used, j);
      } else {
        update_vectors<kGrowth, false, true, G>(f, net, c, used, j);
      }
      return;
    }
  }
  if (j + G * N <= all_take_part_before) {
    update_vectors<kGrowth, true, false, G>(f, net, c, used, j);
  } else {
    update_vectors<kGrowth, false, false, G>(f, net, c, used, j);
  }
}

// A full row whose slots all take part (the common case): the vectors from J0 on, up to three
// at a time, each at a place the compiler knows, with no test.
template <bool kGrowth, size_t J0>
HWY_INLINE void update_full_row(const CellFactors& f, Network& net, int c) {
  constexpr size_t N = hn::MaxLanes(D());
  constexpr size_t LEFT = (MAX_SYN - J0 + N - 1) / N;  // vectors
  if constexpr (LEFT >= 3) {
    update_vectors<kGrowth, true, (J0 + 3 * N > MAX_SYN), 3>(f, net, c, MAX_SYN, J0);
    if constexpr (LEFT > 3) update_full_row<kGrowth, J0 + 3 * N>(f, net, c);
  } else if constexpr (LEFT == 2) {
    update_vectors<kGrowth, true, (J0 + 2 * N > MAX_SYN), 2>(f, net, c, MAX_SYN, J0);
  } else {
    static_assert(J0 + N <= MAX_SYN, "a single vector left ends with the row");
    update_vectors<kGrowth, true, false, 1>(f, net, c, MAX_SYN, J0);
  }
}

// Step 2.2 and step 11 for every used slot of the cell, up to three vectors at a time.
template <bool kGrowth>
HWY_INLINE void update_slots(const CellFactors& f, Network& net, int c, int used) {
  if (used == MAX_SYN && f.slots.known_before[c] == MAX_SYN) {
    update_full_row<kGrowth, 0>(f, net, c);
    return;
  }
  const size_t N = hn::Lanes(D());
  const size_t all_take_part_before =
      static_cast<size_t>(used < f.slots.known_before[c] ? used : f.slots.known_before[c]);
  size_t vectors = (static_cast<size_t>(used) + N - 1) / N;
  size_t j = 0;
  for (; vectors >= 3; vectors -= 3, j += 3 * N) {
    update_vectors<kGrowth, 3>(f, net, c, used, j, all_take_part_before);
  }
  if (vectors == 2) update_vectors<kGrowth, 2>(f, net, c, used, j, all_take_part_before);
  if (vectors == 1) update_vectors<kGrowth, 1>(f, net, c, used, j, all_take_part_before);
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
  const KindTables& tables = kind_tables(p);
  SlotFactors& slots = slot_factors(p, net);
  // The cells do not read each other's levels, so each step runs for all cells before the
  // next: short independent iterations that the processor overlaps, where one cell's steps in
  // a row would form one long chain of dependent operations.
  static_assert(MAX_SYN < 64, "a cell's delivering slots are bits of one word");
  const FiredCells fired = fired_cells(net);
  uint64_t delivering[N_C];
  int used[N_C];
  for (int c = 0; c < N_C; ++c) {
    used[c] = used_slots(net, c);
    // Many cells have no synapse (the retina, the compass).
    delivering[c] = used[c] == 0 ? 0 : delivering_slots(fired, net, c, used[c]);
  }
  for (int c = 0; c < N_C; ++c) {
    if (delivering[c] != 0) deliver(p, net, c, delivering[c], refractory_column(net.State[c]));
  }
  int32_t next_state[N_C];
  const SynEqDoubles& syn_eq = syn_eq_doubles(net);
  energy_input_and_firing(p, syn_eq, net, next_state);
  alignas(64) double des[N_C][MNT];
  static_assert(N_C % 4 == 0);
  for (int c = 0; c < N_C; c += 4) {
    if (first_two_kinds_only<4>(tables, slots, syn_eq, net, c)) {
      first_two_kinds_levels<4>(p, tables, slots, syn_eq, net, c, des + c);
    } else {
      cell_levels<4>(p, tables, slots, syn_eq, net, c, des + c);
    }
  }
  alignas(64) double growth_bound[N_C][MNT];
  bool may_grow[N_C];
  for (int c = 0; c < N_C; ++c) {
    const int cell_typ = net.Type[c];
    may_grow[c] = used[c] != 0 && is_kind(cell_typ) && tables.growing_kinds[cell_typ] != 0 &&
                  growth_bounds(tables, syn_eq, net, c, cell_typ, growth_bound[c]);
  }
  for (int c = 0; c < N_C; ++c) {
    if (used[c] == 0) continue;
    if (!same_kinds(net, slots, c, used[c])) make_row(p, net, c, slots);
    GrowthFactors growth;
    const CellFactors factors{p, slots, des[c], growth_bound[c], &growth};
    if (may_grow[c]) {
      update_slots<true>(factors, net, c, used[c]);
    } else {
      update_slots<false>(factors, net, c, used[c]);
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
