/*
 * Pins the random generator to exact numbers and checks the decay factors worked out from
 * half-lives. A generator's sequence depends only on SEED once reset_generator has rebuilt RndVec,
 * so SEED must be set before that call. Other tests, such as the one for cell states after a
 * reset, rest on the same draws.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/random.h"

namespace frognet {
namespace {

Generator seeded(int seed) {
  Generator g;
  g.SEED = seed;
  reset_generator(g);
  return g;
}

TEST(Generator, LoadStateIsTheSeededStateOf345) {
  Generator loaded;
  Generator g = seeded(345);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(loaded.RndVec[i], g.RndVec[i]) << i;
}

// Each draw stores a new value in the next slot and scales it into the range. A larger stored
// value never gives a smaller draw: 63 gives 0, 623 gives 2 and 3643 gives 11.
TEST(Generator, WorkedExampleWithSeed345) {
  const int templ[10] = {2415, 484, 623, 901, 1457, 2569, 792, 1239, 63, 3643};
  const int draw[10] = {7, 1, 2, 2, 4, 8, 2, 4, 0, 11};
  Generator g = seeded(345);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(rnd(g, 13), draw[i]) << "draw " << i;
    const int position = i % 7 + 1;  // positions run 1..7, then 1 again
    EXPECT_EQ(g.RndVec[0], position) << "draw " << i;
    EXPECT_EQ(g.RndVec[position], templ[i]) << "draw " << i;
  }
}

TEST(Generator, SameSeedGivesSameSequenceAfterReseeding) {
  Generator g = seeded(1234);
  std::vector<int> first, second;
  for (int i = 0; i < 50; ++i) first.push_back(rnd(g, 1000));
  reset_generator(g);
  for (int i = 0; i < 50; ++i) second.push_back(rnd(g, 1000));
  EXPECT_EQ(first, second);
}

TEST(Generator, SeedZeroDrawsOnlyZero) {
  Generator g = seeded(0);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(rnd(g, 13), 0);
  // Slot 0 is left out because it holds the position, which moves on even when the values stay
  // zero.
  for (int i = 1; i < 8; ++i) EXPECT_EQ(g.RndVec[i], 0);
}

TEST(Generator, RangesZeroAndOneDrawZero) {
  Generator g = seeded(345);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(rnd(g, 0), 0);
    EXPECT_EQ(rnd(g, 1), 0);
  }
}

// Any seed, the largest and negative ones included, must give draws inside the range: the
// callers index tables with them.
TEST(Generator, DrawsStayInRangeForEverySeed) {
  for (int seed : {32767, -1, -345, -32768}) {
    Generator g = seeded(seed);
    for (int i = 0; i < 200; ++i) {
      const int r = rnd(g, 13);
      ASSERT_GE(r, 0) << "seed " << seed << " draw " << i;
      ASSERT_LT(r, 13) << "seed " << seed << " draw " << i;
    }
  }
}

// The factor f solves f^h = 0.5. For h = 2 the root is 0.70710678, but the bisection stops at
// 0.70710659; the exact comparison pins that stopping point, so a more precise method would fail
// here.
TEST(HalfLife, ExactBisectionResults) {
  EXPECT_EQ(half_life(1), 0.5);
  EXPECT_EQ(half_life(2), 0.7071065902709961);
  EXPECT_EQ(half_life(10), 0.9330339431762695);
}

TEST(HalfLife, BelowOneGivesZero) {
  for (int h : {0, -1, -32768}) EXPECT_EQ(half_life(h), 0.0) << h;
}

TEST(HalfLife, FactorsFromHalfLives) {
  Params p;
  p.HL_A = 0.25;
  // The three tables take this list shifted by 0, 1 and 2 places, so mixed-up tables show: slot 3
  // gets 2, 10 and 0.
  const int halves[MNT] = {0, -5, 1, 2, 10, 0, 1, 2};
  for (int t = 0; t < MNT; ++t) {
    p.HL_PRI[t] = halves[t];
    p.HL_TRA[t] = halves[(t + 1) % MNT];
    p.HL_SEC[t] = halves[(t + 2) % MNT];
  }
  hl_factors(p);
  for (int t = 0; t < MNT; ++t) {
    EXPECT_EQ(p.HL_P[t], half_life(halves[t])) << t;
    EXPECT_EQ(p.HL_T[t], 1.0 - half_life(halves[(t + 1) % MNT])) << t;
    EXPECT_EQ(p.HL_S[t], half_life(halves[(t + 2) % MNT])) << t;
  }
  // A half-life of 0 or below: gone after one generation, wholly transformed each generation.
  EXPECT_EQ(p.HL_P[0], 0.0);
  EXPECT_EQ(p.HL_P[1], 0.0);
  EXPECT_EQ(p.HL_T[0], 1.0);
  EXPECT_EQ(p.HL_S[6], 0.0);
  EXPECT_EQ(p.HL_A, 0.25);
}

}  // namespace
}  // namespace frognet
