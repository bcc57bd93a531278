#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "model/compute.h"
#include "model/reset.h"
#include "support/cell_updates.h"

namespace frognet {
namespace {

// A cold-started network with every cell silent for five generations and every weight 1, so
// that nothing delivers unless a test makes a source fire. Every test runs on both versions
// of the cell update.
class ComputeTest : public ::testing::TestWithParam<testing::CellUpdate> {
 protected:
  Params p;
  Network net;

  // One generation on the version under test.
  void update(const Params& params, Network& network) { GetParam().run(params, network); }

  void SetUp() override {
    p = Params{};
    net = Network{};
    cold_start(p, net);
    for (int c = 0; c < N_C; ++c) {
      net.State[c] = 5;
      net.LastTir[c] = 15;
      for (int j = 0; j < MAX_SYN; ++j) net.SynWei[c][j] = 1.0f;
    }
  }

  int connect(int c, int src, int kind) {
    const int j = net.SynNum[c]++;
    net.Syn[c][j] = src;
    net.SynType[c][j] = kind;
    return j;
  }

  // Levels neither decay nor turn over, so what a step adds stays visible.
  void keep_levels() {
    for (int t = 0; t < MNT; ++t) p.HL_P[t] = p.HL_S[t] = 1.0;
    p.HL_A = 1.0;
  }

  // Energy term ATP x REF_PERn[0][col] x REF_PERc[0][col] x NT_PO[0] = ATP for every column.
  void plain_energy(double atp) {
    p.ATP = atp;
    p.NT_PO[0] = 1.0;
    for (int r = 0; r < R_P_SPAN; ++r) p.REF_PERn[0][r] = p.REF_PERc[0][r] = 1.0;
  }
};

float from_bits(uint32_t bits) { return std::bit_cast<float>(bits); }

// Each stored level is rounded to float when stored, never earlier and never later: both
// all-float arithmetic and double arithmetic without the intermediate roundings miss these
// values by one unit in the last place.
TEST_P(ComputeTest, RoundsWhereALevelIsStored) {
  const int kind = 3;
  net.State[0] = 0;
  net.State[1] = 4;
  const int j = connect(1, 0, kind);
  net.SynWei[1][j] = 1.55f;
  net.NtInp1[1][kind] = 0.26f;
  net.NtInp2[1][kind] = 1.57f;
  net.SyNt1[1][j] = 1.05f;
  net.SyNt2[1][j] = 1.65f;
  p.REF_PERn[kind][4] = 1.71;
  p.HL_T[kind] = 0.79;
  p.HL_P[kind] = 0.44;
  p.HL_S[kind] = 0.17;

  update(p, net);

  EXPECT_EQ(net.NtInp1[1][kind], from_bits(0x3fa3eb5a));
  EXPECT_EQ(net.NtInp2[1][kind], from_bits(0x3f286447));
  EXPECT_EQ(net.SyNt1[1][j], from_bits(0x3fd06982));
  EXPECT_EQ(net.SyNt2[1][j], from_bits(0x3f4708bd));
}

TEST_P(ComputeTest, WithAllParametersZeroEveryCellFiresEveryGeneration) {
  for (int c = 0; c < N_C; ++c) net.State[c] = c % 15;
  update(p, net);
  for (int c = 0; c < N_C; ++c) {
    EXPECT_EQ(net.State[c], 0) << c;
    EXPECT_EQ(net.LastTir[c], c % 15) << "the old state, not the new 0; cell " << c;
  }
  update(p, net);
  for (int c = 0; c < N_C; ++c) {
    EXPECT_EQ(net.State[c], 0) << c;
    EXPECT_EQ(net.LastTir[c], 0) << c;
  }
}

// Energy 0.25 against thresholds around it; a firing cell moves LAC from NT 0 to NT 1.
TEST_P(ComputeTest, FiresWhenTheInputReachesTheThreshold) {
  struct Case {
    double threshold;
    bool fires;
  };
  const Case cases[] = {
      {0.25, true},
      {std::nextafter(0.25, 0.0), true},
      {std::nextafter(0.25, 1.0), false},
      {-1.0, true},
  };
  for (const Case& k : cases) {
    SetUp();
    keep_levels();
    plain_energy(0.25);
    p.LAC = 0.125;
    p.NT_TH[2] = k.threshold;
    net.Type[7] = 2;
    net.State[7] = 6;
    net.LastTir[7] = 11;
    net.NtInp1[7][1] = 1.0f;
    update(p, net);
    SCOPED_TRACE(k.threshold);
    EXPECT_EQ(net.State[7], k.fires ? 0 : 7);
    EXPECT_EQ(net.LastTir[7], k.fires ? 6 : 11);
    EXPECT_EQ(net.NtInp1[7][0], k.fires ? 0.125f : 0.25f);
    EXPECT_EQ(net.NtInp1[7][1], k.fires ? 1.125f : 1.0f);
  }
}

// An energy term of exactly 0.5 keeps the gate shut: AuxInp and kinds 1..7 count for nothing.
TEST_P(ComputeTest, EnergyGateOpensOnlyAboveOneHalf) {
  struct Case {
    float energy;
    bool fires;
  };
  const Case cases[] = {{0.5f, false}, {std::nextafter(0.5f, 1.0f), true}};
  for (const Case& k : cases) {
    SetUp();
    plain_energy(k.energy);
    for (int t = 1; t < MNT; ++t) {
      p.NT_PO[t] = 1.0;
      net.NtInp1[3][t] = 1.0f;
    }
    net.AuxInp[3] = 10.0f;
    p.NT_TH[0] = 0.75;
    update(p, net);
    EXPECT_EQ(net.State[3] == 0, k.fires) << k.energy;
  }
}

// Above the gate the auxiliary input and the normalised primary levels add up exactly to the
// threshold: 0.75 + 0.5 + 2 x 0.25 x 2 + 4 x 0.5 x 0.125 = 2.5.
TEST_P(ComputeTest, TotalInputSumsAuxiliaryAndNormalisedLevels) {
  for (double threshold : {2.5, std::nextafter(2.5, 3.0)}) {
    SetUp();
    plain_energy(0.75);
    net.AuxInp[3] = 0.5f;
    net.NtInp1[3][2] = 2.0f;
    net.SynEq[3][2] = 0.25f;
    p.NT_PO[2] = 2.0;
    net.NtInp1[3][6] = 4.0f;
    net.SynEq[3][6] = 0.5f;
    p.NT_PO[6] = 0.125;
    p.NT_TH[0] = threshold;
    update(p, net);
    EXPECT_EQ(net.State[3] == 0, threshold == 2.5) << threshold;
  }
}

// Columns are the state up to 14; REF_PERn[0][r] = r + 1 makes the energy show the column,
// and only column 14 of REF_PERc lets the energy term reach the threshold.
TEST_P(ComputeTest, StatesFromFourteenUpUseColumnFourteen) {
  struct Case {
    int32_t state;
    float energy;
    int32_t next_state;
  };
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const Case cases[] = {
      {1, 2.0f, 2},     {13, 14.0f, 14},  {14, 15.0f, 0},
      {15, 15.0f, 0},   {1000, 15.0f, 0}, {kMax, 15.0f, 0},
  };
  keep_levels();
  p.ATP = 1.0;
  p.NT_PO[0] = 1.0;
  for (int r = 0; r < R_P_SPAN; ++r) p.REF_PERn[0][r] = r + 1;
  p.REF_PERc[0][R_P_SPAN - 1] = 1.0;
  p.NT_TH[0] = 0.1;
  for (int i = 0; i < 6; ++i) net.State[i] = cases[i].state;
  update(p, net);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(net.NtInp1[i][0], cases[i].energy) << cases[i].state;
    EXPECT_EQ(net.State[i], cases[i].next_state) << cases[i].state;
  }
}

TEST_P(ComputeTest, SilentStateSaturatesInsteadOfOverflowing) {
  p.NT_TH[0] = 1.0;  // no input at all: every cell stays silent
  net.State[0] = std::numeric_limits<int32_t>::max() - 1;
  update(p, net);
  EXPECT_EQ(net.State[0], std::numeric_limits<int32_t>::max());
  EXPECT_EQ(net.State[1], 6);
  update(p, net);
  EXPECT_EQ(net.State[0], std::numeric_limits<int32_t>::max());
  EXPECT_EQ(net.LastTir[0], 15);
}

// Only a source whose State is 0 delivers, to the cell and to the synapse; every synapse
// still moves SyNt1 x HL_T into SyNt2. An empty source (-1) in a used slot never delivers,
// nor does a source whose State an edit made negative.
TEST_P(ComputeTest, DeliversOnlyFromSourcesThatFiredLastGeneration) {
  keep_levels();
  p.REF_PERn[2][5] = 0.5;
  p.REF_PERn[4][5] = 0.5;
  p.HL_T[2] = p.HL_T[4] = 0.25;
  net.State[0] = 0;
  net.State[2] = 1;
  const int fired = connect(1, 0, 2);
  const int silent = connect(1, 2, 4);
  const int empty = connect(1, -1, 4);
  net.State[3] = -3;
  const int edited = connect(1, 3, 4);
  net.SynWei[1][fired] = 3.0f;
  net.NtInp2[1][4] = 1.0f;  // a level of kind 4 for its synapses' SyNt2 to survive
  net.SyNt1[1][silent] = 2.0f;
  net.SyNt1[1][empty] = 4.0f;

  update(p, net);

  EXPECT_EQ(net.NtInp1[1][2], 1.5f);
  EXPECT_EQ(net.SyNt1[1][fired], 1.5f);
  EXPECT_EQ(net.SyNt2[1][fired], 0.375f);
  EXPECT_EQ(net.NtInp1[1][4], 0.0f);
  EXPECT_EQ(net.SyNt1[1][silent], 2.0f);
  EXPECT_EQ(net.SyNt2[1][silent], 0.5f);
  EXPECT_EQ(net.SyNt1[1][empty], 4.0f);
  EXPECT_EQ(net.SyNt2[1][empty], 1.0f);
  EXPECT_EQ(net.SyNt1[1][edited], 0.0f);
}

// Cell 0 fires in the first generation, but cell 1, updated after it, still sees its old
// state; the delivery comes one generation later, and only then.
TEST_P(ComputeTest, NewStatesTakeEffectOnlyInTheNextGeneration) {
  keep_levels();
  p.NT_TH[0] = 1.0;
  p.NT_TH[2] = 0.0;
  net.Type[0] = 2;
  p.REF_PERn[3][6] = 1.0;  // cell 1 is in column 6 in the second generation
  connect(1, 0, 3);
  update(p, net);
  EXPECT_EQ(net.State[0], 0);
  EXPECT_EQ(net.NtInp1[1][3], 0.0f);
  p.NT_TH[2] = 1.0;
  update(p, net);
  EXPECT_EQ(net.NtInp1[1][3], 1.0f);
  update(p, net);
  EXPECT_EQ(net.NtInp1[1][3], 1.0f);
}

// Kind 4 breaks itself down completely, kind 6 is halved (by kind 5, normalised, and by
// itself), kind 7's breakdown equals its level, kind 5 is untouched; kind 2 has no level.
// Each synapse's SyNt2 follows its kind's surviving fraction.
TEST_P(ComputeTest, CatalysisWipesALevelAndItsSynapses) {
  keep_levels();
  const int kinds[] = {2, 4, 5, 6, 7};
  int slot[MNT] = {};
  for (int t : kinds) {
    slot[t] = connect(1, 2, t);
    net.SyNt2[1][slot[t]] = 0.5f;
  }
  net.NtInp2[1][4] = 0.5f;
  net.NtInp2[1][5] = 0.25f;
  net.NtInp2[1][6] = 0.5f;
  net.NtInp2[1][7] = 0.75f;
  net.SynEq[1][5] = 0.5f;
  p.CAT[4][4] = 2.0;   // 0.5 x 2 = 1.0 > 0.5
  p.CAT[5][6] = 1.0;   // 0.25 x 0.5 x 1 = 0.125
  p.CAT[6][6] = 0.25;  // + 0.5 x 0.25: 0.25 in all, half of 0.5
  p.CAT[7][7] = 1.0;   // 0.75: exactly the level

  update(p, net);

  const float level[MNT] = {0, 0, 0, 0, 0.0f, 0.25f, 0.25f, 0.0f};
  const float synapse[MNT] = {0, 0, 0.0f, 0, 0.0f, 0.5f, 0.25f, 0.0f};
  for (int t : kinds) {
    EXPECT_EQ(net.NtInp2[1][t], level[t]) << "kind " << t;
    EXPECT_EQ(net.SyNt2[1][slot[t]], synapse[t]) << "kind " << t;
  }
}

// A level survives its breakdown only where it is positive and at least as large; the fraction
// that survives also scales the synapses of its kind. Kind 3 of cell 1 under breakdowns at
// these edges; its synapse's SyNt2 starts at 0.5.
TEST_P(ComputeTest, BreakdownAtTheEdgesOfALevel) {
  struct Case {
    const char* what;
    float level;        // NtInp2 of kind 3
    double own_cat;     // CAT[3][3]
    double from_kind5;  // CAT[5][3]; kind 5's level is 0.5 where this is not 0
    float level_after, synapse_after;
  };
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"a quarter broken down", 1.0f, 0.25, 0.0, 0.75f, 0.375f},
      {"broken down exactly", 1.0f, 0.5, 1.0, 0.0f, 0.0f},
      {"a level of 0 under a negative breakdown", 0.0f, 0.0, -1.0, 0.0f, 0.0f},
      {"a negative level under a smaller breakdown", -1.0f, 2.0, 0.0, 0.0f, 0.0f},
      {"an infinite level under as large a breakdown", kInf, 1.0, 0.0, kNaN, kNaN},
  };
  auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  for (const Case& k : cases) {
    SetUp();
    keep_levels();
    const int j = connect(1, 2, 3);
    net.SyNt2[1][j] = 0.5f;
    net.NtInp2[1][3] = k.level;
    net.NtInp2[1][5] = k.from_kind5 != 0.0 ? 0.5f : 0.0f;
    p.CAT[3][3] = k.own_cat;
    p.CAT[5][3] = k.from_kind5;
    update(p, net);
    EXPECT_PRED2(same, net.NtInp2[1][3], k.level_after) << k.what;
    EXPECT_PRED2(same, net.SyNt2[1][j], k.synapse_after) << k.what;
  }
}

// Float weights just below and just above the logarithm of a product.
float float_below(double x) {
  const float f = static_cast<float>(x);
  return static_cast<double>(f) < x ? f : std::nextafter(f, -1.0f);
}
float float_above(double x) {
  const float f = static_cast<float>(x);
  return static_cast<double>(f) > x ? f : std::nextafter(f, 1e30f);
}

// Synapses of kind 3 on type-2 cells, every FOR factor 1 and every other normalised level 1,
// so the growth product is the synapse's own SyNt2. Kind 4 has an own factor of 1e300, so a
// large level makes the product infinite.
TEST_P(ComputeTest, WeightGrowsOnlyToALargerLogarithmOfAProductAboveOne) {
  struct Case {
    int kind;
    float own_level;
    float weight;
    bool active;
    float expected_weight;
  };
  const float e_below = 2.7182817f;  // float nearest e, just below it
  const float e_above = std::nextafter(e_below, 3.0f);
  const float under_128 = std::nextafter(128.0f, 0.0f);  // logarithm just under 7 ln 2
  const double log_under_128 = std::log(static_cast<double>(under_128));
  // 2^6 x 1.4427: the mantissa where log2(1 + f) lies furthest above f.
  const float mid_mantissa = 92.3328f;
  const double log_mid_mantissa = std::log(static_cast<double>(mid_mantissa));
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {3, 1.0f, -1.0f, true, -1.0f},  // product exactly 1: no logarithm, even of a larger one
      {3, e_below, 1.0f, true, 1.0f},
      {3, e_above, 1.0f, true, static_cast<float>(std::log(static_cast<double>(e_above)))},
      {3, 100.0f, 10.0f, true, 10.0f},
      {3, 100.0f, 1.0f, false, 1.0f},
      {3, 100.0f, 1.0f, true, static_cast<float>(std::log(100.0))},
      {3, under_128, float_below(log_under_128), true, static_cast<float>(log_under_128)},
      {3, under_128, float_above(log_under_128), true, float_above(log_under_128)},
      {3, mid_mantissa, float_below(log_mid_mantissa), true, static_cast<float>(log_mid_mantissa)},
      {4, 3e38f, 1e30f, true, kInf},
  };
  keep_levels();
  for (int s = 0; s < MNT; ++s) p.FOR[3][s] = p.FOR[4][s] = 1.0;
  p.FOR[4][4] = 1e300;
  p.ACTIVE[2][3] = p.ACTIVE[2][4] = 1;
  const int n = static_cast<int>(std::size(cases));
  for (int c = 0; c < n; ++c) {
    net.Type[c] = cases[c].active ? 2 : 3;
    for (int t = 0; t < MNT; ++t) net.NtInp2[c][t] = 1.0f;
    const int j = connect(c, 99, cases[c].kind);
    net.SyNt2[c][j] = cases[c].own_level;
    net.SynWei[c][j] = cases[c].weight;
  }
  update(p, net);
  for (int c = 0; c < n; ++c) EXPECT_EQ(net.SynWei[c][0], cases[c].expected_weight) << "case " << c;
}

// The product takes the synapse's own SyNt2 for its kind (not the cell's level) and the
// cell's other levels normalised and already decayed: 3 x (8 x 0.5) x (2 x 0.5) x (1 x 0.5).
TEST_P(ComputeTest, GrowthProductUsesOwnLevelAndDecayedNormalisedCellLevels) {
  keep_levels();
  p.HL_S[0] = 0.5;
  for (int s = 0; s < MNT; ++s) p.FOR[3][s] = 1.0;
  p.FOR[3][2] = 0.5;
  p.ACTIVE[0][3] = 1;
  for (int t = 0; t < MNT; ++t) net.NtInp2[4][t] = 1.0f;
  net.NtInp2[4][0] = 8.0f;
  net.NtInp2[4][1] = 2.0f;
  net.SynEq[4][1] = 0.5f;
  net.NtInp2[4][3] = 100.0f;
  const int j = connect(4, 9, 3);
  net.SyNt2[4][j] = 3.0f;
  update(p, net);
  EXPECT_EQ(net.SynWei[4][j], static_cast<float>(std::log(6.0)));
}

INSTANTIATE_TEST_SUITE_P(BothCellUpdates, ComputeTest, ::testing::ValuesIn(testing::CELL_UPDATES),
                         testing::cell_update_name);

}  // namespace
}  // namespace frognet
