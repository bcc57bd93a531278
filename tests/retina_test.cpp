/*
 * Checks how retina() turns the squares around the agent, and its heading, into input in AuxInp.
 * Each of the eight view positions has three consecutive cells, one per colour kind, and each
 * heading has three compass cells from NOR on. The tests set up map and heading in a shared
 * fixture, call retina() and read AuxInp back. Since retina() adds to AuxInp instead of
 * overwriting it, tests that loop over cases start each one with a new Network.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/retina.h"

namespace frognet {
namespace {

// Black drives none of the three cells of a view position, white all three and green only the
// middle one, as the table in ColourKindsOfEverySquareValue has it.
constexpr int BLACK_SQUARE = 7, WHITE_SQUARE = 6, GREEN_SQUARE = 1;

struct RetinaFixture : ::testing::Test {
  Params p;
  WorldState w;
  Network net;
  RetinaFixture() {
    p.STI = 1.0;
    fill(BLACK_SQUARE);  // black stimulates nothing
  }
  void fill(int v) {
    for (auto& r : w.World)
      for (auto& s : r) s = static_cast<char>(v);
  }
  // The retina cells (0..23) that gained input.
  std::vector<int> stimulated_retina() const {
    std::vector<int> cells;
    // Cells are listed in ascending order, so the result compares directly with an expected list.
    // The net must have started at zero.
    for (int c = RET; c < NOR; ++c)
      if (net.AuxInp[c] != 0.0f) cells.push_back(c);
    return cells;
  }
};

struct Offset {
  int dx, dy;
};

// One white square on black at a time: only the three cells of its view position see it,
// so every position of every heading looks at exactly its square and no other.
TEST_F(RetinaFixture, EachViewPositionLooksAtItsSquareForEveryHeading) {
  struct Heading {
    char dir;
    Offset view[8];
  };
  const Heading headings[] = {
      {'n', {{-1, -2}, {0, -2}, {1, -2}, {-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}}},
      {'e', {{2, -1}, {2, 0}, {2, 1}, {1, -1}, {1, 0}, {1, 1}, {0, -1}, {0, 1}}},
      {'s', {{1, 2}, {0, 2}, {-1, 2}, {1, 1}, {0, 1}, {-1, 1}, {1, 0}, {-1, 0}}},
      {'w', {{-2, 1}, {-2, 0}, {-2, -1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, 1}, {0, -1}}},
  };
  for (const Heading& h : headings) {
    for (int pos = 0; pos < 8; ++pos) {
      SCOPED_TRACE(::testing::Message() << h.dir << " position " << pos);
      net = Network{};
      fill(BLACK_SQUARE);
      w.Direc = h.dir;
      // World is indexed row first, so dy goes with the first index. Facing east, position 0 has
      // the offset {2, -1}: the white square goes to World[8][11] and cells 0, 1 and 2 must
      // respond.
      w.World[9 + h.view[pos].dy][9 + h.view[pos].dx] = WHITE_SQUARE;
      retina(p, w, net);
      EXPECT_EQ(stimulated_retina(), (std::vector<int>{3 * pos, 3 * pos + 1, 3 * pos + 2}));
    }
  }
}

TEST_F(RetinaFixture, ColourKindsOfEverySquareValue) {
  // Value at view position 1 (World[7][9] facing north): which of cells 3, 4, 5 respond.
  const bool kinds[8][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0},
                            {0, 1, 1}, {1, 0, 1}, {1, 1, 1}, {0, 0, 0}};
  for (int v = 0; v < 8; ++v) {
    net = Network{};
    w.World[7][9] = static_cast<char>(v);
    retina(p, w, net);
    std::vector<int> want;
    for (int k = 0; k < 3; ++k)
      if (kinds[v][k]) want.push_back(3 + k);
    EXPECT_EQ(stimulated_retina(), want) << "value " << v;
  }
}

TEST_F(RetinaFixture, ValueOutsideTheColoursIsSeenAsAWall) {
  for (int v : {8, 100, -1}) {
    net = Network{};
    w.World[7][9] = static_cast<char>(v);
    retina(p, w, net);
    EXPECT_EQ(stimulated_retina(), std::vector<int>{3}) << v;
  }
}

TEST_F(RetinaFixture, CompassCellsOfTheHeadingOnly) {
  struct Case {
    char dir;
    int first;
  };
  for (Case c : {Case{'n', 24}, Case{'e', 27}, Case{'s', 30}, Case{'w', 33}}) {
    net = Network{};
    w.Direc = c.dir;
    retina(p, w, net);
    for (int cell = NOR; cell < N_C; ++cell) {
      const bool on = cell >= c.first && cell < c.first + 3;
      EXPECT_EQ(net.AuxInp[cell], on ? 1.0f : 0.0f) << c.dir << " cell " << cell;
    }
  }
}

TEST_F(RetinaFixture, AllGreenAddsStiToTheGreenCellsEachCall) {
  fill(GREEN_SQUARE);
  p.STI = 0.5;
  net.AuxInp[1] = 0.1f;
  retina(p, w, net);
  retina(p, w, net);
  // The sum is rounded to float after each call, so the expected value is rounded twice too;
  // adding 1.0 at once could differ in the last bit. The other green cells reach 1.0 exactly.
  const float from_01 =
      static_cast<float>(static_cast<double>(static_cast<float>(0.1f + 0.5)) + 0.5);
  for (int c = 0; c < NOR; ++c) {
    const float want = c % 3 != 1 ? 0.0f : c == 1 ? from_01 : 1.0f;
    EXPECT_EQ(net.AuxInp[c], want) << c;
  }
  for (int c = NOR; c < NOR + 3; ++c) EXPECT_EQ(net.AuxInp[c], 1.0f);
}

TEST_F(RetinaFixture, SquaresOffTheMapAreSeenAsWalls) {
  // A map without its wall rings lets the agent reach the edge.
  fill(GREEN_SQUARE);
  struct Case {
    int x, y;
    char dir;
    std::vector<int> kind0_positions;  // positions off the map
  };
  // The map spans 0..19 both ways. At 19,19 facing east, positions 0 to 5 look at x 21 or 20 and
  // position 7 at y 20, all off the map, while position 6 still sees 19,18.
  const Case cases[] = {
      {9, 0, 'n', {0, 1, 2, 3, 4, 5}},
      {0, 9, 'w', {0, 1, 2, 3, 4, 5}},
      {19, 19, 'e', {0, 1, 2, 3, 4, 5, 7}},
      {9, 18, 's', {0, 1, 2}},
      {1, 1, 'n', {0, 1, 2}},
  };
  for (const Case& c : cases) {
    net = Network{};
    w.Pox = c.x;
    w.Poy = c.y;
    w.Direc = c.dir;
    retina(p, w, net);
    std::vector<int> want;
    for (int pos = 0; pos < 8; ++pos) {
      const bool off = std::find(c.kind0_positions.begin(), c.kind0_positions.end(), pos) !=
                       c.kind0_positions.end();
      want.push_back(3 * pos + (off ? 0 : 1));
    }
    EXPECT_EQ(stimulated_retina(), want) << c.x << "," << c.y << " " << c.dir;
  }
}

}  // namespace
}  // namespace frognet
