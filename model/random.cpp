#include "model/random.h"

#include <cmath>
#include <cstdint>

#include "model/fields.h"

namespace frognet {

void reset_generator(Generator& g) {
  g.RndVec[0] = 0;
  for (int i = 1; i < 8; ++i) g.RndVec[i] = g.SEED;
}

int rnd(Generator& g, int range) {
  g.RndVec[0] = g.RndVec[0] > 6 ? 1 : g.RndVec[0] + 1;
  // Sums and products are done in 64 bits and then taken as the 32-bit values they stand
  // for: for the seeds the program accepts (0..32767) they never leave 32 bits.
  int64_t sum = 0;
  for (int i = 1; i < 8; ++i) sum += g.RndVec[i];
  int32_t templ = static_cast<int32_t>(sum) % 4001;
  g.RndVec[g.RndVec[0]] = templ;
  const int draw = static_cast<int>(static_cast<int64_t>(templ) * range / 4001);
  // A negative seed makes the lagged values, and so the draws, negative; callers index tables
  // with the draws, so such a draw is folded back into 0 .. range-1.
  return draw < 0 ? -draw : draw;
}

double half_life(int generations) {
  if (generations < 1) return 0.0;
  double hi = 1.0, lo = 0.0, tempd = 0.0;
  for (int i = 0; i < 20; ++i) {
    tempd = (hi + lo) / 2.0;
    double p = std::pow(tempd, generations);
    if (p < 0.5) lo = tempd;
    if (p > 0.5) hi = tempd;
  }
  return tempd;
}

void hl_factors(Params& p) { derive_factors(p, Derive::AtReset); }

}  // namespace frognet
