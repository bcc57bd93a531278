/*
 * Feeds map texts through set_World_up and compares the resulting World grid, then draws worlds on
 * a test screen and reads the pixels back. The map tests share a fixture holding the world, the
 * generator and a recording console, so a test can load twice, disturb the state in between and
 * see what a rebuild keeps. The drawing tests rest on one piece of geometry: squares 2 to 17 of
 * both axes are shown, 8 pixels wide, with square (2, 2) at pixel (504, 194). Square (9, 9)
 * therefore starts at 504 + 7 * 8 = 560 and 194 + 7 * 8 = 250.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/world_view.h"
#include "io/map_reader.h"
#include "io/console.h"
#include "model/random.h"
#include "io/text_reader.h"
#include "support/test_screen.h"
#include "model/world_map.h"

namespace frognet {
namespace {

constexpr int RED = 4, GREEN = 2, WHITE = 15, BLACK = 0;

// A map text of 20 rows, each `fill` repeated, with row y replaced where given.
std::string map_text(char fill, const std::vector<std::pair<int, std::string>>& rows = {}) {
  std::vector<std::string> lines(WO_SZ_Y, std::string(WO_SZ_X, fill));
  for (const auto& [y, row] : rows) lines[y] = row;
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

struct MapFixture : ::testing::Test {
  WorldState w;
  Generator g;
  RecordingConsole con;
  // Reads a map section's words from `text` and builds World; returns the reader so a
  // test can see where reading stopped.
  TextReader load(const std::string& text) {
    TextReader r(text);
    set_World_up(w, g, &r, &con);
    return r;
  }
  // World is indexed row first, [y][x], while the drawing functions and world_at take x before y.
  std::vector<int> row(int y) const {
    return std::vector<int>(w.World[y], w.World[y] + WO_SZ_X);
  }
};

TEST_F(MapFixture, FixedCharactersGiveTheirValuesAndOthersAreWalls) {
  // Twenty characters, one per square: the first twelve pair up as 0 0 1 1 2 2 3 3 and then 4 5 6
  // 7, and the last eight, among them the digit 9, all come out as 0.
  load(map_text('#', {{3, "#0.1+2*34567xX?-9#0a"}}));
  EXPECT_EQ(row(3), (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(row(2), std::vector<int>(WO_SZ_X, 0));
  EXPECT_EQ(con.alerts, "");
}

TEST_F(MapFixture, RandomCharactersDrawInRowOrderFromTheReseededGenerator) {
  // Each letter r..w draws from 3..8 values; the first draws after seeding 345 have
  // templ 2415, 484, 623, 901, 1457, 2569, ...
  rnd(g, 13);  // a used generator: set_World_up must re-seed first
  load(map_text('#', {{0, "rstuvw##############"}, {1, "w###################"}}));
  EXPECT_EQ(w.World[0][0], 2415 * 3 / 4001);
  EXPECT_EQ(w.World[0][1], 484 * 4 / 4001);
  EXPECT_EQ(w.World[0][2], 623 * 5 / 4001);
  EXPECT_EQ(w.World[0][3], 901 * 6 / 4001);
  EXPECT_EQ(w.World[0][4], 1457 * 7 / 4001);
  EXPECT_EQ(w.World[0][5], 2569 * 8 / 4001);
  // The fourteen # squares between the last w of row 0 and this one use up no draw, so this is the
  // seventh: 792 * 8 / 4001 = 1 in integer division.
  EXPECT_EQ(w.World[1][0], 792 * 8 / 4001);
}

TEST_F(MapFixture, RebuildRepeatsTheRandomWorldForTheSameSeedOnly) {
  load(map_text('w'));
  // A full copy taken before the changes below. The rebuild gets no reader, so it can only work
  // from the map characters kept in w and the seed in g.
  WorldState first = w;
  w.World[9][9] = 1;  // a square the agent used up
  rnd(g, 5);
  set_World_up(w, g, nullptr, nullptr);
  EXPECT_EQ(0, memcmp(first.World, w.World, sizeof w.World));

  g.SEED = 1234;
  set_World_up(w, g, nullptr, nullptr);
  EXPECT_NE(0, memcmp(first.World, w.World, sizeof w.World));
  // A w square has eight possible values, so 0 to 7 must hold under the new seed too.
  for (int y = 0; y < WO_SZ_Y; ++y)
    for (int x = 0; x < WO_SZ_X; ++x) ASSERT_TRUE(w.World[y][x] >= 0 && w.World[y][x] <= 7);
}

TEST_F(MapFixture, NoMapSectionGivesAWorldOfWalls) {
  // Filled with 1 first, so that the zeros expected below must have been written by the call.
  for (auto& r : w.World)
    for (auto& v : r) v = 1;
  set_World_up(w, g, nullptr, nullptr);
  for (int y = 0; y < WO_SZ_Y; ++y) EXPECT_EQ(row(y), std::vector<int>(WO_SZ_X, 0));
}

TEST_F(MapFixture, LongWordsUseTheirFirstTwentyCharactersAndReadingStopsAfterTwentyWords) {
  const std::string long25 = "...................." "11111";
  // If the surplus were carried over, 100 characters would fill five rows with 2. Row 2 staying a
  // wall shows that the rest of the word is dropped.
  const std::string long100(100, '+');
  // The end mark is the twenty-first word. It must still be unread afterwards, because the reader
  // is handed back for whatever follows the map.
  TextReader r = load(map_text('#', {{0, long25}, {1, long100}}) + ">end.---------\n");
  EXPECT_EQ(row(0), std::vector<int>(WO_SZ_X, 1));
  EXPECT_EQ(row(1), std::vector<int>(WO_SZ_X, 2));
  EXPECT_EQ(row(2), std::vector<int>(WO_SZ_X, 0));
  EXPECT_EQ(con.alerts, "");
  EXPECT_EQ(con.keys_waited, 0);
  std::string next;
  ASSERT_TRUE(r.read_word(&next));
  EXPECT_EQ(next, ">end.---------");
}

TEST_F(MapFixture, ShortRowsAndMissingRowsBecomeWallsWithOneKeyWait) {
  // The previous map must not show through what is missing.
  load(map_text('.'));
  // Starts the record afresh, so the alerts and key waits checked below belong to the second load
  // alone.
  con = RecordingConsole{};
  // A full row takes 21 characters with its newline, so 21 * 10 cuts off exactly ten rows. With
  // the short one that makes rows 0 to 10, and row 11 is the first one missing.
  load(".....\n" + map_text('.').substr(0, 21 * 10));  // 1 short row + 10 full rows
  EXPECT_EQ(row(0), (std::vector<int>{1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(row(10), std::vector<int>(WO_SZ_X, 1));
  for (int y = 11; y < WO_SZ_Y; ++y) EXPECT_EQ(row(y), std::vector<int>(WO_SZ_X, 0)) << y;
  EXPECT_EQ(con.alerts,
            "\n\amap row 0 has 5 squares: walls for the rest"
            "\n\amap ends after 11 rows: walls for the rest");
  // Two alerts but one wait: the user is stopped once for the whole map, not once per fault.
  EXPECT_EQ(con.keys_waited, 1);
  // The stored characters are walls too, so a later rebuild keeps them.
  set_World_up(w, g, nullptr, nullptr);
  EXPECT_EQ(row(0)[5], 0);
  EXPECT_EQ(row(15), std::vector<int>(WO_SZ_X, 0));
}

TEST(WorldAt, SquaresOffTheMapAreWalls) {
  WorldState w;
  for (auto& r : w.World)
    for (auto& v : r) v = 1;
  EXPECT_EQ(world_at(w, 0, 0), 1);
  EXPECT_EQ(world_at(w, 19, 19), 1);
  // The pairs step just over the edge on each of the four sides, as -1 and 20 are the first
  // coordinates outside 0 to 19; the last pair is far off on both axes.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {20, 5}, {5, 20}, {-100, 1000}})
    EXPECT_EQ(world_at(w, x, y), 0) << x << "," << y;
}

// ---- drawing ----

struct DrawFixture : ::testing::Test {
  testing::TestScreen t;
  WorldState w;
  Display d;
  int px(int x, int y) const { return t.screen.read_pixel(x, y); }
};

TEST_F(DrawFixture, FrogAtNineNineIsAWhiteSquareWithEyesOnItsHeading) {
  struct Case {
    char dir;
    int e1x, e1y, e2x, e2y;
  };
  for (Case c : {Case{'n', 1, 1, 5, 1}, Case{'s', 1, 5, 5, 5}, Case{'e', 5, 1, 5, 5},
                 Case{'w', 1, 1, 1, 5}}) {
    SCOPED_TRACE(c.dir);
    // A new screen for each heading, so the eyes of the previous one cannot be mistaken for this
    // one's.
    testing::TestScreen s;
    w.Direc = c.dir;
    plot_frog(s.screen, w, WO_PO_X, WO_PO_Y);
    // An eye is a dot of 2 x 2 pixels, given by its top left corner as an offset within the 8 x 8
    // square.
    auto in_dot = [](int dx, int dy, int ex, int ey) {
      return dx >= ex && dx <= ex + 1 && dy >= ey && dy <= ey + 1;
    };
    for (int dy = 0; dy < 8; ++dy)
      for (int dx = 0; dx < 8; ++dx) {
        const bool eye = in_dot(dx, dy, c.e1x, c.e1y) || in_dot(dx, dy, c.e2x, c.e2y);
        ASSERT_EQ(s.screen.read_pixel(560 + dx, 250 + dy), eye ? BLACK : WHITE) << dx << "," << dy;
      }
    // Nothing beside the square.
    EXPECT_EQ(s.screen.read_pixel(559, 250), 0);
    EXPECT_EQ(s.screen.read_pixel(568, 257), 0);
  }
}

TEST_F(DrawFixture, Plot4SkipsTheDotWhenItsFirstPixelHasTheColour) {
  // Four different colours, with only the first equal to the one plotted: had the dot been
  // painted, the other three would have changed to 5.
  t.screen.set_pixel(10, 10, 5);
  t.screen.set_pixel(11, 10, 1);
  t.screen.set_pixel(10, 11, 2);
  t.screen.set_pixel(11, 11, 3);
  plot_4(t.screen, 10, 10, 5);
  EXPECT_EQ(px(10, 10), 5);
  EXPECT_EQ(px(11, 10), 1);
  EXPECT_EQ(px(10, 11), 2);
  EXPECT_EQ(px(11, 11), 3);

  plot_4(t.screen, 10, 10, 7);
  EXPECT_EQ(px(10, 10), 7);
  EXPECT_EQ(px(11, 10), 7);
  EXPECT_EQ(px(10, 11), 7);
  EXPECT_EQ(px(11, 11), 7);
  // One pixel past the dot on the right and below, to show that it is no larger than 2 x 2.
  EXPECT_EQ(px(12, 10), 0);
  EXPECT_EQ(px(10, 12), 0);
}

TEST_F(DrawFixture, WindowShowsOnlyTheInnerSquaresInTheirColours) {
  // Inner squares by value (x + y) mod 8, the two outer rings white; the agent on (9, 9).
  for (int y = 0; y < WO_SZ_Y; ++y)
    for (int x = 0; x < WO_SZ_X; ++x) {
      const bool ring = x < 2 || x > 17 || y < 2 || y > 17;
      w.World[y][x] = static_cast<char>(ring ? 6 : (x + y) % 8);
    }
  // Something to overwrite, so untouched pixels show.
  for (int y = 180; y < 345; ++y)
    for (int x = 480; x < 640; ++x) t.screen.set_pixel(x, y, 8);
  plot_World(t.screen, w, d);

  for (int y = 180; y < 345; ++y)
    for (int x = 480; x < 640; ++x) {
      int want = 8;
      // Sixteen squares of 8 pixels make 128, hence 504 to 631 and 194 to 321. Pixels outside the
      // window and the ramp row must keep the 8 painted beforehand.
      if (x >= 504 && x <= 631 && y >= 194 && y <= 321) {
        const int sx = (x - 504) / 8 + 2, sy = (y - 194) / 8 + 2;
        want = wo_col[(sx + sy) % 8];
        if (sx == 9 && sy == 9) continue;  // the frog, tested above
      } else if (x >= 504 && x <= 631 && y >= 330 && y <= 337) {
        want = d.GREY[0][(x - 504) / 8];
      }
      ASSERT_EQ(px(x, y), want) << x << "," << y;
    }
  EXPECT_EQ(px(560, 250), WHITE);
}

TEST_F(DrawFixture, RampRowFollowsTheScreenMode) {
  for (int i = 0; i < 16; ++i) {
    d.GREY[0][i] = i;
    // The two ramps must differ for the test to tell them apart: 7i mod 16 equals i only for 0 and
    // 8, so fourteen of the sixteen boxes would show a mix-up.
    d.GREY[1][i] = (i * 7) % 16;
  }
  d.SCR = 3;  // any non-zero value is black and white
  plot_World(t.screen, w, d);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(px(504 + 8 * i, 330), d.GREY[1][i]);
    // The opposite corner of the same box, 7 pixels on in both directions.
    EXPECT_EQ(px(511 + 8 * i, 337), d.GREY[1][i]);
  }
  d.SCR = 0;
  plot_World(t.screen, w, d);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(px(507 + 8 * i, 333), d.GREY[0][i]);
}

TEST_F(DrawFixture, WorldOfWallsIsAllRedButTheFrog) {
  plot_World(t.screen, w, d);
  int red = 0;
  for (int y = 194; y <= 321; ++y)
    for (int x = 504; x <= 631; ++x) red += px(x, y) == RED;
  // 16384 pixels in the window less the 64 of the frog's square, whose white and black pixels are
  // not red.
  EXPECT_EQ(red, 128 * 128 - 64);
}

TEST_F(DrawFixture, AgentOnAnUnshownSquareIsNotDrawn) {
  // Each position has at least one coordinate outside 2 to 17; 1 and 18 are the nearest such
  // values on either side.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{1, 9}, {9, 1}, {18, 9}, {9, 18}, {0, 0}}) {
    testing::TestScreen s;
    w.Pox = x;
    w.Poy = y;
    plot_frog(s.screen, w, WO_PO_X, WO_PO_Y);
    for (int py = 0; py < SCREEN_H; ++py)
      for (int pxl = 0; pxl < SCREEN_W; ++pxl)
        ASSERT_EQ(s.screen.read_pixel(pxl, py), 0) << x << "," << y;
  }
}

TEST_F(DrawFixture, PlotSquareRepaintsShownSquaresOnly) {
  w.World[2][2] = 1;
  w.World[1][2] = 1;
  // Row 2, column 3, so it is plotted below as x = 3, y = 2 and lands at pixel 512, 194.
  w.World[2][3] = 9;  // no colour of its own: drawn as a wall
  plot_square(t.screen, w, 2, 2);
  plot_square(t.screen, w, 2, 1);
  plot_square(t.screen, w, 3, 2);
  EXPECT_EQ(px(504, 194), GREEN);
  EXPECT_EQ(px(511, 201), GREEN);
  EXPECT_EQ(px(512, 194), RED);
  EXPECT_EQ(px(504, 193), 0);
  // Row 1 would start at 194 - 8 = 186 if it were drawn, so this pixel and the one at 193 catch a
  // repaint above the window.
  EXPECT_EQ(px(504, 186), 0);
}

}  // namespace
}  // namespace frognet
