#include <gtest/gtest.h>

#include "model/eeg.h"
#include "ui/screen.h"
#include "ui/traces.h"
#include "io/struc_file.h"
#include "support/test_screen.h"

namespace frognet {
namespace {

// Traces 0-3 draw in NtCol 2-5: colours 3, 4, 5, 6 here.
constexpr int TRACE_COLOUR[WAVES] = {3, 4, 5, 6};

class Traces : public ::testing::Test {
 protected:
  Traces() {
    for (int c = 0; c < N_C; ++c) s.net.State[c] = 5;  // nobody fires
    for (int i = 0; i < MNT; ++i) s.disp.NtCol[0][i] = i + 1;
    for (int i = 0; i < 16; ++i) s.disp.GREY[0][i] = 100 + i;  // shades easy to tell apart
    for (int i = 0; i < 16; ++i) s.disp.GREY[1][i] = 200 + i;
  }
  void fire(int first, int last) {
    for (int c = first; c <= last; ++c) s.net.State[c] = 0;
  }
  void generations(int n) {
    for (int i = 0; i < n; ++i) plot_waves(scr(), s, count_eeg(s.net, s.disp));
  }
  Screen& scr() { return t.screen; }
  int px(int x, int y) { return t.screen.read_pixel(x, y); }

  testing::TestScreen t;
  System s;
};

TEST_F(Traces, FirstCallSetsBaselinesAndStartsAtColumnZero) {
  generations(1);
  EXPECT_EQ(s.disp.TimePos, 0);
  const int baselines[WAVES] = {455, 463, 471, 479};
  for (int w = 0; w < WAVES; ++w) {
    EXPECT_EQ(s.disp.wave_pos[w], baselines[w]);
    EXPECT_EQ(s.disp.eeg[0][w], baselines[w]);
    EXPECT_EQ(s.disp.eeg[SWEEP_WIDTH - 1][w], baselines[w]);
    EXPECT_EQ(s.disp.wave[w], 0);  // default ranges are empty
  }
}

TEST_F(Traces, CountsOnlyCellsInsideTheNetworkAndTruncatesAt30) {
  struct Case {
    int first, last, fire_first, fire_last, count;
  } cases[] = {
      {0, -1, 0, 99, 0},     // the default range is empty
      {10, 19, 12, 16, 5},   // only the firing cells of the range
      {0, 99, 0, 30, 30},    // 31 firing cells draw as 30
      {0, 99, 0, 99, 30},
      {-10, 3, 0, 99, 4},    // cells below 0 do not exist
      {97, 150, 0, 99, 3},   // nor above 99
      {-50, 500, 40, 44, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << ".." << c.last);
    System fresh;
    s = fresh;
    for (int i = 0; i < N_C; ++i) s.net.State[i] = 3;
    fire(c.fire_first, c.fire_last);
    s.disp.EegB[1] = c.first;
    s.disp.EegE[1] = c.last;
    generations(2);
    EXPECT_EQ(s.disp.wave[1], c.count);
    EXPECT_EQ(s.disp.eeg[1][1], 463 - 2 * c.count);
  }
}

// A range the structure file gives past the last cell is kept as read, and its trace shows
// the cells of it that exist.
TEST_F(Traces, RangeReadAsZeroTo120DrawsCellsZeroTo99) {
  TextReader in(">Eeg0--------- 0 120\n>end.---------\n");
  RecordingConsole con;
  read_structure(in, s, con);
  ASSERT_EQ(s.disp.EegB[0], 0);
  ASSERT_EQ(s.disp.EegE[0], 120);
  EXPECT_EQ(con.alerts, "");
  fire(90, 99);
  generations(2);
  EXPECT_EQ(s.disp.wave[0], 10);
  EXPECT_EQ(s.disp.eeg[1][0], 455 - 2 * 10);
  EXPECT_EQ(px(1, 455 - 2 * 10), TRACE_COLOUR[0]);
}

TEST_F(Traces, FirstColumnHasNoSegmentTheNextConnectsBack) {
  s.disp.EegB[0] = 0;
  s.disp.EegE[0] = 9;
  fire(0, 4);  // trace 0 at 455 - 10
  generations(1);
  for (int y = 395; y <= 479; ++y)
    for (int x = 0; x < 500; ++x) ASSERT_EQ(px(x, y), 0) << x << "," << y;

  generations(1);  // column 1: segment from (2, 445) back to (0, 445)
  for (int x = 0; x <= 2; ++x) EXPECT_EQ(px(x, 445), TRACE_COLOUR[0]) << x;
  EXPECT_EQ(px(3, 445), 0);
  // The flat traces run on their baselines.
  for (int w = 1; w < WAVES; ++w)
    for (int x = 0; x <= 2; ++x) EXPECT_EQ(px(x, 455 + 8 * w), TRACE_COLOUR[w]);
}

TEST_F(Traces, NewSweepErasesAheadOfThePenAndWrapsToColumnZero) {
  s.disp.EegB[0] = 0;
  s.disp.EegE[0] = 9;
  fire(0, 4);
  scr().set_pixel(500, 455, 9);  // right of the last column, must survive
  generations(SWEEP_WIDTH);
  EXPECT_EQ(s.disp.TimePos, 249);
  EXPECT_EQ(px(1, 445), TRACE_COLOUR[0]);
  EXPECT_EQ(px(498, 445), TRACE_COLOUR[0]);
  EXPECT_EQ(px(500, 455), 9);

  for (int c = 0; c < N_C; ++c) s.net.State[c] = 5;
  generations(1);
  EXPECT_EQ(s.disp.TimePos, 0);
  // The segment of columns 0-1 is gone, the one of columns 1-2 not yet.
  EXPECT_EQ(px(1, 445), 0);
  EXPECT_EQ(px(3, 445), TRACE_COLOUR[0]);
  EXPECT_EQ(s.disp.eeg[0][0], 455);

  generations(1);
  EXPECT_EQ(px(3, 445), 0);
  EXPECT_EQ(px(1, 455), TRACE_COLOUR[0]);
}

TEST_F(Traces, BarsAreRedrawnOnlyAtTheWrapAndOnlyWhenShown) {
  // A scale tick of the bars at (27, 18) shows whether the bars were drawn.
  for (char shown : {'B', 'M'}) {
    SCOPED_TRACE(shown);
    testing::TestScreen fresh_screen;
    System fresh;
    fresh.disp.DispUp = shown;
    plot_waves(fresh_screen.screen, fresh, count_eeg(fresh.net, fresh.disp));  // -1 to 0 is no wrap
    EXPECT_EQ(fresh_screen.screen.read_pixel(27, 18), 0);
    for (int i = 1; i < SWEEP_WIDTH; ++i) plot_waves(fresh_screen.screen, fresh, count_eeg(fresh.net, fresh.disp));
    EXPECT_EQ(fresh_screen.screen.read_pixel(27, 18), 0);
    plot_waves(fresh_screen.screen, fresh, count_eeg(fresh.net, fresh.disp));
    EXPECT_EQ(fresh.disp.TimePos, 0);
    EXPECT_EQ(fresh_screen.screen.read_pixel(27, 18), shown == 'B' ? 7 : 0);
  }
}

TEST_F(Traces, StripBlocksTakeTheShadeOfTheLastInterval) {
  struct Case {
    int state, last_tir, scr_choice, colour;
  } cases[] = {
      {0, 3, 0, 103},   {0, 14, 0, 114}, {0, 40, 0, 114},
      {0, -5, 0, 100},  // a negative interval shows like the shortest
      {7, 3, 0, 0},     // a silent cell is black whatever its interval
      {0, 3, 1, 203},   {0, 3, 5, 203},  // any non-zero SCR picks the second row
  };
  s.disp.TimePos = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.state << " " << c.last_tir << " " << c.scr_choice);
    s.disp.SCR = c.scr_choice;
    s.net.State[42] = c.state;
    s.net.LastTir[42] = c.last_tir;
    for (int dx = 0; dx < 2; ++dx)
      for (int dy = 0; dy < 2; ++dy) scr().set_pixel(14 + dx, 194 + 84 + dy, 9);  // old picture
    plot_depo(scr(), s.net, s.disp);
    for (int dx = 0; dx < 2; ++dx)
      for (int dy = 0; dy < 2; ++dy) EXPECT_EQ(px(14 + dx, 278 + dy), c.colour);
  }
}

TEST_F(Traces, StripCoversCellsZeroToNinetyNine) {
  s.disp.TimePos = 249;
  s.net.LastTir[0] = s.net.LastTir[99] = 2;
  fire(0, 0);
  fire(99, 99);
  plot_depo(scr(), s.net, s.disp);
  EXPECT_EQ(px(498, 194), 102);
  EXPECT_EQ(px(499, 195), 102);
  EXPECT_EQ(px(498, 392), 102);
  EXPECT_EQ(px(499, 393), 102);
  EXPECT_EQ(px(498, 196), 0);
  EXPECT_EQ(px(498, 394), 0);
}

TEST_F(Traces, StripDrawsNothingBeforeTheFirstGeneration) {
  fire(0, 99);
  s.net.LastTir[0] = 3;
  plot_depo(scr(), s.net, s.disp);  // TimePos is still -1
  for (int y = 194; y < 394; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(px(x, y), 0);
}

}  // namespace
}  // namespace frognet
