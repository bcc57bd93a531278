/*
 * Runs the parameter editors against a scripted screen and checks which values change, which
 * questions appear and how bad selections are refused. Answers are queued with answer() before an
 * editor is called; the editor consumes them from backend.keys, while questions, refusal messages
 * and pauses are recorded in the backend. Parameters start from numbered_system(), and
 * all_values() flattens them so that a whole set can be compared with an expected one. An answer
 * left in the queue means a question was not asked, so the number queued matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/world_view.h"
#include "model/random.h"
#include "ui/screen.h"
#include "ui/text_lines.h"
#include "ui/editors.h"
#include "support/snoop_screen.h"
#include "model/world_map.h"

namespace frognet {
namespace {

using testing::SnoopScreen;

using testing::menu_for;

// Every stored value of the parameter set, in one list, to see that an edit changes only
// what it should.
std::vector<double> all_values(const Params& p) {
  // Int and double tables are widened to double so that one vector comparison covers both. A NaN
  // would compare unequal to itself, so the values used in these tests must stay numbers.
  std::vector<double> v;
  auto add = [&v](const auto& table) {
    for (auto x : table) v.push_back(static_cast<double>(x));
  };
  auto add2 = [&add](const auto& table) {
    for (const auto& row : table) add(row);
  };
  add(p.HL_PRI), add(p.HL_TRA), add(p.HL_SEC), add(p.HL_P), add(p.HL_T), add(p.HL_S);
  add(p.NT_TH), add(p.NT_PO);
  add2(p.FOR), add2(p.ACTIVE), add2(p.CAT), add2(p.REF_PERn), add2(p.REF_PERc);
  for (double x : {static_cast<double>(p.HL_AUX), p.HL_A, p.ATP, p.LAC, p.STI, p.MOTOR_TH})
    v.push_back(x);
  return v;
}

// A parameter set with a distinct value everywhere, so no edit can hit a coincidence.
System numbered_system() {
  System s;
  Params& p = s.params;
  for (int t = 0; t < MNT; ++t) {
    p.HL_PRI[t] = 10 + t, p.HL_TRA[t] = 20 + t, p.HL_SEC[t] = 30 + t;
    p.NT_TH[t] = 0.5 + t, p.NT_PO[t] = 1.25 + t;
    for (int u = 0; u < MNT; ++u) {
      // Indices can be read back from the values: FOR[3][4] is 3.4, CAT[3][4] is 3 * 8 + 4 + 0.5 =
      // 28.5 and REF_PERn[3][4] is 3.04. The expected questions quote these numbers, so a changed
      // formula needs changed strings.
      p.FOR[t][u] = t + u / 10.0;
      p.ACTIVE[t][u] = (t + u) % 2;
      p.CAT[t][u] = t * 8 + u + 0.5;
    }
    for (int r = 0; r < R_P_SPAN; ++r) p.REF_PERn[t][r] = p.REF_PERc[t][r] = t + r / 100.0;
  }
  hl_factors(p);
  p.HL_AUX = 7, p.HL_A = half_life(7);
  p.ATP = 1.5, p.LAC = 0.25, p.STI = 2.0, p.MOTOR_TH = 9.0;
  return s;
}

// Members are initialised in declaration order, so s must stand before the copy taken from it. A
// test that writes s.params itself cannot call expect_unchanged() after that.
struct EditorsTest : ::testing::Test {
  SnoopScreen t;
  System s = numbered_system();
  std::vector<double> before = all_values(s.params);
  void expect_unchanged() { EXPECT_EQ(all_values(s.params), before); }
  void expect_refused() {
    EXPECT_EQ(t.backend.paused, std::vector<std::string>{"DOES NOT COMPUTE"});
    EXPECT_EQ(t.backend.pauses_ms, 1000);
    expect_unchanged();
    EXPECT_TRUE(t.backend.keys.empty()) << "every question is asked";
  }
};

TEST_F(EditorsTest, ParamsLabelsStandBesideTheFields) {
  t.answer("");
  change_params(t.screen, s);
  // An octal escape takes at most three digits, so "\25601" is one character followed by "01". The
  // labels go down one row per index: 01 is in row 3 and 71 in row 10.
  EXPECT_EQ(t.screen.text_row(3).substr(8, 3), "\25601");
  EXPECT_EQ(t.screen.text_row(3).substr(44, 3), "\25605");
  EXPECT_EQ(t.screen.text_row(10).substr(8, 3), "\25671");
  EXPECT_EQ(t.screen.text_row(10).substr(44, 3), "\25675");
  EXPECT_EQ(t.screen.text_row(3).substr(66, 3), "\25681");
  EXPECT_EQ(t.screen.text_row(8).substr(66, 3), "\25686");
  EXPECT_EQ(t.backend.answered[0], "please type the digits after '\256'");
}

// The last digit of a selection picks the item and the tens digit the index: "23" edits HL_SEC[2]
// and "75" edits NT_PO[7]. With 8 as the tens digit it picks a single value. "1" and "01" are the
// same selection.
TEST_F(EditorsTest, ParamsAcceptedSelections) {
  struct Case {
    const char* which;
    const char* question;  // as shown with the current value and the typed answer
    const char* typed;
    std::function<void(Params&)> expect;
  };
  // A half-life edit must change two values, the half-life and its factor; for HL_TRA the factor
  // is one minus half_life(). A negative half-life gives 0, and the text "x" is stored as 0.
  // Comparison is exact, so the long literals fail if half_life() changes its precision.
  const Case cases[] = {
      {"1", "primary NT \253-life 10  new value? 3", "3",
       [](Params& p) { p.HL_PRI[0] = 3, p.HL_P[0] = half_life(3); }},
      {"01", "primary NT \253-life 10  new value? 2", "2",
       [](Params& p) { p.HL_PRI[0] = 2, p.HL_P[0] = 0.7071065902709961; }},
      {"71", "primary NT \253-life 17  new value? -4", "-4",
       [](Params& p) { p.HL_PRI[7] = -4, p.HL_P[7] = 0.0; }},
      {"12", "pri->sec transformation 21  new value? 10", "10",
       [](Params& p) { p.HL_TRA[1] = 10, p.HL_T[1] = 1.0 - 0.9330339431762695; }},
      {"23", "sec. NT \253life  32  new value? 1", "1",
       [](Params& p) { p.HL_SEC[2] = 1, p.HL_S[2] = 0.5; }},
      {"34", "NT ThresHold  3.500000 -> 0.75", "0.75", [](Params& p) { p.NT_TH[3] = 0.75; }},
      {"75", "NT POwer  8.250000 -> 1e-3", "1e-3", [](Params& p) { p.NT_PO[7] = 0.001; }},
      {"81", "energy (ATP) 1.500000 -> 4", "4", [](Params& p) { p.ATP = 4; }},
      {"82", "fatigue (lactic acid) 0.250000 -> x", "x", [](Params& p) { p.LAC = 0; }},
      {"83", "sensor input 2.000000 -> -1", "-1", [](Params& p) { p.STI = -1; }},
      {"85", "auxiliary input half-life 7  new value? 1", "1",
       [](Params& p) { p.HL_AUX = 1, p.HL_A = 0.5; }},
      {"86", "motor threshold 9.000000 -> 12.5", "12.5", [](Params& p) { p.MOTOR_TH = 12.5; }},
  };
  for (const Case& c : cases) {
    SnoopScreen screen;
    System sys = numbered_system();
    screen.answer(c.which);
    screen.answer(c.typed);
    change_params(screen.screen, sys);
    Params expected = numbered_system().params;
    c.expect(expected);
    EXPECT_EQ(all_values(sys.params), all_values(expected)) << c.which;
    ASSERT_EQ(screen.backend.answered.size(), 2u);
    EXPECT_EQ(screen.backend.answered[1], c.question);
    EXPECT_TRUE(screen.backend.paused.empty());
  }
}

TEST_F(EditorsTest, HalfLifeFactorIsRecomputedOnAnEmptyAnswer) {
  // The planted 0.125 is not the right factor for these half-lives. An empty answer keeps the
  // half-life, such as 14, yet the factor must still be worked out again from it.
  s.params.HL_P[4] = 0.125, s.params.HL_T[4] = 0.125, s.params.HL_S[4] = 0.125;
  s.params.HL_A = 0.125;
  for (const char* which : {"41", "42", "43", "85"}) {
    t.answer(which);
    t.answer("");
    change_params(t.screen, s);
  }
  EXPECT_EQ(s.params.HL_PRI[4], 14);
  EXPECT_EQ(s.params.HL_P[4], half_life(14));
  EXPECT_EQ(s.params.HL_T[4], 1.0 - half_life(24));
  EXPECT_EQ(s.params.HL_S[4], half_life(34));
  EXPECT_EQ(s.params.HL_A, half_life(7));
}

TEST(Editors, ParamsRefusedSelections) {
  // The list surrounds the valid selections: 76 is one past item 5, 80 and 87 lie on either side
  // of 81 to 86, and 10 and 20 have no item digit. One answer is queued because a refusal comes
  // before the value question.
  for (const char* which : {"", "0", "6", "10", "20", "76", "80", "87", "100", "-1", "-11",
                            "abc"}) {
    SnoopScreen t;
    System s = numbered_system();
    t.answer(which);
    change_params(t.screen, s);
    EXPECT_EQ(t.backend.paused, std::vector<std::string>{"DOES NOT COMPUTE"}) << which;
    EXPECT_EQ(all_values(s.params), all_values(numbered_system().params)) << which;
    EXPECT_EQ(s.disp.SCR, 0);
    EXPECT_EQ(t.row(1), menu_for(s.disp.DispUp));
  }
}

TEST_F(EditorsTest, ColourModeToggleRedrawsTheMapWithoutAQuestion) {
  for (int y = 0; y < WO_SZ_Y; ++y)
    for (int x = 0; x < WO_SZ_X; ++x) s.world.World[y][x] = static_cast<char>((x + y) % 8);
  for (int expected_scr : {1, 0}) {
    t.answer("84");
    change_params(t.screen, s);
    EXPECT_EQ(s.disp.SCR, expected_scr);
    EXPECT_EQ(t.backend.answered.size(), expected_scr == 1 ? 1u : 2u);
    // The reference is drawn after the toggle with the same s.disp, so it uses the new mode. The
    // compared area starts a little above and left of the map position and runs to the screen's
    // edges.
    testing::TestScreen ref;
    plot_World(ref.screen, s.world, s.disp);
    int differing = 0;
    for (int y = WO_PO_Y - 16; y < SCREEN_H; ++y)
      for (int x = WO_PO_X - 8; x < SCREEN_W; ++x)
        differing += t.screen.read_pixel(x, y) != ref.screen.read_pixel(x, y);
    EXPECT_EQ(differing, 0) << "map drawn in mode " << expected_scr;
  }
  s.disp.SCR = 5;  // any non-zero mode goes back to colour
  // Starting from 5 tells a test against zero from arithmetic: 1 - SCR would give -4 here.
  t.answer("84");
  change_params(t.screen, s);
  EXPECT_EQ(s.disp.SCR, 0);
  expect_unchanged();
}

using Editor = void (*)(Screen&, System&);

struct IndexCase {
  const char* i;
  const char* j;
  bool accepted;
};

// Runs one table editor on two index answers and a value answer of 42.
void run_table_editor(Editor editor, const IndexCase& c, SnoopScreen& t, System& s,
                      bool asks_value) {
  t.answer(c.i);
  t.answer(c.j);
  // The 42 is queued only when the editor will ask for it; otherwise it would stay in the queue
  // and fail the check that keys is empty.
  if (c.accepted && asks_value) t.answer("42");
  editor(t.screen, s);
}

TEST(Editors, TableEditorsAcceptAndRefuseIndices) {
  struct EditorCase {
    Editor editor;
    bool asks_value;
    std::function<void(Params&, int, int)> accepted_edit;
    std::vector<IndexCase> cases;
  };
  // The cases sit on the edges of each rule: FOR needs a first index of at least 2, ACTIVE needs
  // both at least 2, CAT needs two different indices, and REF_PERn takes a second index up to 14.
  // FOR refuses "2" with an empty answer but accepts "2" with "0", so empty is not read as 0.
  const EditorCase editors[] = {
      {change_for, true, [](Params& p, int i, int j) { p.FOR[i][j] = 42; },
       {{"2", "0", true}, {"7", "7", true}, {"1", "3", false}, {"0", "0", false},
        {"8", "0", false}, {"2", "8", false}, {"2", "", false}, {"", "3", false}}},
      {change_acti, false,
       [](Params& p, int i, int j) { p.ACTIVE[i][j] = p.ACTIVE[i][j] == 0 ? 1 : 0; },
       {{"2", "2", true}, {"7", "7", true}, {"2", "3", true}, {"1", "2", false},
        {"2", "1", false}, {"0", "5", false}, {"3", "8", false}}},
      {change_cat, true, [](Params& p, int i, int j) { p.CAT[i][j] = 42; },
       {{"0", "7", true}, {"7", "0", true}, {"3", "3", false}, {"8", "1", false},
        {"1", "-1", false}}},
      {change_ref_per, true, [](Params& p, int i, int j) { p.REF_PERn[i][j] = 42; },
       {{"0", "14", true}, {"7", "0", true}, {"0", "15", false}, {"8", "0", false},
        {"-1", "3", false}}},
  };
  for (const EditorCase& e : editors) {
    for (const IndexCase& c : e.cases) {
      SnoopScreen t;
      System s = numbered_system();
      run_table_editor(e.editor, c, t, s, e.asks_value);
      Params expected = numbered_system().params;
      if (c.accepted) {
        // std::stoi throws on empty text, so only accepted pairs are converted. For a refused pair
        // the expected set stays as built.
        e.accepted_edit(expected, std::stoi(c.i), std::stoi(c.j));
        EXPECT_TRUE(t.backend.paused.empty());
      } else {
        EXPECT_EQ(t.backend.paused, std::vector<std::string>{"DOES NOT COMPUTE"})
            << c.i << "," << c.j;
      }
      EXPECT_EQ(all_values(s.params), all_values(expected)) << c.i << "," << c.j;
      EXPECT_TRUE(t.backend.keys.empty()) << "both indices are always asked";
      EXPECT_EQ(t.row(1), menu_for(s.disp.DispUp));
    }
  }
}

TEST_F(EditorsTest, TableEditorQuestions) {
  struct Case {
    Editor editor;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {change_for,
       {"          syn type ? 3", "          NT ? 4", "chemical activity  3.400000 -> 42"}},
      {change_acti, {"          cell type ? 3", "          syn type  ? 4"}},
      {change_cat,
       {"          catalizing  sec. NT ? 3", "          catalized sec. NT ? 4",
        "catalization activity  28.500000 -> 42"}},
      {change_ref_per,
       {"          NT ? 3", "          time step ? 4",
        "NT proportion crossing cleft  3.040000 -> 42"}},
  };
  for (const Case& c : cases) {
    SnoopScreen screen;
    System sys = numbered_system();
    run_table_editor(c.editor, {"3", "4", true}, screen, sys, c.shown.size() == 3);
    EXPECT_EQ(screen.backend.answered, c.shown);
  }
}

TEST_F(EditorsTest, ActiveToggledTwiceIsRestored) {
  // ACTIVE[5][6] starts as (5 + 6) % 2 = 1, goes to 0 and returns to 1.
  for (int n = 0; n < 2; ++n) {
    t.answer("5");
    t.answer("6");
    change_acti(t.screen, s);
  }
  expect_unchanged();
  s.params.ACTIVE[5][6] = 7;  // any non-zero value toggles to 0
  t.answer("5");
  t.answer("6");
  change_acti(t.screen, s);
  EXPECT_EQ(s.params.ACTIVE[5][6], 0);
}

TEST_F(EditorsTest, EmptyFirstIndexStillAsksTheSecond) {
  t.answer("");
  t.answer("3");
  // An editor that gave up at the empty first index would leave "3" in the queue, which
  // expect_refused() detects.
  change_cat(t.screen, s);
  expect_refused();
  EXPECT_EQ(t.backend.answered.size(), 2u);
}

}  // namespace
}  // namespace frognet
