/*
 * Checks what a warm reset, a cold start and setEqu change and, just as much, what they leave
 * alone. The reset tests begin with a system filled with values that differ from the reset ones,
 * so a forgotten field shows up. A reset restarts the run but keeps structure, parameters and
 * seed; a cold start clears structure and parameter tables but keeps the single-valued parameters.
 */
#include <gtest/gtest.h>

#include <memory>

#include "model/random.h"
#include "model/reset.h"

namespace frognet {
namespace {

// A system whose every dynamic quantity holds something other than its reset value.
std::unique_ptr<System> used_system() {
  auto s = std::make_unique<System>();
  Network& n = s->net;
  for (int c = 0; c < N_C; ++c) {
    n.State[c] = 77;
    n.LastTir[c] = 3;
    n.AuxInp[c] = 2.5f;
    for (int t = 0; t < MNT; ++t) n.NtInp1[c][t] = n.NtInp2[c][t] = 0.75f;
    for (int j = 0; j < MAX_SYN; ++j) n.SynWei[c][j] = n.SyNt1[c][j] = n.SyNt2[c][j] = 4.0f;
  }
  WorldState& w = s->world;
  w.Pox = 3;
  w.Poy = 15;
  w.Direc = 'w';
  w.Left = w.Move = w.Right = 12.0;
  w.pause = 37;
  for (int y = 0; y < WO_SZ_Y; ++y) {
    for (int x = 0; x < WO_SZ_X; ++x) {
      w.world_model[y][x] = (x + y) % 3 == 0 ? 'w' : '.';
      w.World[y][x] = 5;
    }
  }
  s->Gen = 123456;
  s->disp.TimePos = 88;
  // Moves the generator away from its seeded state, so a reset that failed to reseed would give
  // other cell states.
  for (int i = 0; i < 20; ++i) rnd(s->gen, 13);
  return s;
}

// A state is 2 plus a draw from 0 to 12. The expected values are the first ten draws for seed 345
// (7, 1, 2, 2, 4, 8, 2, 4, 0, 11) plus 2, so the generator must be seeded afresh right before the
// cells draw, whatever the map used up.
TEST(Reset, CellStatesFromTheSeedAfterTheMapsOwnDraws) {
  auto s = used_system();
  reset(*s);
  const int expected[10] = {9, 3, 4, 4, 6, 10, 4, 6, 2, 13};
  for (int c = 0; c < 10; ++c) EXPECT_EQ(s->net.State[c], expected[c]) << c;
  for (int c = 0; c < N_C; ++c) {
    EXPECT_GE(s->net.State[c], 2) << c;
    EXPECT_LE(s->net.State[c], 14) << c;
  }
}

// Seed 0 draws only zeros, which leaves the bare offset of 2.
TEST(Reset, SeedZeroStartsEveryCellInStateTwo) {
  auto s = used_system();
  s->gen.SEED = 0;
  reset(*s);
  for (int c = 0; c < N_C; ++c) EXPECT_EQ(s->net.State[c], 2) << c;
  EXPECT_EQ(s->gen.SEED, 0);
}

TEST(Reset, EverySlotUsedOrNotStartsWithWeightOneAndNoLevels) {
  auto s = used_system();
  // Only three slots count as used, yet the loops below run to MAX_SYN: the reset must not stop at
  // SynNum.
  s->net.SynNum[4] = 3;
  reset(*s);
  const Network& n = s->net;
  for (int c = 0; c < N_C; ++c) {
    EXPECT_EQ(n.LastTir[c], 15);
    EXPECT_EQ(n.AuxInp[c], 0.0f);
    for (int t = 0; t < MNT; ++t) {
      EXPECT_EQ(n.NtInp1[c][t], 0.0f);
      EXPECT_EQ(n.NtInp2[c][t], 0.0f);
    }
    for (int j = 0; j < MAX_SYN; ++j) {
      ASSERT_EQ(n.SynWei[c][j], 1.0f) << c << "/" << j;
      ASSERT_EQ(n.SyNt1[c][j], 0.0f) << c << "/" << j;
      ASSERT_EQ(n.SyNt2[c][j], 0.0f) << c << "/" << j;
    }
  }
}

// The pause count is the one field here that must keep its used value, 37. Squares marked with a
// dot on the map have to go from 5 back to 1.
TEST(Reset, AgentCountersAndWorldRestartButThePauseCountStays) {
  auto s = used_system();
  reset(*s);
  EXPECT_EQ(s->Gen, 0);
  EXPECT_EQ(s->world.Pox, 9);
  EXPECT_EQ(s->world.Poy, 9);
  EXPECT_EQ(s->world.Direc, 'n');
  EXPECT_EQ(s->world.Left, 0.0);
  EXPECT_EQ(s->world.Move, 0.0);
  EXPECT_EQ(s->world.Right, 0.0);
  EXPECT_EQ(s->disp.TimePos, -1);
  EXPECT_EQ(s->world.pause, 37);
  for (int y = 0; y < WO_SZ_Y; ++y) {
    for (int x = 0; x < WO_SZ_X; ++x) {
      if (s->world.world_model[y][x] == '.') {
        EXPECT_EQ(s->world.World[y][x], 1) << x << "," << y;
      }
    }
  }
}

TEST(Reset, StructureAndParametersStay) {
  auto s = used_system();
  // Has to come before the hand-made synapse, since it would wipe it. NeiSta[8][42] is set to
  // match that synapse of type 6 from cell 42.
  cold_start(s->params, s->net);
  s->net.Type[8] = 6;
  s->net.SynNum[8] = 1;
  s->net.Syn[8][0] = 42;
  s->net.SynType[8][0] = 6;
  s->net.SynEq[8][6] = 0.5f;
  s->net.NeiSta[8][42] = 6;
  s->params.NT_TH[6] = 1.25;
  s->gen.SEED = 777;
  reset(*s);
  EXPECT_EQ(s->net.Type[8], 6);
  EXPECT_EQ(s->net.SynNum[8], 1);
  EXPECT_EQ(s->net.Syn[8][0], 42);
  EXPECT_EQ(s->net.SynType[8][0], 6);
  EXPECT_EQ(s->net.SynEq[8][6], 0.5f);
  EXPECT_EQ(s->net.NeiSta[8][42], 6);
  EXPECT_EQ(s->params.NT_TH[6], 1.25);
  EXPECT_EQ(s->gen.SEED, 777);
}

TEST(Reset, SameSeedSameStart) {
  auto a = used_system();
  auto b = std::make_unique<System>();
  *b = *a;
  // The copy starts with the same generator state, so these extra draws drive the two apart; only
  // the shared SEED can make the resets agree, in the cells and in the world's squares.
  for (int i = 0; i < 5; ++i) rnd(b->gen, 7);
  a->gen.SEED = b->gen.SEED = 2024;
  reset(*a);
  reset(*b);
  for (int c = 0; c < N_C; ++c) EXPECT_EQ(a->net.State[c], b->net.State[c]) << c;
  for (int y = 0; y < WO_SZ_Y; ++y)
    for (int x = 0; x < WO_SZ_X; ++x) EXPECT_EQ(a->world.World[y][x], b->world.World[y][x]);
}

TEST(ColdStart, ClearsTablesAndStructureButKeepsTheScalars) {
  auto s = std::make_unique<System>();
  Params& p = s->params;
  Network& n = s->net;
  for (int i = 0; i < MNT; ++i) {
    p.HL_PRI[i] = p.HL_TRA[i] = p.HL_SEC[i] = 4;
    p.HL_P[i] = p.HL_T[i] = p.HL_S[i] = p.NT_TH[i] = p.NT_PO[i] = 0.5;
    for (int j = 0; j < MNT; ++j) {
      p.FOR[i][j] = p.CAT[i][j] = 2.0;
      p.ACTIVE[i][j] = 1;
    }
    for (int j = 0; j < R_P_SPAN; ++j) p.REF_PERn[i][j] = p.REF_PERc[i][j] = 3.0;
  }
  // These single values stand outside the tables and must come through the cold start unchanged.
  p.HL_AUX = 6;
  p.HL_A = 0.875;
  p.ATP = 0.3;
  p.LAC = 0.2;
  p.STI = 0.6;
  p.MOTOR_TH = 7.5;
  for (int c = 0; c < N_C; ++c) {
    n.Type[c] = 5;
    n.SynNum[c] = 36;
    for (int t = 0; t < MNT; ++t) n.SynEq[c][t] = 0.25f;
    for (int j = 0; j < MAX_SYN; ++j) {
      n.SynType[c][j] = 4;
      n.Syn[c][j] = (c + j) % N_C;
    }
    for (int q = 0; q < N_C; ++q) n.NeiSta[c][q] = 3;
  }

  cold_start(p, n);

  for (int i = 0; i < MNT; ++i) {
    // The OR of the three integers is 0 only if each one is 0.
    EXPECT_EQ(p.HL_PRI[i] | p.HL_TRA[i] | p.HL_SEC[i], 0);
    EXPECT_EQ(p.HL_P[i] + p.HL_T[i] + p.HL_S[i] + p.NT_TH[i] + p.NT_PO[i], 0.0);
    for (int j = 0; j < MNT; ++j) {
      EXPECT_EQ(p.FOR[i][j], 0.0);
      EXPECT_EQ(p.CAT[i][j], 0.0);
      EXPECT_EQ(p.ACTIVE[i][j], 0);
    }
    for (int j = 0; j < R_P_SPAN; ++j) {
      EXPECT_EQ(p.REF_PERn[i][j], 0.0);
      EXPECT_EQ(p.REF_PERc[i][j], 0.0);
    }
  }
  EXPECT_EQ(p.HL_AUX, 6);
  EXPECT_EQ(p.HL_A, 0.875);
  EXPECT_EQ(p.ATP, 0.3);
  EXPECT_EQ(p.LAC, 0.2);
  EXPECT_EQ(p.STI, 0.6);
  EXPECT_EQ(p.MOTOR_TH, 7.5);
  for (int c = 0; c < N_C; ++c) {
    EXPECT_EQ(n.Type[c], 0);
    EXPECT_EQ(n.SynNum[c], 0);
    for (int t = 0; t < MNT; ++t) EXPECT_EQ(n.SynEq[c][t], 1.0f);
    for (int j = 0; j < MAX_SYN; ++j) {
      ASSERT_EQ(n.SynType[c][j], 0);
      // An empty slot holds -1 because 0 is a valid cell number.
      ASSERT_EQ(n.Syn[c][j], -1);
    }
    // The diagonal gets 99, so a cell paired with itself differs from a pair without a synapse,
    // which is 0.
    for (int q = 0; q < N_C; ++q) ASSERT_EQ(n.NeiSta[c][q], c == q ? 99 : 0) << c << "," << q;
  }
}

// Kind 2 fills three of cell 3's four used slots and gets 1/3; kind 5 occurs once and gets 1.
// Kinds that a cell lacks also read 1, so no division by a zero count may reach the table.
TEST(SetEqu, OneOverTheCountOfEachKindTheCellHas) {
  Params p;
  Network n;
  cold_start(p, n);
  // Cell 3: kinds 2, 5, 2, 2 in its used slots, and a kind-7 leftover beyond SynNum.
  const int kinds[] = {2, 5, 2, 2, 7};
  for (int j = 0; j < 5; ++j) n.SynType[3][j] = kinds[j];
  n.SynNum[3] = 4;
  n.SynType[4][0] = 6;
  n.SynNum[4] = 1;
  setEqu(n);
  for (int t = 0; t < MNT; ++t) {
    // The quotient is formed in double and then rounded to float, as the comparison with the float
    // table is exact.
    EXPECT_EQ(n.SynEq[3][t], t == 2 ? static_cast<float>(1.0 / 3.0) : 1.0f) << t;
    EXPECT_EQ(n.SynEq[4][t], 1.0f) << t;
    EXPECT_EQ(n.SynEq[5][t], 1.0f) << "a cell without synapses, kind " << t;
  }
}

}  // namespace
}  // namespace frognet
