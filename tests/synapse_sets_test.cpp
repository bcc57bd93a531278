// The synapses a run follows (model/synapse_sets.h): the used slots, and those whose weight
// can grow, which must be exactly the ones the cell update grows.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/reset.h"
#include "model/synapse_sets.h"
#include "support/cell_updates.h"

namespace frognet {

// For GoogleTest's messages (found through the type's namespace).
void PrintTo(const SynapseSlot& s, std::ostream* os) { *os << "(" << s.cell << ", " << s.slot << ")"; }

namespace {

using Slots = std::vector<SynapseSlot>;

// Cells of several types with synapses of several kinds, some growing and some not, slots
// behind SynNum filled as if used, and the damage a table can hold (a slot count beyond 36
// or below 0, types outside 0-7). Every level is set so that a growing synapse's weight
// goes from 1 to log(100) in one generation; nothing else changes a weight.
class SynapseSets : public ::testing::TestWithParam<testing::CellUpdate> {
 protected:
  System s;

  void SetUp() override {
    cold_start(s.params, s.net);
    Params& p = s.params;
    Network& n = s.net;
    for (int t = 0; t < MNT; ++t) p.HL_P[t] = p.HL_S[t] = 1.0;
    p.HL_A = 1.0;
    for (int k = 0; k < MNT; ++k)
      for (int t = 0; t < MNT; ++t) p.FOR[k][t] = 1.0;
    p.ACTIVE[2][3] = p.ACTIVE[2][5] = 1;  // type 2 grows kinds 3 and 5
    p.ACTIVE[4][1] = -1;                  // any value but 0 enables growth
    p.ACTIVE[0][7] = 1;                   // type 0: the cells the fixture leaves alone have no synapses
    for (int c = 0; c < N_C; ++c) {
      n.State[c] = 5;
      n.LastTir[c] = 15;
      for (int t = 0; t < MNT; ++t) n.NtInp2[c][t] = 1.0f;
      for (int j = 0; j < MAX_SYN; ++j) {
        n.SynWei[c][j] = 1.0f;
        n.SyNt2[c][j] = 100.0f;
        n.Syn[c][j] = 99;
      }
    }
    cell(10, 2, {3, 4, 5, 3, 3, 5}, 4);  // slots 4 and 5 past SynNum: unused
    cell(20, 4, {1, 1, 2}, 3);
    cell(30, 6, {3, 1}, 2);              // type 6 grows nothing
    cell(40, 2, {3, 3}, 0);              // no slot used
    cell(50, 4, std::vector<int>(MAX_SYN, 1), 40);  // a damaged count: the 36 slots there are
    cell(60, 9, {1, 3}, 2);              // a type outside 0-7 grows nothing
    cell(70, 4, {-1, 8, 1}, 3);          // kinds outside 0-7 grow nothing
    cell(80, 2, {5}, -3);                // a negative count: nothing used
    cell(99, 0, {7, 6, 7}, 3);           // the last cell
  }

  void cell(int c, int type, const std::vector<int>& kinds, int syn_num) {
    s.net.Type[c] = type;
    s.net.SynNum[c] = syn_num;
    for (size_t j = 0; j < kinds.size(); ++j) s.net.SynType[c][j] = kinds[j];
  }
};

TEST_P(SynapseSets, TheGrowingSynapsesAreThoseTheCellUpdateGrows) {
  Slots expected = {{10, 0}, {10, 2}, {10, 3}, {20, 0}, {20, 1}};
  for (int j = 0; j < MAX_SYN; ++j) expected.push_back({50, j});
  expected.push_back({70, 2});
  expected.push_back({99, 0});
  expected.push_back({99, 2});
  const Slots growing = growing_synapses(s);
  EXPECT_EQ(growing, expected);

  GetParam().run(s.params, s.net);
  Slots grown;
  for (int c = 0; c < N_C; ++c)
    for (int j = 0; j < MAX_SYN; ++j)
      if (s.net.SynWei[c][j] != 1.0f) grown.push_back({c, j});
  EXPECT_EQ(grown, growing);
  // The list is the synapses' own, not their weights': it stays when they have grown.
  EXPECT_EQ(growing_synapses(s), growing);
}

TEST_P(SynapseSets, UsedSynapsesAreTheSlotsBelowTheirCount) {
  Slots expected = {{10, 0}, {10, 1}, {10, 2}, {10, 3}, {20, 0}, {20, 1}, {20, 2}, {30, 0}, {30, 1}};
  for (int j = 0; j < MAX_SYN; ++j) expected.push_back({50, j});
  for (const SynapseSlot& more : Slots{{60, 0}, {60, 1}, {70, 0}, {70, 1}, {70, 2}, {99, 0}, {99, 1}, {99, 2}})
    expected.push_back(more);
  EXPECT_EQ(used_synapses(s.net), expected);
  // The growing ones are among them, in the same order.
  const Slots growing = growing_synapses(s);
  EXPECT_TRUE(std::includes(expected.begin(), expected.end(), growing.begin(), growing.end(),
                            [](const SynapseSlot& a, const SynapseSlot& b) {
                              return a.cell != b.cell ? a.cell < b.cell : a.slot < b.slot;
                            }));
}

TEST_P(SynapseSets, NothingGrowsWithoutActive) {
  for (auto& row : s.params.ACTIVE)
    for (int& a : row) a = 0;
  EXPECT_TRUE(growing_synapses(s).empty());
  GetParam().run(s.params, s.net);
  for (int c = 0; c < N_C; ++c)
    for (int j = 0; j < MAX_SYN; ++j) ASSERT_EQ(s.net.SynWei[c][j], 1.0f) << c << " " << j;
}

INSTANTIATE_TEST_SUITE_P(BothCellUpdates, SynapseSets, ::testing::ValuesIn(testing::CELL_UPDATES),
                         testing::cell_update_name);

}  // namespace
}  // namespace frognet
