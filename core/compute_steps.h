#pragma once
// Small pieces of the cell update shared by the plain version (compute_reference.cpp) and the
// vector version (compute.cpp), so that both decide every edge in the same way.

#include <bit>
#include <cstdint>
#include <limits>

#include "core/state.h"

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

}  // namespace frognet::compute_steps
