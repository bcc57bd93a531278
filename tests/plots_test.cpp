/*
 * Checks two network plots pixel by pixel on a test screen. The tests put synapses in by hand
 * where they need them, let a plot draw the network and read colours back; the palettes are filled
 * so that a colour number gives away the synapse type or grey step behind it. The neighbour plot
 * draws once and is read straight from the screen. The weight plot runs its own key loop, so its
 * keys have to be queued before the call, and the tests read the pictures kept by the backend, one
 * per key it waited for.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui/plots.h"
#include "ui/screen.h"
#include "support/frame_snapshots.h"
#include "support/test_screen.h"

namespace frognet {
namespace {

// NT colours 1..8 for types 0..7; grey ramp 100..115 so each shade is its own number.
void give_colours(Display& d) {
  for (int i = 0; i < MNT; ++i) d.NtCol[0][i] = i + 1;
  for (int i = 0; i < 16; ++i) d.GREY[0][i] = 100 + i;
}

// Appends to the first unused slot of the cell and raises its count, so the order of calls is the
// order of slots. Only these four tables change; NeiSta and SynEq are left alone.
void add_synapse(Network& net, int cell, int src, int type, float weight) {
  int j = net.SynNum[cell]++;
  net.Syn[cell][j] = src;
  net.SynType[cell][j] = type;
  net.SynWei[cell][j] = weight;
}

// Both plots' marks are 2 by 2 pixels; x and y name the top left one, and a half-drawn mark fails.
bool block_is(const Screen& scr, int x, int y, int colour) {
  return scr.read_pixel(x, y) == colour && scr.read_pixel(x + 1, y) == colour &&
         scr.read_pixel(x, y + 1) == colour && scr.read_pixel(x + 1, y + 1) == colour;
}

class NeighbourPlot : public ::testing::Test {
 protected:
  NeighbourPlot() { give_colours(s.disp); }
  testing::TestScreen t;
  System s;
};

// The type matrix puts a synapse at x = 2 * cell and y = 194 + 2 * source. Cell 5 with source 8 of
// type 3 is the block at (10, 210) in NtCol entry 3, which is colour 4. Type 0 and types outside
// the table show as 143.
TEST_F(NeighbourPlot, TypeMatrixColoursBySynapseTypeWithMarkerForTypeZero) {
  add_synapse(s.net, 5, 7, 0, 1.0f);
  add_synapse(s.net, 5, 8, 3, 1.0f);
  add_synapse(s.net, 5, 9, 7, 1.0f);
  add_synapse(s.net, 6, 0, 9, 1.0f);     // a type outside 1..7
  add_synapse(s.net, 99, 99, 1, 1.0f);
  add_synapse(s.net, 6, -1, 2, 1.0f);    // an empty slot names no cell
  // If it were drawn, source 100 would land on row 194 + 200 = 394, inside the column scanned at
  // the end.
  add_synapse(s.net, 6, 100, 2, 1.0f);   // nor does a damaged one
  plot_nei(t.screen, s.net, s.disp);
  EXPECT_TRUE(block_is(t.screen, 10, 194 + 14, 143));
  EXPECT_TRUE(block_is(t.screen, 10, 194 + 16, 4));
  EXPECT_TRUE(block_is(t.screen, 10, 194 + 18, 8));
  EXPECT_TRUE(block_is(t.screen, 12, 194, 143));
  EXPECT_TRUE(block_is(t.screen, 198, 392, 2));
  // Nothing else in cell 6's column.
  for (int y = 196; y < 400; ++y) EXPECT_EQ(t.screen.read_pixel(12, y), 0) << y;
}

// The weight matrix starts at x = 200, so cell 30 is at 260. The shade goes down from entry 15 by
// trunc(10 * ln(weight)): 4.9 gives 15.89, so 15 steps and colour 100, while 5.0 gives 16.09 and
// falls off the ramp.
TEST_F(NeighbourPlot, WeightMatrixShadesByLogWeight) {
  struct Case {
    float weight;
    int colour;
  } cases[] = {
      {1.0f, 115},                              // ramp entry 15
      {static_cast<float>(std::exp(0.1)) * 1.001f, 114},
      {2.0f, 109},                              // trunc(6.93) = 6 steps down
      {4.9f, 100},                              // 15 steps: entry 0
      {5.0f, 143}, {100.0f, 143},               // 16 steps and more: marker
      {0.5f, 115},                              // below 1 (no part makes one) like 1
  };
  int src = 0;
  // The case index doubles as the source cell, so case n is read back at row 194 + 2 * n.
  for (const Case& c : cases) add_synapse(s.net, 30, src++, 1, c.weight);
  plot_nei(t.screen, s.net, s.disp);
  src = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    EXPECT_TRUE(block_is(t.screen, 260, 194 + 2 * src++, c.colour));
  }
}

// Characters are 8 by 16 pixels, so these columns cover x 0 to 399 and these rows y 192 to 399.
// The pixels set just outside each edge must survive.
TEST_F(NeighbourPlot, BlanksColumnsOneToFiftyOfRowsThirteenToTwentyFive) {
  t.screen.set_pixel(0, 192, 9);
  t.screen.set_pixel(399, 399, 9);
  t.screen.set_pixel(400, 300, 9);   // column 51
  t.screen.set_pixel(100, 191, 9);   // row 12
  t.screen.set_pixel(100, 400, 9);   // row 26
  plot_nei(t.screen, s.net, s.disp);
  EXPECT_EQ(t.screen.read_pixel(0, 192), 0);
  EXPECT_EQ(t.screen.read_pixel(399, 399), 0);
  EXPECT_EQ(t.screen.read_pixel(400, 300), 9);
  EXPECT_EQ(t.screen.read_pixel(100, 191), 9);
  EXPECT_EQ(t.screen.read_pixel(100, 400), 9);
  EXPECT_EQ(t.backend.waits, 0);
}

class WeightPlot : public ::testing::Test {
 protected:
  WeightPlot() {
    give_colours(s.disp);
    // Cell c gets type c % 8 and so colour c % 8 + 1, which lets a test work out the colour of a
    // cell's column from its number.
    for (int c = 0; c < N_C; ++c) s.net.Type[c] = c % 8;
  }
  // A shot shows the screen as it stood when the plot waited for that key, before the key took
  // effect; shot 0 is the first picture.
  int at(size_t shot, int x, int y) { return t.backend.shots.at(shot).at(x, y); }
  std::string shown_cell(size_t shot) { return t.backend.shots.at(shot).row1.substr(75, 3); }

  testing::SnapshotScreen t;
  System s;
};

// A weight's dot is at x = 6 * source and y = 100 + trunc(100 * ln(weight)): 1.5 gives 100 + 40 =
// 140, and 15.9 gives 376, one row above the line for 16.
TEST_F(WeightPlot, OverviewPlacesWeightsOnTheLogScale) {
  struct Case {
    float weight;
    int y;
  } cases[] = {{1.5f, 140}, {2.0f, 169}, {4.0f, 238}, {8.0f, 307}, {15.9f, 376}};
  int src = 60;
  for (const Case& c : cases) add_synapse(s.net, 50, src++, 4, c.weight);
  add_synapse(s.net, 50, 70, 4, 1.0f);  // weight 1: not drawn
  t.type("x");
  plot_wei(t.screen, s.net, s.disp);

  src = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    // Weights 2, 4 and 8 fall exactly on scale rows, so colour 5 there also shows that the dots
    // lie over the scale.
    EXPECT_EQ(at(0, 6 * src, c.y), 5);
    EXPECT_EQ(at(0, 6 * src, c.y - 1), 0);
    ++src;
  }
  EXPECT_EQ(at(0, 420, 100), 8);  // only the scale line
  // The scale: weights 1, 2, 4, 8 and 16, from x 0 to 600.
  for (int y : {100, 169, 238, 307, 377}) {
    EXPECT_EQ(at(0, 1, y), 8) << y;
    EXPECT_EQ(at(0, 600, y), 8) << y;
    EXPECT_EQ(at(0, 601, y), 0) << y;
  }
  // Every cell's column has its type colour on top and at the bottom (cell 0 is selected).
  for (int c = 1; c < N_C; ++c) {
    EXPECT_TRUE(at(0, 6 * c, 0) == c % 8 + 1 && at(0, 6 * c + 1, 395) == c % 8 + 1) << c;
  }
  // Cell 50 is not selected: its sources have no marker.
  EXPECT_EQ(at(0, 360, 398), 0);
}

// From weight 16 on, the line runs down to row 394 instead of stopping at 377, the row for 16, and
// is drawn although cell 40 is not selected.
TEST_F(WeightPlot, HeavyWeightsDrawAFullLineAlreadyInTheOverview) {
  add_synapse(s.net, 40, 10, 2, 16.0f);
  t.type("x");
  plot_wei(t.screen, s.net, s.disp);
  for (auto [x, y] : testing::line_pixels(240, 3, 60, 394)) {
    // The scale lines have colour 8 as well, so pixels on them would pass without the line; the
    // rows from 394 down belong to the cells' bottom marks.
    if (y == 100 || y == 169 || y == 238 || y == 307 || y == 377 || y >= 394) continue;
    ASSERT_EQ(at(0, x, y), 8) << x << "," << y;
  }
}

// Left and right move by 1, up and down by 10, all modulo the 100 cells: up from 0 gives 90, and
// down from 95 gives 105, which wraps to 5.
TEST_F(WeightPlot, ArrowKeysBrowseWithWrapAround) {
  t.ext(SCAN_LEFT);                                    // 0 -> 99
  t.ext(SCAN_RIGHT);                                   // -> 0
  t.ext(SCAN_UP);                                      // -> 90
  for (int i = 0; i < 5; ++i) t.ext(SCAN_RIGHT);       // -> 95
  t.ext(SCAN_DOWN);                                    // -> 5
  t.ext(SCAN_F1);                                      // no move
  t.type("x");
  plot_wei(t.screen, s.net, s.disp);
  const char* expected[] = {"  0", " 99", "  0", " 90", " 91", " 92", " 93",
                            " 94", " 95", "  5", "  5"};
  // Ten extended keys and the closing x make eleven waits. F1 changes no cell but still costs a
  // wait, hence the repeated last entry.
  ASSERT_EQ(t.backend.shots.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(shown_cell(i), expected[i]) << i;
}

TEST_F(WeightPlot, SelectedCellShowsItsInputsAndTheirLinesStayAfterwards) {
  add_synapse(s.net, 3, 10, 2, 2.0f);    // line to (60, 169)
  add_synapse(s.net, 3, 20, 4, 1.0f);    // no line, only the source marker
  add_synapse(s.net, 3, 30, 5, 20.0f);   // line to the bottom (180, 394)
  for (int i = 0; i < 4; ++i) t.ext(SCAN_RIGHT);  // cells 1, 2, 3, 4
  t.type("x");
  plot_wei(t.screen, s.net, s.disp);
  ASSERT_EQ(t.backend.shots.size(), 5u);

  const size_t selected = 3, after = 4;
  EXPECT_EQ(shown_cell(selected), "  3");
  EXPECT_TRUE(at(selected, 18, 0) == 15 && at(selected, 19, 395) == 15);
  EXPECT_EQ(at(selected, 60, 398), 3);
  EXPECT_EQ(at(selected, 121, 399), 5);
  EXPECT_EQ(at(selected, 180, 398), 6);

  // Follows the line from the top of cell 3's column, x = 6 * 3 = 18. The marks at the top and the
  // scale rows are left out because their colours do not come from the line.
  auto line_colour = [&](size_t shot, int x2, int y2, int colour) {
    int checked = 0;
    for (auto [x, y] : testing::line_pixels(18, 3, x2, y2)) {
      if (y < 10 || y == 100 || y == 169 || y == 238 || y == 307 || y == 377) continue;
      EXPECT_EQ(at(shot, x, y), colour) << x << "," << y;
      ++checked;
    }
    // Guards against a pass in which nearly every pixel was skipped.
    EXPECT_GT(checked, 50);
  };
  line_colour(selected, 60, 169, 8);
  line_colour(selected, 180, 394, 8);
  // A line for weight 1 would end at (6 * 20, 100), so that path is checked to be empty.
  line_colour(selected, 120, 100, 0);  // weight 1 has no line

  // Moved on to cell 4: the lines stay in their synapse-type colours, markers are undone.
  EXPECT_EQ(shown_cell(after), "  4");
  line_colour(after, 60, 169, 3);
  line_colour(after, 180, 394, 6);
  // Cell 3 is of type 3, so its mark goes back from 15 to colour 4.
  EXPECT_EQ(at(after, 18, 0), 4);
  EXPECT_EQ(at(after, 60, 398), 0);
  EXPECT_EQ(at(after, 120, 398), 0);
  EXPECT_TRUE(at(after, 24, 0) == 15 && at(after, 24, 394) == 15);
}

TEST_F(WeightPlot, AKeyWithACharacterCodeEndsAtOnceAndWipesTheUpperScreen) {
  add_synapse(s.net, 0, 10, 2, 2.0f);
  t.type("x");
  t.ext(SCAN_RIGHT);  // left for whoever reads next
  plot_wei(t.screen, s.net, s.disp);
  EXPECT_EQ(t.backend.shots.size(), 1u);
  EXPECT_EQ(t.screen.wait_key(), 0);
  EXPECT_EQ(t.screen.wait_key(), SCAN_RIGHT);
  // The wipe is checked over 25 text rows and 79 columns of 8 pixels, x 0 to 631; nothing is asked
  // of column 80.
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 632; ++x) ASSERT_EQ(t.screen.read_pixel(x, y), 0) << x << "," << y;
}

}  // namespace
}  // namespace frognet
