/*
 * Checks the upper display as text: each test sets parameters in a fresh system, draws on a
 * queue-fed screen and compares whole rows with the expected characters. The main table is drawn
 * directly through def_menu, the matrices through display_up, which picks the picture from DispUp,
 * or through show_table with explicit sizes. Since the comparisons include blanks, a change of one
 * column or number format fails them.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/screen.h"
#include "ui/upper.h"
#include "support/test_screen.h"

namespace frognet {
namespace {

// A text row of the upper display as it shows: the text, blanks, the dot in column 80.
std::string padded(std::string s) {
  // Fills up to column 79, or cuts longer text there, so that the dot always lands in column 80.
  s.resize(79, ' ');
  return s + "\372";
}

std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

class UpperDisplay : public ::testing::Test {
 protected:
  std::string row(int r) { return t.row(r); }
  testing::TestScreen t;
  System s;
};

class MainTable : public UpperDisplay {
 protected:
  // Row 0 gets a different value in nearly every column, so swapped columns would show. The powers
  // of rows 1 and 2 are negative and negative zero, to pin down how a sign is printed. What is not
  // set here is expected to show as zero.
  MainTable() {
    Params& p = s.params;
    p.HL_PRI[0] = 5;
    p.HL_TRA[0] = 10;
    p.HL_SEC[0] = 100;
    p.NT_TH[0] = 1.5;
    p.NT_PO[0] = 0.25;
    p.NT_PO[1] = -0.5;
    p.NT_PO[2] = -0.0;
    p.ATP = 1.5;
    p.LAC = 0.25;
    p.STI = 2.0;
    p.HL_AUX = 12;
    p.MOTOR_TH = 3.25;
  }
};

TEST_F(MainTable, ShowsEveryLineByteForByte) {
  def_menu(t.screen, s);
  const std::string zeros = "     0        0        0     0.000";
  EXPECT_EQ(row(2), padded(""));
  EXPECT_EQ(row(3), padded("0)     5       10      100     1.500    0.250    1.500 energy     "));
  EXPECT_EQ(row(4), padded("1)" + zeros + "   -0.500    0.250 lactic     "));
  // Negative zero keeps its sign in this table, unlike in the matrices, where it shows as the
  // short zero text.
  EXPECT_EQ(row(5), padded("2)" + zeros + "   -0.000    2.000 aux inp    "));
  EXPECT_EQ(row(6), padded("3)" + zeros + "    0.000          color      "));
  EXPECT_EQ(row(7), padded("4)" + zeros + "    0.000      12  \253-life aux "));
  EXPECT_EQ(row(8), padded("5)" + zeros + "    0.000    3.250 motor thre "));
  EXPECT_EQ(row(9), padded("6)" + zeros + "    0.000"));
  EXPECT_EQ(row(10), padded("7)" + zeros + "    0.000"));
  EXPECT_EQ(row(11), padded("NT   \253life    trans    \253l.s.   thres    power"));
  EXPECT_EQ(row(1).substr(0, 27), " [esc] 0 1 2 3 Bars params ");
}

TEST_F(MainTable, ColumnsLineUpWhateverTheSignOfThePower) {
  def_menu(t.screen, s);
  for (int r = 3; r <= 10; ++r) {
    SCOPED_TRACE(r);
    const std::string line = row(r);
    // Last characters of the half-lives, the threshold and the power (columns 8, 17, 26,
    // 36, 45), each followed by a blank.
    for (int col : {8, 17, 26, 36, 45}) {
      // The string counts from 0, so line[col - 1] is screen column `col` and line[col] the blank
      // after it. A minus sign that pushed a number to the right would fail here.
      EXPECT_NE(line[col - 1], ' ') << col;
      EXPECT_EQ(line[col], ' ') << col;
    }
  }
}

TEST_F(MainTable, BlackAndWhiteLabel) {
  s.disp.SCR = 1;
  def_menu(t.screen, s);
  EXPECT_EQ(row(6).substr(45, 21), "       black&white   ");
}

TEST_F(UpperDisplay, MatricesShowEveryLabelFormatAndZeroText) {
  Params& p = s.params;
  // Both zeros show as the short " 0.0", while 0.0001 is rounded to "0.000": the short text stands
  // for exactly zero, not for a small value.
  const double for0[MNT] = {0, 0.5, -0.0, 0.0001, -1.25, 10.5, 0, 1};
  const int active0[MNT] = {0, 1, 12, -3, 100, 0, 0, 1};
  for (int j = 0; j < MNT; ++j) {
    p.FOR[0][j] = for0[j];
    p.ACTIVE[0][j] = active0[j];
  }
  p.CAT[0][0] = 0.125;
  p.REF_PERn[0][0] = 1.0;
  p.REF_PERn[0][1] = 0.5;
  // Index 14 is the last of the 15 time steps, so the expected row has two values, twelve zeros
  // and then 0.75.
  p.REF_PERn[0][14] = 0.75;

  const std::string real_footer = "  " + std::string("  [0]   [1]   [2]   [3]   [4]   [5]   [6]   [7] ");
  struct Case {
    char DispUp;
    std::string corner, first_row, zero_row, footer;
  } cases[] = {
      {'F', "syn type",
       "0)  0.0   0.500 0.0   0.000 -1.250 10.500 0.0   1.000",
       "7) " + repeat(" 0.0  ", 8), real_footer + " reacting-NT "},
      {'A', "cell type",
       "0)   0    1   12   -3   100    0    0    1  ",
       "7) " + repeat("  0  ", 8),
       "    [0]  [1]  [2]  [3]  [4]  [5]  [6]  [7] growth-active synaptic types"},
      {'C', "catalizing NT", "0)  0.125" + repeat(" 0.0  ", 7),
       "7) " + repeat(" 0.0  ", 8), real_footer + " catalized NT"},
      {'P', "y:NT    x:time-step", "0) 1.00 0.50" + repeat(" 0.0 ", 12) + " 0.75",
       "7)" + repeat(" 0.0 ", 15),
       "   [00] [01] [02] [03] [04] [05] [06] [07] [08] [09] [10] [11] [12] [13] [14]"},
  };
  // All cases draw on the same screen, so remains of the table before would fail the full-row
  // comparisons.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.DispUp);
    s.disp.DispUp = c.DispUp;
    t.screen.place_cursor(1, 1);
    t.screen.write("menu");
    display_up(t.screen, s);
    EXPECT_EQ(row(2), padded(c.corner));
    EXPECT_EQ(row(3), padded(c.first_row));
    EXPECT_EQ(row(10), padded(c.zero_row));
    EXPECT_EQ(row(11), padded(c.footer));
    EXPECT_EQ(row(1).substr(0, 4), "menu");  // the tables leave the menu line alone
  }
}

TEST_F(UpperDisplay, TableSizeIsLimitedToTheMatrix) {
  s.disp.DispUp = 'F';
  // Asks for more than the 8 by 8 matrix holds. Entry 7 in row 10 and the footer right below it in
  // row 11 show that the rows were cut to 8, and the footer's labels end at [7].
  show_table(t.screen, s, 20, 12);
  EXPECT_EQ(row(10), padded("7) " + repeat(" 0.0  ", 8)));
  EXPECT_EQ(row(11).substr(0, 50), "    [0]   [1]   [2]   [3]   [4]   [5]   [6]   [7] ");
  EXPECT_EQ(row(11).substr(50, 13), " reacting-NT ");
}

TEST_F(UpperDisplay, DispatchesOnTheSelector) {
  s.disp.DispUp = 'M';
  display_up(t.screen, s);
  EXPECT_EQ(row(11).substr(0, 7), "NT   \253l");

  s.disp.DispUp = 'B';
  display_up(t.screen, s);
  EXPECT_EQ(t.screen.read_pixel(27, 18), 7);  // a tick of the NT bars
  // The bars have to be drawn without asking for a key; with its queue empty, the backend would
  // throw SessionEnd.
  EXPECT_EQ(t.backend.waits, 0);

  s.disp.DispUp = 'Z';
  // An unknown selector writes its message at the cursor, so the cursor is put at column 1 of row
  // 5, where the next check looks.
  t.screen.place_cursor(1, 5);
  display_up(t.screen, s);
  EXPECT_EQ(row(5).substr(0, 14), "DispUp invalid");
}

}  // namespace
}  // namespace frognet
