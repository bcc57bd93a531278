/*
 * Checks the functions that write synapses into a Network: wrap folds a position into a range,
 * read_nei adds one synapse, loc_nei joins a range of cells to neighbours at given offsets, and
 * rnd_nei joins cells to sources drawn at random. Tests on the fixture begin with a cold network,
 * then look at the synapse tables, the alerts and awaited keys on the recording console and, for
 * rnd_nei, the generator's state. A synapse of non-zero type also marks its pair in
 * NeiSta[receiver][source], and that mark is how loc_nei and rnd_nei know a pair already joined.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/random.h"
#include "model/reset.h"
#include "io/builders.h"

namespace frognet {
namespace {

// A cold network, as the builders find it at start-up.
class Builders : public ::testing::Test {
 protected:
  void SetUp() override {
    net = std::make_unique<Network>();
    Params p;
    cold_start(p, *net);
    // The generator starts from the same state in every test, so the random builders draw the same
    // sources on each run.
    reset_generator(gen);
  }

  // Reads the used slots alone, in the order the synapses were made, so comparisons with it check
  // the order as well as the set.
  std::vector<int> sources(int c) const {
    return std::vector<int>(net->Syn[c], net->Syn[c] + net->SynNum[c]);
  }
  // Gives cell c `count` synapses of type 2 from cells 60, 61, ...
  void fill(int c, int count) {
    // Goes through read_nei, so the pairs are marked too. A count of 36 takes sources 60-95; above
    // 40 they would pass cell 99 and be refused.
    for (int i = 0; i < count; ++i) read_nei(*net, con, c, 60 + i, 2);
  }
  // Compares the tables whole, unused slots included, so a refused call that left a stray source
  // beyond SynNum would show up.
  bool tables_equal(const Network& other) const {
    return std::memcmp(net->SynNum, other.SynNum, sizeof net->SynNum) == 0 &&
           std::memcmp(net->Syn, other.Syn, sizeof net->Syn) == 0 &&
           std::memcmp(net->SynType, other.SynType, sizeof net->SynType) == 0 &&
           std::memcmp(net->NeiSta, other.NeiSta, sizeof net->NeiSta) == 0;
  }

  std::unique_ptr<Network> net;
  Generator gen;
  RecordingConsole con;
};

// The range's length is added or taken away once: in 10-19, 25 becomes 25 - 10 = 15 and 1 becomes
// 1 + 10 = 11. Positions already inside, both ends included, stay.
TEST(Wrap, FoldsOnceIntoTheRange) {
  struct Case { int first, last, pos, expected; };
  for (const Case& k : {Case{0, 9, -1, 9}, Case{0, 9, 10, 0}, Case{0, 9, 5, 5},
                        Case{0, 9, 0, 0}, Case{0, 9, 9, 9}, Case{10, 19, 9, 19},
                        Case{10, 19, 25, 15}, Case{10, 19, 1, 11}})
    EXPECT_EQ(wrap(k.first, k.last, k.pos), k.expected)
        << k.first << ".." << k.last << " " << k.pos;
}

// Offsets -1 and 1 are applied in that order, so cell 0 lists 9 (folded from -1) before 1. The two
// zero offsets add nothing.
TEST_F(Builders, LocNeiJoinsARingToBothNeighbours) {
  loc_nei(*net, con, 0, 9, 3, -1, 1, 0, 0);
  EXPECT_EQ(sources(0), (std::vector<int>{9, 1}));
  EXPECT_EQ(sources(9), (std::vector<int>{8, 0}));
  EXPECT_EQ(sources(4), (std::vector<int>{3, 5}));
  int marked = 0;
  for (int c = 0; c < N_C; ++c) {
    for (int k = 0; k < net->SynNum[c]; ++k) EXPECT_EQ(net->SynType[c][k], 3);
    for (int p = 0; p < N_C; ++p)
      if (p != c && net->NeiSta[c][p] != 0) {
        EXPECT_EQ(net->NeiSta[c][p], 3);
        ++marked;
      }
  }
  // Ten cells with two sources each give 20 marks; a cell's own entry in NeiSta is left out of the
  // count.
  EXPECT_EQ(marked, 20);
  for (int c = 10; c < N_C; ++c) EXPECT_EQ(net->SynNum[c], 0);
  EXPECT_TRUE(con.alerts.empty());
}

// In the two-cell range 0-1, cell 0 reaches 1 by offset 1, and again by offset -1, which folds to
// 1. The second try meets the mark of the first, so each cell keeps one synapse and gives one
// alert.
TEST_F(Builders, LocNeiOffsetsFoldingOntoOneSourceAreOccupied) {
  loc_nei(*net, con, 0, 1, 3, 1, -1, 0, 0);
  EXPECT_EQ(sources(0), std::vector<int>{1});
  EXPECT_EQ(sources(1), std::vector<int>{0});
  EXPECT_EQ(con.alerts,
            "\n  occupied cell 0   neighbor 1 (press a key)"
            "\n  occupied cell 1   neighbor 0 (press a key)");
  EXPECT_EQ(con.keys_waited, 2);
}

// With type -1 each synapse takes the Type of its source: cell 4 listens to cell 5, whose type is
// 6.
TEST_F(Builders, LocNeiSourceTypeWhenTheTypeIsNegative) {
  net->Type[5] = 6;
  loc_nei(*net, con, 0, 9, -1, 1, 0, 0, 0);
  EXPECT_EQ(net->SynType[4][0], 6);
  EXPECT_EQ(net->NeiSta[4][5], 6);
  EXPECT_EQ(net->SynType[3][0], 0);  // cell 4 kept type 0, so its synapse stays unmarked
  EXPECT_EQ(net->NeiSta[3][4], 0);
}

// A range needs at least two cells in order within 0-99, and a distance of 10 is already too much
// for ten cells, in either direction. The case with offsets 1 and 10 shows that all offsets are
// checked first: the good one makes no synapse either.
TEST_F(Builders, LocNeiRefusesBadCallsBeforeMakingAnySynapse) {
  struct Case { int first, last, syn_typ, n0, n1; const char* message; };
  const Case cases[] = {
      {5, 5, 3, 1, 0, "\n\a out of range in loc_nei \n 5 5 3 1 0 0 0"},
      {90, 100, 3, 1, 0, "\n\a out of range in loc_nei \n 90 100 3 1 0 0 0"},
      {-1, 9, 3, 1, 0, "\n\a out of range in loc_nei \n -1 9 3 1 0 0 0"},
      {9, 0, 3, 1, 0, "\n\a out of range in loc_nei \n 9 0 3 1 0 0 0"},
      {0, 9, 3, 1, 10, "\n\a neighbor distance bigger than target size in loc_nei "},
      {0, 9, 3, -10, 1, "\n\a neighbor distance bigger than target size in loc_nei "},
      {0, 9, 8, 1, 0, "\n\a synapse type 8 above 7 in loc_nei \n 0 9 8 1 0 0 0"},
  };
  const Network before = *net;
  for (const Case& k : cases) {
    // A fresh console for each case, so the alerts and keys are those of this call alone.
    con = RecordingConsole();
    loc_nei(*net, con, k.first, k.last, k.syn_typ, k.n0, k.n1, 0, 0);
    EXPECT_EQ(con.alerts, k.message);
    EXPECT_EQ(con.keys_waited, 1);
    EXPECT_TRUE(tables_equal(before)) << k.message;
  }
}

// loc_nei stops at 35 synapses, while read_nei and rnd_nei go up to 36. Cell 3 is at 35 and loses
// both neighbours, hence two alerts; cell 5 has 34, takes cell 4 into slot 34 and then refuses
// cell 6.
TEST_F(Builders, LocNeiKeepsTheLastSlotFree) {
  fill(3, 35);
  fill(5, 34);
  loc_nei(*net, con, 0, 9, 3, -1, 1, 0, 0);
  EXPECT_EQ(net->SynNum[3], 35);
  EXPECT_EQ(net->SynNum[5], 35);
  EXPECT_EQ(net->Syn[5][34], 4);
  EXPECT_EQ(con.alerts,
            "\n\a too many neighbors on cell  3\n\a too many neighbors on cell  3"
            "\n\a too many neighbors on cell  5");
  EXPECT_EQ(con.keys_waited, 3);
}

TEST_F(Builders, ReadNeiTakesTheSourcesTypeAndOnlyMarksNonZeroTypes) {
  net->Type[20] = 4;
  read_nei(*net, con, 10, 20, -1);
  EXPECT_EQ(net->SynType[10][0], 4);
  EXPECT_EQ(net->NeiSta[10][20], 4);

  read_nei(*net, con, 1, 0, 0);  // type 0 leaves the pair unmarked ...
  EXPECT_EQ(net->NeiSta[1][0], 0);
  loc_nei(*net, con, 0, 9, 3, -1, 0, 0, 0);  // ... so the ring joins it again
  EXPECT_EQ(sources(1), (std::vector<int>{0, 0}));
  EXPECT_TRUE(con.alerts.empty());

  read_nei(*net, con, 7, 7, 2);  // unchecked: a cell may listen to itself
  EXPECT_EQ(net->Syn[7][net->SynNum[7] - 1], 7);
}

// Cell 8 is filled to 36 beforehand, so the last case asks for a 37th synapse with otherwise good
// numbers.
TEST_F(Builders, ReadNeiRefusesWhatWouldLeaveTheTables) {
  fill(8, 36);
  struct Case { int reads, readed, syntype; const char* message; };
  const Case cases[] = {
      {100, 0, 1, "\n\a cell number outside 0-99 in read_nei: 100 0 1, synapse skipped"},
      {0, -1, 1, "\n\a cell number outside 0-99 in read_nei: 0 -1 1, synapse skipped"},
      {0, 1, 8, "\n\a synapse type 8 above 7 in read_nei: 0 1 8, synapse skipped"},
      {8, 1, 2, "\n\a too many synapses on cell 8 in read_nei: 8 1 2, synapse skipped"},
  };
  const Network before = *net;
  for (const Case& k : cases) {
    con = RecordingConsole();
    read_nei(*net, con, k.reads, k.readed, k.syntype);
    EXPECT_EQ(con.alerts, k.message);
    EXPECT_EQ(con.keys_waited, 1);
    EXPECT_TRUE(tables_equal(before)) << k.message;
  }
}

TEST_F(Builders, RndNeiDrawsCellByCellSlotBySlotAndRejectsJoinedSources) {
  // The same draws by hand: a draw that meets a source already joined is used up.
  Generator g = gen;
  // The copy of the generator must be taken before rnd_nei runs, since both have to start from the
  // same state.
  std::vector<int> expected[2];
  for (int cell = 0; cell < 2; ++cell) {
    std::set<int> taken;
    while (expected[cell].size() < 4) {
      // Five possible values from 10 on, the same sources 10-14 that the call below is given.
      int src = 10 + rnd(g, 5);
      if (taken.insert(src).second) expected[cell].push_back(src);
    }
  }
  rnd_nei(*net, gen, con, 60, 61, 4, 2, 10, 14);
  EXPECT_EQ(sources(60), expected[0]);
  EXPECT_EQ(sources(61), expected[1]);
  // Equal sources alone would not show an extra draw after the last one; the generator's state
  // does.
  EXPECT_EQ(std::memcmp(gen.RndVec, g.RndVec, sizeof g.RndVec), 0);  // no draw more or less
  for (int src : expected[0]) EXPECT_EQ(net->NeiSta[60][src], 2);
  EXPECT_TRUE(con.alerts.empty());
}

// Every cell is also among its own possible sources here, so both rejections, of itself and of a
// repeated source, are put to work.
TEST_F(Builders, RndNeiNeverJoinsACellToItselfOrTwiceToOneSource) {
  rnd_nei(*net, gen, con, 0, 99, 30, 5, 0, 99);
  for (int c = 0; c < N_C; ++c) {
    ASSERT_EQ(net->SynNum[c], 30);
    std::set<int> distinct(net->Syn[c], net->Syn[c] + 30);
    EXPECT_EQ(distinct.size(), 30u) << c;
    EXPECT_EQ(distinct.count(c), 0u) << c;
  }
  EXPECT_TRUE(con.alerts.empty());
}

// The whole request is weighed before any synapse is made: 30 + 6 = 36 fits, but 30 + 7 = 37 is
// refused entirely and cell 6 stays at 30, not 36. The filled sources start at 60, clear of the
// drawn range 0-50.
TEST_F(Builders, RndNeiFillsACellToExactlyThirtySix) {
  fill(5, 30);
  fill(6, 30);
  rnd_nei(*net, gen, con, 5, 5, 6, 2, 0, 50);
  EXPECT_EQ(net->SynNum[5], 36);
  rnd_nei(*net, gen, con, 6, 6, 7, 2, 0, 50);
  EXPECT_EQ(net->SynNum[6], 30);
  EXPECT_EQ(con.alerts, "\n\atoo many synapses in cell:6 (30)  6 6 7 2 0 50");
  EXPECT_EQ(con.keys_waited, 1);
}

// A refused line must leave the generator alone as well as the tables, or the random synapses of
// later lines would change.
TEST_F(Builders, RndNeiRefusesBadLinesWithoutDrawing) {
  struct Case { int z_b, z_e, s_q, s_t, n_b, n_e; const char* message; };
  const Case cases[] = {
      {0, 9, -1, 2, 10, 20, "\n\anegative synapse count in rnd_nei, line skipped:  0 9 -1 2 10 20"},
      {0, 9, 2, 8, 10, 20, "\n\asynapse type 8 above 7 in rnd_nei, line skipped:  0 9 2 8 10 20"},
      {95, 100, 2, 2, 10, 20,
       "\n\acell range outside 0-99 in rnd_nei, line skipped:  95 100 2 2 10 20"},
      {0, 9, 2, 2, -5, 20, "\n\acell range outside 0-99 in rnd_nei, line skipped:  0 9 2 2 -5 20"},
      {0, 9, 2, 2, 90, 120,
       "\n\acell range outside 0-99 in rnd_nei, line skipped:  0 9 2 2 90 120"},
  };
  const Network before = *net;
  const Generator g = gen;
  for (const Case& k : cases) {
    con = RecordingConsole();
    rnd_nei(*net, gen, con, k.z_b, k.z_e, k.s_q, k.s_t, k.n_b, k.n_e);
    EXPECT_EQ(con.alerts, k.message);
    EXPECT_EQ(con.keys_waited, 1);
    EXPECT_TRUE(tables_equal(before)) << k.message;
    EXPECT_EQ(std::memcmp(gen.RndVec, g.RndVec, sizeof g.RndVec), 0) << k.message;
  }
}

TEST_F(Builders, RndNeiWithNothingToDoChangesNothing) {
  const Network before = *net;
  const Generator g = gen;
  rnd_nei(*net, gen, con, 0, 9, 0, 2, 10, 20);  // no synapses wanted
  rnd_nei(*net, gen, con, 9, 0, 3, 2, 10, 20);  // an empty receiving range
  EXPECT_TRUE(tables_equal(before));
  EXPECT_EQ(std::memcmp(gen.RndVec, g.RndVec, sizeof g.RndVec), 0);
  EXPECT_TRUE(con.alerts.empty());
}

// Five synapses from the five cells 0-4 use up every source. Cell 61 has only four free, and
// drawing until a fifth turned up would never end, so the line stops there: cell 60 keeps its
// five, cell 61 its earlier one, and cell 62 is not reached.
TEST_F(Builders, RndNeiStopsWhereTooFewSourcesAreFree) {
  read_nei(*net, con, 61, 0, 2);  // cell 61 is already joined to one of the five sources
  rnd_nei(*net, gen, con, 60, 62, 5, 2, 0, 4);
  EXPECT_EQ(net->SynNum[60], 5);
  EXPECT_EQ(net->SynNum[61], 1);
  EXPECT_EQ(net->SynNum[62], 0);
  EXPECT_EQ(con.alerts,
            "\n\anot enough free sources for cell 61 in rnd_nei (4 free, 5 wanted), line "
            "stopped:  60 62 5 2 0 4");
  EXPECT_EQ(con.keys_waited, 1);

  con = RecordingConsole();
  rnd_nei(*net, gen, con, 70, 70, 1, 2, 5, 4);  // an empty source range has no free source
  EXPECT_EQ(net->SynNum[70], 0);
  EXPECT_NE(con.alerts.find("not enough free sources for cell 70"), std::string::npos);
}

// Repeats are rejected by their marks, and type 0 leaves none, so three cells can supply eight
// synapses.
TEST_F(Builders, RndNeiOfTypeZeroMarksNothingAndSoAlwaysFindsASource) {
  rnd_nei(*net, gen, con, 60, 60, 8, 0, 0, 2);  // eight synapses from three cells
  EXPECT_EQ(net->SynNum[60], 8);
  for (int k = 0; k < 8; ++k) EXPECT_LE(net->Syn[60][k], 2);
  EXPECT_TRUE(con.alerts.empty());
}

}  // namespace
}  // namespace frognet
