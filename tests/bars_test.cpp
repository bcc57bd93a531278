#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/bars.h"
#include "ui/screen.h"
#include "support/frame_snapshots.h"
#include "support/test_screen.h"

namespace frognet {
namespace {

constexpr int LEFT_EDGE[MNT] = {0, 80, 160, 240, 320, 400, 480, 560};

class Bars : public ::testing::Test {
 protected:
  Bars() {
    // NT colours clear of the tick grey (7) and the dot white (15).
    const int colours[MNT] = {1, 2, 3, 4, 5, 6, 9, 10};
    for (int i = 0; i < MNT; ++i) {
      s.disp.NtCol[0][i] = colours[i];
      s.disp.NtCol[1][i] = 20 + i;
    }
    for (auto& cell : s.net.SynEq)
      for (float& e : cell) e = 1.0f;
  }
  int px(int x, int y) { return t.screen.read_pixel(x, y); }
  // The extent of colour `colour` on row y: first and last x, or {-1, -1}.
  std::pair<int, int> extent(int y, int colour) {
    int lo = -1, hi = -1;
    for (int x = 0; x < SCREEN_W; ++x) {
      if (px(x, y) != colour) continue;
      if (lo < 0) lo = x;
      hi = x;
    }
    return {lo, hi};
  }

  testing::TestScreen t;
  System s;
};

TEST_F(Bars, LevelsLandOnTheLogScale) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double level;
    int lo, hi;  // extent of the bar of NT 2 (left edge 160) on its row
  } cases[] = {
      {0, 160, 160},  {1, 160, 187},  {2, 160, 203}, {4, 160, 224},
      {6.3, 160, 239},                // just fits its column
      {-0.5, 132, 160},               // into the previous column
      {-1, 0, 160},   {-3, 0, 160},   {nan, 0, 160},  // no logarithm: as the limit at -1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    t.screen.open();  // a blank picture
    s.net.NtInp1[0][2] = static_cast<float>(c.level);
    bars(t.screen, 2, s.net, s.disp);
    EXPECT_EQ(extent(16, 3), std::make_pair(c.lo, c.hi));
  }
}

TEST_F(Bars, LevelIsTheProductWithTheEquipment) {
  s.net.NtInp1[0][1] = 0.5f;
  s.net.SynEq[0][1] = 2.0f;  // level 1
  s.net.NtInp2[0][1] = 1.0f;  // secondary level 2: dot at 80 + 43
  bars(t.screen, 2, s.net, s.disp);
  EXPECT_EQ(extent(16, 2), std::make_pair(80, 107));
  EXPECT_EQ(px(123, 17), 15);
  EXPECT_EQ(px(80, 17), 0);
}

TEST_F(Bars, SecondaryDotsAndTheirUndefinedLevels) {
  s.net.NtInp2[0][3] = 4.0f;   // dot at 240 + 64
  s.net.NtInp2[0][5] = -1.0f;  // no logarithm: the dot lies off the screen
  s.net.NtInp2[0][6] = -7.0f;
  s.net.NtInp2[0][7] = std::numeric_limits<float>::infinity();  // off the right edge
  bars(t.screen, 2, s.net, s.disp);
  std::vector<int> white;
  for (int x = 0; x < SCREEN_W; ++x)
    if (px(x, 17) == 15) white.push_back(x);
  EXPECT_EQ(white, (std::vector<int>{0, 80, 160, 304, 320}));
}

TEST_F(Bars, EndlessLevelIsCutAtTheRightEdge) {
  s.net.NtInp1[0][7] = std::numeric_limits<float>::infinity();
  bars(t.screen, 2, s.net, s.disp);
  EXPECT_EQ(extent(16, 10), std::make_pair(560, 639));
}

TEST_F(Bars, TicksMarkLevelsOneTwoAndFourInEveryColumn) {
  bars(t.screen, 2, s.net, s.disp);
  for (int i = 0; i < MNT; ++i) {
    for (int offset : {27, 43, 64}) {
      const int x = LEFT_EDGE[i] + offset;
      EXPECT_EQ(px(x, 18), 7) << x;  // a row without bars
      EXPECT_EQ(px(x, 26), 7) << x;
      EXPECT_EQ(px(x, 27), 0) << x;
      EXPECT_EQ(px(x + 1, 18), 0) << x;
    }
  }
  // The first bar row crosses the ticks; level 0 leaves them.
  EXPECT_EQ(px(27, 16), 7);
}

TEST_F(Bars, ColumnZeroTakesTheColourOfTheCellType) {
  struct Case {
    int type, scr_choice, colour;
  } cases[] = {{3, 0, 4}, {0, 0, 1}, {3, 1, 23}, {3, 2, 23}, {9, 0, 143}, {-1, 0, 143}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type << " " << c.scr_choice);
    s.net.Type[0] = c.type;
    s.disp.SCR = c.scr_choice;
    bars(t.screen, 2, s.net, s.disp);
    EXPECT_EQ(px(0, 16), c.colour);
    EXPECT_EQ(px(80, 16), c.scr_choice ? 21 : 2);  // NT 1 keeps its own colour
  }
}

TEST_F(Bars, UpperFormDrawsEverySecondCellInRowsTwoToEleven) {
  s.net.NtInp1[2][1] = 1.0f;   // row y 19
  s.net.NtInp1[3][1] = 4.0f;   // odd cell: not drawn
  s.net.NtInp1[98][1] = 2.0f;  // last row y 163
  t.screen.set_pixel(300, 175, 9);  // row 11: blanked
  t.screen.set_pixel(300, 176, 9);  // row 12: untouched
  t.screen.set_pixel(300, 15, 9);   // row 1: untouched
  bars(t.screen, 2, s.net, s.disp);
  EXPECT_EQ(extent(19, 2), std::make_pair(80, 107));
  EXPECT_EQ(extent(163, 2), std::make_pair(80, 123));
  EXPECT_EQ(extent(166, 2), std::make_pair(-1, -1));
  for (int y = 16; y <= 163; y += 3) EXPECT_EQ(extent(y, 2).first, 80) << y;
  EXPECT_EQ(extent(22, 2), std::make_pair(80, 80));  // cell 4, not cell 3
  EXPECT_EQ(px(300, 175), 0);
  EXPECT_EQ(px(300, 176), 9);
  EXPECT_EQ(px(300, 15), 9);
  EXPECT_EQ(t.backend.waits, 0);
}

TEST(FullBars, ShowsAllCellsUntilAKeyThenBlanksRowsOneToTwenty) {
  testing::SnapshotScreen t;
  System s;
  for (int i = 0; i < MNT; ++i) s.disp.NtCol[0][i] = 2;
  s.net.NtInp1[1][4] = 1.0f;   // y 19
  s.net.NtInp1[99][4] = 1.0f;  // y 313
  s.net.SynEq[1][4] = s.net.SynEq[99][4] = 1.0f;
  t.screen.set_pixel(5, 320, 9);  // row 21 stays
  t.type("x");
  bars(t.screen, 1, s.net, s.disp);

  ASSERT_EQ(t.backend.shots.size(), 1u);
  const testing::Snapshot& shown = t.backend.shots[0];
  EXPECT_EQ(shown.at(347, 19), 2);
  EXPECT_EQ(shown.at(348, 19), 0);
  EXPECT_EQ(shown.at(347, 313), 2);
  EXPECT_EQ(shown.at(320, 314), 15);
  EXPECT_EQ(shown.at(320, 316), 0);

  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 632; ++x) ASSERT_EQ(t.screen.read_pixel(x, y), 0) << x << "," << y;
  EXPECT_EQ(t.screen.read_pixel(5, 320), 9);
}

TEST(FullBars, AnExtendedKeyIsReadWhole) {
  testing::SnapshotScreen t;
  System s;
  t.ext(SCAN_UP);
  t.type("q");
  bars(t.screen, 1, s.net, s.disp);
  EXPECT_EQ(t.screen.wait_key(), 'q');  // no scan code left over for the menu
}

}  // namespace
}  // namespace frognet
