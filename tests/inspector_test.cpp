/*
 * Drives show_cell on a System with three prepared cells and compares screen rows and cell fields
 * with expected ones. A test queues its keys and answers on a SnoopScreen before the call, since
 * show_cell reads them in turn. If they run out while the inspector is open, SessionEnd is thrown
 * and the last picture can still be read; after a closing key show_cell returns and the screen is
 * blank. Edits go through the 'h' dialog, and the cell fields are then compared with those of a
 * freshly built System, so a stray write shows up too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "io/console.h"
#include "ui/screen.h"
#include "ui/inspector.h"
#include "support/snoop_screen.h"

namespace frognet {
namespace {

using testing::SnoopScreen;

// Cell 0 has no synapses, cell 1 has 13 and cell 2 all 36.
System inspected_system() {
  System s;
  Network& n = s.net;
  for (int c = 0; c < N_C; ++c) {
    n.State[c] = 100 + c;
    n.LastTir[c] = 15;
    for (int k = 0; k < MNT; ++k) n.SynEq[c][k] = 1.0f;
  }
  n.Type[0] = 3, n.State[0] = 7, n.AuxInp[0] = 0.25f;
  // The screen shows a stored level times its SynEq: 0.25 * 2.0 appears as 0.500 under [3], while
  // 0.1 at [7] has equipment 1 and appears as 0.100.
  n.SynEq[0][3] = 2.0f, n.NtInp1[0][3] = 0.25f, n.NtInp2[0][1] = 0.5f, n.NtInp1[0][7] = 0.1f;
  n.SynEq[0][5] = 3.0f;
  n.SynEq[0][6] = 0.0f;  // never so once the structure is set up; guarded all the same
  // Indexed by cell number; the loop starts at 1, so the 0 just keeps the places in step.
  const int counts[] = {0, 13, 36};
  for (int c = 1; c <= 2; ++c) {
    n.SynNum[c] = counts[c];
    for (int k = 0; k < counts[c]; ++k) {
      n.SynType[c][k] = k % 8;
      n.Syn[c][k] = 50 + k;
      n.SyNt1[c][k] = 0.5f;
      n.SyNt2[c][k] = 1.25f;
      // 0.29f lies a little below 0.29, so a hundredfold taken in double and cut off would show 28
      // where the rows must show 29.
      n.SynWei[c][k] = 0.29f;
    }
  }
  n.SynWei[2][35] = 3e9f;  // learnt past what the row can show in 32 bits
  return s;
}

// Everything of the cells that the inspector may change.
std::vector<double> cell_fields(const Network& n) {
  std::vector<double> v;
  for (int c = 0; c < N_C; ++c) {
    // Braces refuse to narrow an integer to double, hence the casts. Floats widen without loss, so
    // comparing two such vectors is exact.
    v.insert(v.end(), {double(n.Type[c]), double(n.State[c]), double(n.LastTir[c]),
                       double(n.SynNum[c]), double(n.AuxInp[c])});
    for (int k = 0; k < MNT; ++k) v.insert(v.end(), {n.NtInp1[c][k], n.NtInp2[c][k], n.SynEq[c][k]});
  }
  return v;
}

// Opens the inspector on the queued keys and leaves it open when they run out.
void inspect_until_keys_run_out(SnoopScreen& t, System& s) {
  EXPECT_THROW(show_cell(t.screen, s), SessionEnd);
}

// Builds an expected row from its three-letter head and n fields. The index passed to field counts
// within the block, so callers add the block's first synapse themselves.
std::string block_row(const char* head, int n, const std::function<std::string(int)>& field) {
  std::string r = head;
  for (int k = 0; k < n; ++k) r += field(k);
  return r;
}

TEST(Inspector, ShowsTheCellWithItsLevelsScaledByEquipment) {
  SnoopScreen t;
  System s = inspected_system();
  inspect_until_keys_run_out(t, s);
  // \256 is an octal escape for one byte, the code page 437 mark that also stands before the
  // digits in the changes dialog.
  EXPECT_EQ(t.row(1), "cell  0\256[cursor]     cHanges    [any key] exit");
  EXPECT_EQ(t.row(2), "  type 3     state  7     w.length 15     syn-num  0    aux-inp 0.250");
  EXPECT_EQ(t.row(3), "     [0]      [1]      [2]      [3]      [4]      [5]      [6]      [7]");
  EXPECT_EQ(t.row(4), "pri  0.000    0.000    0.000    0.500    0.000    0.000    0.000    0.100");
  EXPECT_EQ(t.row(5), "sec  0.000    0.500    0.000    0.000    0.000    0.000    0.000    0.000");
  for (int r = 6; r <= 25; ++r) EXPECT_EQ(t.row(r), "") << "no synapse block, row " << r;
}

TEST(Inspector, SynapseBlocksOfTwelve) {
  struct Case {
    int right_steps;  // from cell 0
    int synapses;
    std::vector<int> block_rows;  // first row ("typ") of each block
  };
  const Case cases[] = {{1, 13, {7, 13}}, {2, 36, {7, 13, 19}}};
  for (const Case& c : cases) {
    SnoopScreen t;
    System s = inspected_system();
    for (int i = 0; i < c.right_steps; ++i) t.ext(SCAN_RIGHT);
    inspect_until_keys_run_out(t, s);
    for (size_t b = 0; b < c.block_rows.size(); ++b) {
      // With 13 synapses, block 0 starts at 0 and holds min(12, 13) = 12, and block 1 starts at 12
      // and holds min(12, 1) = 1. A block takes five rows and a blank one before it, hence first
      // rows 7, 13 and 19.
      const int first = static_cast<int>(b) * 12;
      const int n = std::min(12, c.synapses - first);
      const int r = c.block_rows[b];
      EXPECT_EQ(t.row(r - 1), "");
      EXPECT_EQ(t.row(r), block_row("typ", n, [&](int k) { return format("%6d", (first + k) % 8); }));
      EXPECT_EQ(t.row(r + 1), block_row("pos", n, [&](int k) { return format("%6d", 50 + first + k); }));
      EXPECT_EQ(t.row(r + 2), block_row("pri", n, [](int) { return std::string("    50"); }));
      EXPECT_EQ(t.row(r + 3), block_row("sec", n, [](int) { return std::string("   125"); }));
      std::string wei = block_row("wei", n, [](int) { return std::string("    29"); });
      // Synapse 35 ends the third block. Its weight is beyond a 32-bit integer and is shown as the
      // largest one, whose ten digits overrun the six-column field: 3 + 11 * 6 + 10 = 79 columns.
      if (first + n == 36) wei = wei.substr(0, wei.size() - 6) + "2147483647";
      EXPECT_EQ(t.row(r + 4), wei);
    }
    const int after = c.block_rows.back() + 5;
    for (int r = after; r <= 25; ++r) EXPECT_EQ(t.row(r), "") << r;
  }
  SnoopScreen t;
  System s = inspected_system();
  t.ext(SCAN_RIGHT);
  inspect_until_keys_run_out(t, s);
  // 3 for the head and 12 * 6 for the fields.
  EXPECT_EQ(t.row(7).size(), 75u) << "twelve synapses fill 75 columns";
}

TEST(Inspector, BrowsingWrapsAround) {
  struct Case {
    std::vector<int> scans;
    int shown;
  };
  // Left and right step by 1, up and down by 10, modulo 100: up from 0 gives 90, and left then
  // down gives 99 + 10 - 100 = 9.
  const Case cases[] = {
      {{SCAN_LEFT}, 99},
      {{SCAN_UP}, 90},
      {{SCAN_LEFT, SCAN_RIGHT}, 0},
      {{SCAN_RIGHT, SCAN_RIGHT, SCAN_RIGHT, SCAN_RIGHT, SCAN_RIGHT, SCAN_UP}, 95},
      {{SCAN_RIGHT, SCAN_RIGHT, SCAN_RIGHT, SCAN_RIGHT, SCAN_RIGHT, SCAN_UP, SCAN_DOWN}, 5},
      {{SCAN_LEFT, SCAN_DOWN}, 9},
      {{SCAN_F1, 71}, 0},  // other extended keys change nothing
  };
  for (const Case& c : cases) {
    SnoopScreen t;
    System s = inspected_system();
    for (int scan : c.scans) t.ext(scan);
    inspect_until_keys_run_out(t, s);
    EXPECT_EQ(t.row(1).substr(0, 7), format("cell %2d", c.shown));
  }
}

TEST(Inspector, AnyOtherKeyClosesAndLeavesStatesAsTheyWere) {
  // 'h' opens the changes dialog but 'H' closes like other keys. The characters are made int
  // because a braced list in a range-for needs one common type.
  for (int close_key : {int{'H'}, int{'q'}, KEY_ESC, KEY_RETURN}) {
    SnoopScreen t;
    System s = inspected_system();
    const auto before = cell_fields(s.net);
    // Browse first, so that moving to another cell is also shown to leave the fields alone.
    t.ext(SCAN_RIGHT);
    t.key(close_key);
    show_cell(t.screen, s);
    EXPECT_TRUE(t.backend.keys.empty());
    EXPECT_EQ(cell_fields(s.net), before);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(t.row(r), "") << r;
  }
}

TEST(Inspector, ChangesDialogLabels) {
  SnoopScreen t;
  System s = inspected_system();
  t.key('h');
  // An empty selection is refused, but the dialog's screen has been recorded by then.
  t.answer("");
  inspect_until_keys_run_out(t, s);
  ASSERT_EQ(t.backend.screens_at_return.size(), 1u);
  // These rows count from 0, whereas t.row counts from 1: rows[1] here is t.row(2).
  const auto& rows = t.backend.screens_at_return[0];
  EXPECT_EQ(rows[0], "type the digits after '\256'");
  // An octal escape ends after three digits, so this is the mark \256 followed by "91". The label
  // starts right behind the value it belongs to: "  type 3" fills columns 0 to 7.
  EXPECT_EQ(rows[1].substr(8, 3), "\25691");
  EXPECT_EQ(rows[1].substr(21, 3), "\25692");
  EXPECT_EQ(rows[1].substr(37, 3), "\25693");
  EXPECT_EQ(rows[1].substr(69, 3), "\25694");
  for (int k = 0; k < MNT; ++k) {
    // First digit is the column, second is 1 for primary or 2 for secondary. For k = 3 the label
    // "31" with its mark starts at column 10 + 27 = 37, just after the level shown there.
    EXPECT_EQ(rows[3].substr(10 + 9 * k, 3), format("\256%d1", k));
    EXPECT_EQ(rows[4].substr(10 + 9 * k, 3), format("\256%d2", k));
  }
}

TEST(Inspector, ChangesDialogStoresOrRefuses) {
  struct Case {
    const char* which;
    const char* typed;
    const char* question;  // "" for a refused selection, which asks nothing more
    std::function<void(Network&)> expect;  // nullptr: refused, nothing stored
  };
  // Levels are typed as shown and stored divided by the equipment: 1 at [3] becomes 1 / 2.0 = 0.5.
  // With equipment 0 at [6] the typed 2 is stored undivided. An empty answer keeps the old value,
  // 1e39 is refused because it does not fit a float, types run from 0 to 7, and state and
  // wavelength may not be negative although the auxiliary input may.
  const Case cases[] = {
      {"31", "1", "primary NT 0.500000 -> 1", [](Network& n) { n.NtInp1[0][3] = 0.5f; }},
      {"32", "3", "secondary NT 0.000000 -> 3", [](Network& n) { n.NtInp2[0][3] = 1.5f; }},
      {"51", "1", "primary NT 0.000000 -> 1",
       [](Network& n) { n.NtInp1[0][5] = static_cast<float>(1.0 / 3.0); }},
      {"71", "", "primary NT 0.100000 ->", [](Network&) {}},  // kept exactly
      {"61", "2", "primary NT 0.000000 -> 2", [](Network& n) { n.NtInp1[0][6] = 2.0f; }},
      {"31", "1e39", "primary NT 0.500000 -> 1e39", nullptr},
      {"91", "5", "cell type: 3  new value? 5", [](Network& n) { n.Type[0] = 5; }},
      {"91", "0", "cell type: 3  new value? 0", [](Network& n) { n.Type[0] = 0; }},
      {"91", "7", "cell type: 3  new value? 7", [](Network& n) { n.Type[0] = 7; }},
      {"91", "8", "cell type: 3  new value? 8", nullptr},
      {"91", "-1", "cell type: 3  new value? -1", nullptr},
      {"92", "5", "cell state: 7  new value? 5", [](Network& n) { n.State[0] = 5; }},
      {"92", "0", "cell state: 7  new value? 0", [](Network& n) { n.State[0] = 0; }},
      {"92", "-3", "cell state: 7  new value? -3", nullptr},
      {"93", "20", "wavelength: 15  new value? 20", [](Network& n) { n.LastTir[0] = 20; }},
      {"93", "-1", "wavelength: 15  new value? -1", nullptr},
      {"94", "-0.125", "aux. input: 0.250000 -> -0.125",
       [](Network& n) { n.AuxInp[0] = -0.125f; }},
      {"94", "1e39", "aux. input: 0.250000 -> 1e39", nullptr},
      {"", "", "", nullptr},
      {"0", "", "", nullptr},
      {"3", "", "", nullptr},
      {"81", "", "", nullptr},
      {"95", "", "", nullptr},
      {"-11", "", "", nullptr},
      {"abc", "", "", nullptr},
  };
  for (const Case& c : cases) {
    SnoopScreen t;
    System s = inspected_system();
    t.key('h');
    t.answer(c.which);
    // A refused selection never gets as far as asking for a value, so no second answer is
    // supplied.
    if (*c.question) t.answer(c.typed);
    inspect_until_keys_run_out(t, s);
    // Starting from a fresh system makes the comparison cover the untouched fields as well; a
    // refused case must equal it unchanged.
    System expected = inspected_system();
    if (c.expect) c.expect(expected.net);
    EXPECT_EQ(cell_fields(s.net), cell_fields(expected.net)) << c.which << " " << c.typed;
    if (*c.question) {
      // ASSERT stops the test here if the second question was never asked, before index 1 is used.
      ASSERT_EQ(t.backend.answered.size(), 2u);
      EXPECT_EQ(t.backend.answered[1], c.question);
    }
    if (c.expect) {
      EXPECT_TRUE(t.backend.paused.empty());
    } else {
      EXPECT_EQ(t.backend.paused, std::vector<std::string>{"DOES NOT COMPUTE"}) << c.which;
    }
    EXPECT_EQ(t.row(1).substr(0, 7), "cell  0") << "screen drawn again";
  }
}

TEST(Inspector, ChangedStateSurvivesTheClose) {
  SnoopScreen t;
  System s = inspected_system();
  t.key('h');
  t.answer("92");
  t.answer("5");
  t.ext(SCAN_RIGHT);
  t.key('h');
  t.answer("92");
  t.answer("9");
  // Closes the inspector, so show_cell returns normally and is called without the EXPECT_THROW
  // helper. Both edits, made on cells 0 and 1 in one visit, must outlast that return.
  t.key('H');
  show_cell(t.screen, s);
  System expected = inspected_system();
  expected.net.State[0] = 5;
  expected.net.State[1] = 9;
  EXPECT_EQ(cell_fields(s.net), cell_fields(expected.net));
}

TEST(Inspector, ChangeShowsOnTheRedrawnScreen) {
  SnoopScreen t;
  System s = inspected_system();
  t.key('h');
  t.answer("91");
  t.answer("6");
  inspect_until_keys_run_out(t, s);
  EXPECT_EQ(t.row(2).substr(0, 8), "  type 6");
}

}  // namespace
}  // namespace frognet
