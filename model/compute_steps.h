#pragma once
// Small pieces of the cell update shared by the plain version (compute_reference.cpp) and the
// vector version (compute.cpp), so that both decide every edge in the same way.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "model/state.h"

namespace frognet::compute_steps {

// The energy term must lie strictly above this for a cell to take in anything else.
constexpr double ENERGY_GATE = 0.5;

// Stored levels are floats; every sum and product is formed in double and rounded once,
// where it is stored.
inline float added(float level, double amount) {
  return static_cast<float>(static_cast<double>(level) + amount);
}
inline float scaled(float level, double factor) {
  return static_cast<float>(static_cast<double>(level) * factor);
}

inline bool is_kind(int k) { return static_cast<unsigned>(k) < static_cast<unsigned>(MNT); }

// A slot count outside 0..MAX_SYN (only a damaged table) is limited to the slots that exist.
inline int used_slots(const Network& net, int c) {
  const int n = net.SynNum[c];
  return n < 0 ? 0 : (n > MAX_SYN ? MAX_SYN : n);
}

// Column of the refractory tables: states of 14 and more share the last column. A negative
// state cannot arise from the update itself; should an edit leave one, it reads column 0.
inline int refractory_column(int32_t state) {
  if (state < 0) return 0;
  return state < R_P_SPAN ? state : R_P_SPAN - 1;
}

inline int32_t one_more_silent_generation(int32_t state) {
  return state == std::numeric_limits<int32_t>::max() ? state : state + 1;
}

// Read as an integer, a positive double's bits are 2^52 (log2(x) + 1023 - c(x)) with
// 0 <= c(x) < 0.0861 (log2(1 + f) against f, the linear part of the mantissa). That gives
// ln(x) a bound from above at the cost of one conversion. While the bound stays below the
// weight the logarithm cannot exceed it and is not taken; the margin is far above the rounding
// of the bound and of std::log. Infinity always goes to std::log.
constexpr double LOG_BOUND_SCALE = 0.69314718055994530942 / 4503599627370496.0;  // ln 2 / 2^52
constexpr double LOG_BOUND_OFFSET = 0.69314718055994530942 * (0.09 - 1023.0) + 1e-9;
constexpr int64_t INFINITY_BITS = 0x7ff0000000000000;

inline bool log_may_exceed(double synAct, float weight) {
  const int64_t bits = std::bit_cast<int64_t>(synAct);
  const double bound = static_cast<double>(bits) * LOG_BOUND_SCALE + LOG_BOUND_OFFSET;
  return (bits >= INFINITY_BITS) | (bound >= static_cast<double>(weight));
}

// The growth product of a synapse of kind k runs over the kinds s = 0..7 in order: its own
// secondary level for s = k, the cell's normalised (already decayed) secondary levels for the
// other kinds. The factors of the kinds below k are the same for every synapse of kind k on
// the cell, so that part of the product is formed once per kind; each synapse then goes on
// from it in the same order, so every rounding stays where it was. The factors up to k are
// stored as 1.0 (multiplying by 1 changes no bit), so every synapse runs the same seven steps.
struct GrowthFactors {
  double after[MNT][MNT];  // [k][s]: the cell's factor of kind s in a kind-k product; 1.0, s <= k
  double prefix[MNT];      // [k]: the product of the factors of the kinds below k
  unsigned prepared = 0;   // kinds whose rows are filled
};

inline void prepare_growth(const Params& p, const Network& net, int c, int k, GrowthFactors& g) {
  double synAct = 1.0;
  for (int s = 0; s < MNT; ++s) {
    const double factor =
        static_cast<double>(net.NtInp2[c][s]) * static_cast<double>(net.SynEq[c][s]) * p.FOR[k][s];
    if (s < k) synAct = factor * synAct;
    g.after[k][s] = s > k ? factor : 1.0;
  }
  g.prefix[k] = synAct;
  g.prepared |= 1u << k;
}

// own_level: the synapse's secondary level (a float's value).
inline double growth_product(const Params& p, const GrowthFactors& g, double own_level, int syn_typ) {
  double synAct = own_level * p.FOR[syn_typ][syn_typ] * g.prefix[syn_typ];
  for (int s = 1; s < MNT; ++s) synAct = g.after[syn_typ][s] * synAct;
  return synAct;
}

inline void grow(float& weight, double synAct) {
  // One branch, rarely taken: both tests are evaluated in any case.
  if ((synAct > 1.0) & log_may_exceed(synAct, weight)) {
    const double grown = std::log(synAct);
    if (grown > static_cast<double>(weight)) weight = static_cast<float>(grown);
  }
}

}  // namespace frognet::compute_steps
