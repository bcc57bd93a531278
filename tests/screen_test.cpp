#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <utility>
#include <vector>

#include "ui/font.h"
#include "ui/screen.h"
#include "ui/text_lines.h"
#include "support/test_screen.h"

namespace frognet {
namespace {

using testing::TestScreen;
using Pixels = std::set<std::pair<int, int>>;

// Paints text row `row` (all 80 columns) in `colour`, as a plot or a bar would.
void paint_row(Screen& scr, int row, int colour) {
  for (int y = 16 * (row - 1); y < 16 * row; ++y)
    for (int x = 0; x < SCREEN_W; ++x) scr.set_pixel(x, y, colour);
}

// True when the cell shows glyph `ch` exactly: white where the font has a bit, black elsewhere.
bool cell_shows(const Screen& scr, int col, int row, unsigned char ch) {
  for (int dy = 0; dy < 16; ++dy)
    for (int dx = 0; dx < 8; ++dx) {
      int want = (kFont8x16[ch][dy] & (0x80 >> dx)) ? TEXT_COLOUR : 0;
      if (scr.read_pixel(8 * (col - 1) + dx, 16 * (row - 1) + dy) != want) return false;
    }
  return true;
}

bool row_has_colour(const Screen& scr, int row, int colour, int first_col, int last_col) {
  for (int y = 16 * (row - 1); y < 16 * row; ++y)
    for (int x = 8 * (first_col - 1); x < 8 * last_col; ++x)
      if (scr.read_pixel(x, y) != colour) return false;
  return true;
}

Pixels drawn(const Screen& scr) {
  Pixels p;
  for (int y = 0; y < SCREEN_H; ++y)
    for (int x = 0; x < SCREEN_W; ++x)
      if (scr.read_pixel(x, y) != 0) p.insert({x, y});
  return p;
}

Pixels line_pixels(int x1, int y1, int x2, int y2) {
  TestScreen t;
  t.screen.set_colour(4);
  t.screen.line(x1, y1, x2, y2);
  return drawn(t.screen);
}

// ---- Text cells ----

TEST(ScreenText, GlyphReplacesWholeCellOnBlack) {
  // Graphics under the cell must not show through the glyph's background, nor stay after a
  // blank; the font bits are exactly what is drawn.
  for (unsigned char ch : {'A', 'g', '\253', '\256', '\372', ' ', '\333'}) {
    TestScreen t;
    paint_row(t.screen, 4, 12);
    t.screen.place_cursor(7, 4);
    t.screen.write(std::string(1, static_cast<char>(ch)));
    EXPECT_TRUE(cell_shows(t.screen, 7, 4, ch)) << "byte " << int(ch);
    EXPECT_EQ(t.screen.text_at(7, 4), ch);
    EXPECT_TRUE(row_has_colour(t.screen, 4, 12, 1, 6)) << "neighbours untouched";
    EXPECT_TRUE(row_has_colour(t.screen, 4, 12, 8, 80));
  }
}

TEST(ScreenText, TheFontHasTheGlyphsTheProgramWrites) {
  for (int ch = 0x21; ch < 0x7F; ++ch) {
    bool any = false;
    for (uint8_t bits : kFont8x16[ch]) any = any || bits != 0;
    EXPECT_TRUE(any) << "byte " << ch;
  }
  for (int ch : {0xAB, 0xAE, 0xFA}) {
    bool any = false;
    for (uint8_t bits : kFont8x16[ch]) any = any || bits != 0;
    EXPECT_TRUE(any) << "byte " << ch;
  }
  for (uint8_t bits : kFont8x16[' ']) EXPECT_EQ(bits, 0);
}

TEST(ScreenText, GraphicsOverACellClearItsText) {
  TestScreen t;
  t.screen.place_cursor(3, 2);
  t.screen.write("x");
  t.screen.set_pixel(8 * 2 + 3, 16 + 5, 9);
  EXPECT_EQ(t.screen.text_at(3, 2), 0);
}

// Writing a byte that a cell already shows may skip its pixels, so every way of changing a
// cell's pixels must make the next glyph there draw again. The cell is (1, 29), near the
// bottom so that a scroll reaches it; the cursor is placed there through row 25.
void to_row_29(Screen& s) {
  s.place_cursor(1, 25);
  s.write("\n\n\n\n");
}

TEST(ScreenText, AGlyphWrittenAgainOverGraphicsIsRedrawn) {
  struct Case {
    const char* what;
    void (*disturb)(Screen&);  // changes the pixels of cell (1, 29), which shows 'A'
  };
  const Case cases[] = {
      {"one pixel", [](Screen& s) { s.set_pixel(3, 16 * 28 + 7, 12); }},
      {"a line", [](Screen& s) { s.set_colour(9); s.line(0, 16 * 28, 7, 16 * 28 + 15); }},
      {"a scroll that brings up graphics",
       [](Screen& s) {
         s.set_pixel(2, 16 * 29 + 4, 5);  // on row 30, under the cell
         to_row_29(s);
         s.write("\n\n");
       }},
      {"a scroll that brings up another glyph",
       [](Screen& s) {
         to_row_29(s);
         s.write("\nB\n");
       }},
  };
  for (const Case& k : cases) {
    TestScreen t;
    to_row_29(t.screen);
    t.screen.write("A");
    ASSERT_TRUE(cell_shows(t.screen, 1, 29, 'A'));
    k.disturb(t.screen);
    ASSERT_FALSE(cell_shows(t.screen, 1, 29, 'A')) << k.what;
    to_row_29(t.screen);
    t.screen.write("A");
    EXPECT_TRUE(cell_shows(t.screen, 1, 29, 'A')) << k.what;
    EXPECT_EQ(t.screen.text_at(1, 29), 'A') << k.what;
  }
  // Byte 0 also marks a cell of graphics, so its (blank) glyph is always drawn.
  TestScreen t;
  paint_row(t.screen, 3, 12);
  t.screen.place_cursor(5, 3);
  t.screen.write(std::string(1, '\0'));
  EXPECT_TRUE(cell_shows(t.screen, 5, 3, 0));
}

TEST(ScreenText, PlaceCursorOnlyInsideColumns1To80Rows1To25) {
  struct Case {
    int col, row;
    bool taken;
  };
  const Case cases[] = {{1, 1, true},   {80, 25, true}, {0, 5, false},  {81, 5, false},
                        {5, 0, false},  {5, 26, false}, {5, 30, false}, {-1, -1, false},
                        {INT_MIN, 3, false}};
  for (const Case& c : cases) {
    TestScreen t;
    t.screen.place_cursor(10, 10);
    t.screen.place_cursor(c.col, c.row);
    int want_col = c.taken ? c.col : 10, want_row = c.taken ? c.row : 10;
    EXPECT_EQ(t.screen.cursor_col(), want_col) << c.col << "," << c.row;
    EXPECT_EQ(t.screen.cursor_row(), want_row) << c.col << "," << c.row;
  }
}

TEST(ScreenText, WrapsAfterColumn80AndBreaksOnNewline) {
  TestScreen t;
  t.screen.place_cursor(79, 4);
  t.screen.write("abc");
  EXPECT_EQ(t.screen.text_at(79, 4), 'a');
  EXPECT_EQ(t.screen.text_at(80, 4), 'b');
  EXPECT_EQ(t.screen.text_at(1, 5), 'c');
  t.screen.write("\nd");
  EXPECT_EQ(t.screen.text_at(1, 6), 'd');
  EXPECT_EQ(t.screen.cursor_col(), 2);
  EXPECT_EQ(t.screen.cursor_row(), 6);
}

// A string is written a run of glyphs at a time; the result is that of its bytes written
// one by one, over cells that show the same bytes, other bytes, or graphics.
TEST(ScreenText, AStringDrawsWhatItsBytesDrawOneByOne) {
  const std::string texts[] = {
      "abc",                          // over "abc": nothing to draw
      "aXc",                          // only the middle cell differs
      std::string("a\0c", 3),        // byte 0 is always drawn
      "ab\rcd",                      // a carriage return inside a run
      "abc\ndef\aghi",               // newline and bell inside runs
      std::string(85, 'b') + "q",     // past column 80 onto the next row
  };
  auto prepare = [](Screen& s) {
    s.place_cursor(76, 24);
    s.write("abcab");
    s.place_cursor(1, 25);
    s.write("abc");
    s.set_pixel(8 * 3 + 2, 16 * 24 + 5, 12);  // graphics in cell (4, 25)
    s.place_cursor(1, 25);
  };
  for (const std::string& text : texts) {
    TestScreen whole, bytes;
    prepare(whole.screen);
    prepare(bytes.screen);
    whole.screen.write(text);
    for (char c : text) bytes.screen.write(std::string(1, c));
    EXPECT_EQ(whole.screen.framebuffer().px, bytes.screen.framebuffer().px) << text;
    for (int row = 1; row <= TEXT_ROWS; ++row) EXPECT_EQ(whole.row(row), bytes.row(row)) << text;
    EXPECT_EQ(whole.screen.cursor_col(), bytes.screen.cursor_col()) << text;
    EXPECT_EQ(whole.screen.cursor_row(), bytes.screen.cursor_row()) << text;
  }
}

TEST(ScreenText, BellRingsAndDrawsNothing) {
  TestScreen t;
  paint_row(t.screen, 3, 5);
  t.screen.place_cursor(4, 3);
  t.screen.write("\a");
  EXPECT_EQ(t.backend.bells, 1);
  EXPECT_TRUE(row_has_colour(t.screen, 3, 5, 1, 80));
  EXPECT_EQ(t.screen.cursor_col(), 4);
}

TEST(ScreenText, PrintFormatsLikePrintf) {
  TestScreen t;
  t.screen.place_cursor(1, 2);
  t.screen.print("%5.2f|%ld|%-4d|%s\256", 3.14159, 70000L, 7, "ok");
  EXPECT_EQ(t.row(2).substr(0, 20), " 3.14|70000|7   |ok\256");
}

TEST(ScreenText, TextPastRow30ScrollsTheWholeScreenUpOneRow) {
  TestScreen t;
  t.screen.place_cursor(1, 2);
  t.screen.write("second");
  t.screen.set_pixel(300, 16 + 8, 6);      // graphics on row 2
  t.screen.set_pixel(300, 16 * 28 + 3, 2);  // graphics on row 29
  t.screen.place_cursor(1, 25);
  t.screen.write("\n\n\n\n\nlast");  // row 30
  EXPECT_EQ(t.row(30).substr(0, 4), "last");
  t.screen.write(std::string(76, '.'));  // fills row 30: the cursor must move on
  EXPECT_EQ(t.row(1).substr(0, 6), "second");
  EXPECT_EQ(t.screen.read_pixel(300, 8), 6);
  EXPECT_EQ(t.screen.read_pixel(300, 16 * 27 + 3), 2);
  EXPECT_EQ(t.row(29).substr(0, 4), "last");
  EXPECT_EQ(t.row(30), std::string(80, ' '));
  EXPECT_TRUE(row_has_colour(t.screen, 30, 0, 1, 80));
  EXPECT_EQ(t.screen.cursor_col(), 1);
  EXPECT_EQ(t.screen.cursor_row(), 30);
}

// ---- Text lines ----

TEST(TextLines, CleanLineErasesGraphicsAndKeepsDotInColumn80) {
  TestScreen t;
  paint_row(t.screen, 3, 14);
  t.screen.place_cursor(5, 3);
  t.screen.write("hello");
  clean_line(t.screen, 3);
  EXPECT_EQ(t.screen.cursor_col(), 1);
  EXPECT_EQ(t.screen.cursor_row(), 3);
  EXPECT_EQ(t.row(3), std::string(79, ' ') + "\372");
  EXPECT_TRUE(row_has_colour(t.screen, 3, 0, 1, 79));
  EXPECT_TRUE(cell_shows(t.screen, 80, 3, 0xFA));
}

TEST(TextLines, CleanUpsideBlanksRows2To11Only) {
  TestScreen t;
  for (int r = 1; r <= 12; ++r) paint_row(t.screen, r, 3);
  clean_upside(t.screen);
  EXPECT_TRUE(row_has_colour(t.screen, 1, 3, 1, 80));
  EXPECT_TRUE(row_has_colour(t.screen, 12, 3, 1, 80));
  for (int r = 2; r <= 11; ++r) {
    EXPECT_TRUE(row_has_colour(t.screen, r, 0, 1, 79)) << "row " << r;
    EXPECT_TRUE(cell_shows(t.screen, 80, r, 0xFA)) << "row " << r;
  }
  EXPECT_EQ(t.screen.cursor_col(), 1);
  EXPECT_EQ(t.screen.cursor_row(), 2);
}

// ---- Keyboard ----

TEST(ScreenKeys, ExtendedKeyIsZeroThenItsScanCode) {
  TestScreen t;
  t.ext(SCAN_UP);
  t.key('x');
  EXPECT_EQ(t.screen.wait_key(), 0);
  EXPECT_TRUE(t.screen.key_waiting());  // the scan code is still to be read
  EXPECT_EQ(t.screen.wait_key(), SCAN_UP);
  EXPECT_EQ(t.screen.wait_key(), 'x');
}

TEST(ScreenKeys, KeyWaitingNeverTakesAKey) {
  TestScreen t;
  EXPECT_FALSE(t.screen.key_waiting());
  t.key(KEY_ESC);
  EXPECT_TRUE(t.screen.key_waiting());
  EXPECT_TRUE(t.screen.key_waiting());
  EXPECT_EQ(t.screen.wait_key(), KEY_ESC);
  EXPECT_FALSE(t.screen.key_waiting());
}

TEST(ScreenKeys, ReadLineEchoesAndEditsWithBackspace) {
  TestScreen t;
  t.screen.place_cursor(3, 5);
  t.type("abx");
  t.key(KEY_BACKSPACE);
  t.ext(SCAN_LEFT);  // an extended key is no part of a line
  t.type("d");
  t.key(KEY_RETURN);
  EXPECT_EQ(t.screen.read_line(10), "abd");
  EXPECT_EQ(t.row(5).substr(0, 7), "  abd  ");
  EXPECT_EQ(t.screen.cursor_col(), 6);
}

TEST(ScreenKeys, ReadLineKeepsAtMostNMinus1Characters) {
  TestScreen t;
  t.screen.place_cursor(1, 5);
  t.type("abcdef");
  t.key(KEY_BACKSPACE);
  t.type("z");
  t.key(KEY_RETURN);
  EXPECT_EQ(t.screen.read_line(4), "abz");
  EXPECT_EQ(t.row(5).substr(0, 4), "abz ");
}

TEST(ScreenKeys, BackspaceOnEmptyLineStaysAndCrossesRowEnds) {
  TestScreen t;
  t.screen.place_cursor(80, 6);
  t.key(KEY_BACKSPACE);  // nothing typed yet: the cursor stays
  t.type("ab");          // 'a' in column 80, 'b' on the next row
  t.key(KEY_BACKSPACE);
  t.key(KEY_BACKSPACE);
  t.key(KEY_RETURN);
  EXPECT_EQ(t.screen.read_line(80), "");
  EXPECT_EQ(t.screen.text_at(80, 6), ' ');
  EXPECT_EQ(t.screen.text_at(1, 7), ' ');
  EXPECT_EQ(t.screen.cursor_col(), 80);
  EXPECT_EQ(t.screen.cursor_row(), 6);
}

TEST(ScreenKeys, ReadIntAndReadWordSkipBlankLines) {
  TestScreen t;
  t.type("   ");
  t.key(KEY_RETURN);
  t.type(" -42x");
  t.key(KEY_RETURN);
  bool ok = false;
  EXPECT_EQ(t.screen.read_int(&ok), -42);
  EXPECT_TRUE(ok);
  t.type("abc");
  t.key(KEY_RETURN);
  EXPECT_EQ(t.screen.read_int(&ok), 0);
  EXPECT_FALSE(ok);
  t.key(KEY_RETURN);
  t.type("  one two");
  t.key(KEY_RETURN);
  EXPECT_EQ(t.screen.read_word(), "one");
}

TEST(ScreenKeys, BlanksBeforeAWordOrANumberDoNotCountTowardTheLine) {
  // The blanks typed before a file name are skipped, so a name of 255 characters typed
  // after them is read whole (they used to fill the line, and the name lost its end).
  const std::string name(255, 'n');
  struct Case {
    std::string typed, word;
  };
  const Case cases[] = {{"  " + name, name},
                        {std::string(300, ' ') + name, name},
                        {"  " + name + "xyz", name},
                        {"   " + std::string(40, 'w') + " more", std::string(40, 'w')},
                        {std::string(260, 'v'), std::string(255, 'v')}};
  for (const Case& c : cases) {
    TestScreen t;
    t.type(c.typed);
    t.key(KEY_RETURN);
    EXPECT_EQ(t.screen.read_word(), c.word) << c.typed.size() << " characters typed";
  }
  TestScreen t;
  t.type(std::string(254, ' ') + "12345");
  t.key(KEY_RETURN);
  bool ok = false;
  EXPECT_EQ(t.screen.read_int(&ok), 12345);
  EXPECT_TRUE(ok);
  // A backspace takes blanks back like any other character.
  TestScreen u;
  u.type("  ");
  u.key(KEY_BACKSPACE);
  u.key(KEY_BACKSPACE);
  u.type(name + "x");
  u.key(KEY_RETURN);
  EXPECT_EQ(u.screen.read_word(), name);
}

// ---- Graphics ----

TEST(ScreenGraphics, PixelsKeepTheirColourNumberAndIgnoreOffScreenPoints) {
  TestScreen t;
  t.screen.set_pixel(639, 479, 143);
  t.screen.set_pixel(0, 0, 15);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {640, 0}, {0, -1}, {0, 480}})
    t.screen.set_pixel(x, y, 4);
  EXPECT_EQ(t.screen.read_pixel(639, 479), 143);
  EXPECT_EQ(t.screen.read_pixel(0, 0), 15);
  EXPECT_EQ(t.screen.read_pixel(640, 0), 0);
  EXPECT_EQ(drawn(t.screen).size(), 2u);
  EXPECT_EQ(t.screen.bottom_row(), 479);
}

TEST(ScreenGraphics, LinesIncludeBothEndsAndHaveNoGaps) {
  struct Case {
    int x1, y1, x2, y2;
  };
  const Case cases[] = {{10, 10, 10, 10}, {5, 7, 60, 7},  {60, 7, 5, 7},    {3, 2, 3, 90},
                        {0, 0, 479, 479}, {20, 5, 300, 97}, {300, 5, 20, 97}, {40, 400, 45, 20},
                        {7, 1, 8, 2}};
  for (const Case& c : cases) {
    Pixels p = line_pixels(c.x1, c.y1, c.x2, c.y2);
    int dx = std::abs(c.x2 - c.x1), dy = std::abs(c.y2 - c.y1);
    EXPECT_TRUE(p.count({c.x1, c.y1}) && p.count({c.x2, c.y2})) << c.x1 << "," << c.y1;
    EXPECT_EQ(static_cast<int>(p.size()), std::max(dx, dy) + 1) << c.x1 << "," << c.y1;
    // One pixel per step along the longer axis, each next to the one before.
    bool x_major = dx >= dy;
    std::vector<std::pair<int, int>> by_major;
    for (auto [x, y] : p) by_major.push_back(x_major ? std::pair{x, y} : std::pair{y, x});
    std::sort(by_major.begin(), by_major.end());
    for (size_t i = 1; i < by_major.size(); ++i) {
      EXPECT_EQ(by_major[i].first, by_major[i - 1].first + 1);
      EXPECT_LE(std::abs(by_major[i].second - by_major[i - 1].second), 1);
    }
  }
}

TEST(ScreenGraphics, LinesTakeTheClassicIntegerPoints) {
  // Where the exact line passes midway between two pixels, the one farther from the left
  // end is taken (the upper end for a vertical line).
  EXPECT_EQ(line_pixels(0, 0, 4, 2), (Pixels{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}));
  EXPECT_EQ(line_pixels(4, 0, 0, 2), (Pixels{{0, 2}, {1, 1}, {2, 1}, {3, 0}, {4, 0}}));
  EXPECT_EQ(line_pixels(10, 10, 11, 14), (Pixels{{10, 10}, {10, 11}, {11, 12}, {11, 13}, {11, 14}}));
}

TEST(ScreenGraphics, EveryPointOfALineIsTheRoundedExactPoint) {
  // Point k from the left (upper) end lies round(k * minor / major) off the major axis, halves
  // away from the start, also where only part of the line is on the screen and the walk
  // starts far from the end points.
  const long long ends[][4] = {{0, 0, 639, 479},         {13, 400, 500, 21},
                               {100, 100, 103, 250},     {-50, 30, 700, 33},
                               {-100000, -7, 900, 470},  {300, -5000, 310, 9000},
                               {INT_MIN, 0, INT_MAX, 479}, {INT_MIN, INT_MIN, 5, INT_MAX},
                               {600, 479, 0, 0},         {-3, 2, 1000003, 1}};
  for (const auto& e : ends) {
    long long x1 = e[0], y1 = e[1], x2 = e[2], y2 = e[3];
    if (x1 > x2 || (x1 == x2 && y1 > y2)) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    const long long dx = x2 - x1, ady = std::llabs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    const long long major = std::max(dx, ady), minor = std::min(dx, ady);
    __extension__ using Wide = __int128;
    Pixels want;
    // Only the points whose major coordinate is on the screen: the others are not drawn.
    const long long from = dx >= ady ? -x1 : (sy > 0 ? -y1 : y1 - (SCREEN_H - 1));
    const long long to = dx >= ady ? SCREEN_W - 1 - x1 : (sy > 0 ? SCREEN_H - 1 - y1 : y1);
    for (long long k = std::max(0LL, from); k <= std::min(major, to); ++k) {
      const long long off = static_cast<long long>((2 * Wide(k) * minor + major) / (2 * Wide(major)));
      const long long x = dx >= ady ? x1 + k : x1 + off, y = dx >= ady ? y1 + sy * off : y1 + sy * k;
      if (x >= 0 && x < SCREEN_W && y >= 0 && y < SCREEN_H) want.insert({int(x), int(y)});
    }
    EXPECT_EQ(line_pixels(int(e[0]), int(e[1]), int(e[2]), int(e[3])), want)
        << e[0] << "," << e[1] << " - " << e[2] << "," << e[3];
  }
}

TEST(ScreenGraphics, ALineAndItsReverseCoverTheSamePixels) {
  const int ends[][4] = {{0, 0, 639, 479},   {13, 400, 500, 21}, {100, 100, 103, 250},
                         {-50, 30, 700, 33}, {5, 9, 17, 13},     {600, 2, 1, 477}};
  for (const auto& e : ends) {
    EXPECT_EQ(line_pixels(e[0], e[1], e[2], e[3]), line_pixels(e[2], e[3], e[0], e[1]))
        << e[0] << "," << e[1] << " - " << e[2] << "," << e[3];
  }
  // So a black line over a coloured one leaves nothing.
  TestScreen t;
  t.screen.set_colour(10);
  t.screen.line(13, 400, 500, 21);
  t.screen.set_colour(0);
  t.screen.line(500, 21, 13, 400);
  EXPECT_TRUE(drawn(t.screen).empty());
}

TEST(ScreenGraphics, LinesAreClippedAtTheScreenEdge) {
  // The visible part of a clipped line is the part of the whole line that lies on screen.
  Pixels whole;
  {
    Pixels all = line_pixels(100, 50, 300, 150);
    for (auto [x, y] : all)
      if (x >= 200) whole.insert({x, y});
  }
  Pixels clipped;
  {
    // The same line continued off the screen on both sides.
    Pixels all = line_pixels(-900, -450, 1300, 650);
    for (auto [x, y] : all)
      if (x >= 200 && x <= 300) clipped.insert({x, y});
  }
  EXPECT_EQ(whole, clipped);

  EXPECT_EQ(line_pixels(INT_MIN, 5, INT_MAX, 5).size(), 640u);  // row 5, fast
  EXPECT_EQ(line_pixels(-1, INT_MIN, -1, INT_MAX).size(), 0u);  // left of the screen
  EXPECT_EQ(line_pixels(INT_MIN, INT_MIN, INT_MAX, INT_MAX).size(), 480u);
  EXPECT_EQ(line_pixels(700, 10, 900, 400).size(), 0u);
}

}  // namespace
}  // namespace frognet
