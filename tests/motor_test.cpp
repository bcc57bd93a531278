#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include <string>
#include <thread>
#include <vector>

#include "io/console.h"
#include "support/test_screen.h"
#include "model/motor.h"
#include "model/world_map.h"
#include "ui/world_view.h"

namespace frognet {
namespace {

constexpr int WHITE = 15, GREEN = 2, YELLOW = 14;

struct MotorFixture : ::testing::Test {
  testing::TestScreen t;
  Params p;
  WorldState w;
  Network net;

  MotorFixture() {
    fill(1);
    w.pause = 0;
    w.PLEAb = 60, w.PLEAe = 62;
    w.PAINb = 70, w.PAINe = 71;
  }
  void fill(int v) {
    for (auto& r : w.World)
      for (auto& s : r) s = static_cast<char>(v);
  }
  // Every cell of a group fires with the same interval.
  void drives(int left, int move, int right) {
    for (int i = 0; i < 6; ++i) {
      net.LastTir[LEF + i] = left;
      net.LastTir[MOV + i] = move;
      net.LastTir[RIG + i] = right;
    }
  }
  // The motor step, then the drawing of what it did, as a generation does them.
  char step() {
    const MotorStep m = motor_navigation(p, w, net, false);
    draw_motor_step(t.screen, w, m);
    return m.status;
  }
  bool screen_untouched() const {
    for (int v : t.screen.framebuffer().px)
      if (v != 0) return false;
    return true;
  }
  float aux(int c) const { return net.AuxInp[c]; }
};

TEST_F(MotorFixture, ActionOrderAndStrictComparisons) {
  struct Case {
    int left, move, right;
    double th;
    char status;
  };
  const Case cases[] = {
      {15, 15, 15, 1.01, 'm'},  // equal means: any threshold factor above 1 steps
      {15, 15, 15, 1.0, 0},     // ... and 1 or below does nothing
      {15, 15, 15, 0.5, 0},
      {20, 4, 30, 0.5, 'm'},    // mean 18, threshold 9
      {20, 10, 30, 0.5, 0},     // mean 20, threshold 10: nothing strictly below
      {4, 20, 30, 0.5, 'l'},    // mean 18, threshold 9: left when move is not below
      {20, 20, 5, 0.9, 'r'},    // mean 15, threshold 13.5
      {4, 4, 40, 0.5, 'm'},     // move comes before left
      {4, 40, 4, 0.5, 'l'},     // left comes before right
      {9, 30, 9, 0.5, 0},       // mean 16, threshold 8: 9 is not below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.left << " " << c.move << " " << c.right << " x" << c.th);
    w = WorldState{};
    fill(1);
    w.pause = 0;
    drives(c.left, c.move, c.right);
    p.MOTOR_TH = c.th;
    EXPECT_EQ(step(), c.status);
    EXPECT_EQ(w.Left, c.left);
    EXPECT_EQ(w.Move, c.move);
    EXPECT_EQ(w.Right, c.right);
    EXPECT_EQ(w.pause, c.status ? 45 : 0);
  }
}

TEST_F(MotorFixture, DrivesAreGroupMeansOfTheLastIntervals) {
  for (int i = 0; i < 6; ++i) {
    net.LastTir[LEF + i] = i + 1;       // 3.5
    net.LastTir[MOV + i] = 10 * i;      // 25
    net.LastTir[RIG + i] = i == 5 ? 7 : 0;  // 7 / 6
  }
  net.LastTir[LEF - 1] = 1000;  // neighbours of the groups do not count
  net.LastTir[RIG + 6] = 1000;
  step();
  EXPECT_EQ(w.Left, 3.5);
  EXPECT_EQ(w.Move, 25.0);
  EXPECT_EQ(w.Right, 7 / 6.0);
}

TEST_F(MotorFixture, SaturatedIntervalsDoNotOverflowTheDrive) {
  drives(INT32_MAX, INT32_MAX, INT32_MAX);
  step();
  EXPECT_EQ(w.Move, static_cast<double>(INT32_MAX));
}

TEST_F(MotorFixture, StepsInEveryHeading) {
  struct Case {
    char dir;
    int x, y;
  };
  p.MOTOR_TH = 0.5;
  for (Case c : {Case{'n', 9, 8}, Case{'e', 10, 9}, Case{'s', 9, 10}, Case{'w', 8, 9}}) {
    w.Pox = 9, w.Poy = 9, w.Direc = c.dir, w.pause = 0;
    drives(20, 4, 30);
    EXPECT_EQ(step(), 'm');
    EXPECT_EQ(w.Pox, c.x) << c.dir;
    EXPECT_EQ(w.Poy, c.y) << c.dir;
    EXPECT_EQ(w.Direc, c.dir);
  }
}

TEST_F(MotorFixture, TurnsAndRedrawsTheFrogWithItsNewHeading) {
  p.MOTOR_TH = 0.5;
  const std::string left_cycle = "nwsen", right_cycle = "neswn";
  for (int i = 0; i < 4; ++i) {
    w.pause = 0;
    w.Direc = left_cycle[i];
    drives(4, 20, 30);
    EXPECT_EQ(step(), 'l');
    EXPECT_EQ(w.Direc, left_cycle[i + 1]);
    w.pause = 0;
    w.Direc = right_cycle[i];
    drives(20, 20, 5);
    p.MOTOR_TH = 0.9;
    EXPECT_EQ(step(), 'r');
    EXPECT_EQ(w.Direc, right_cycle[i + 1]);
    p.MOTOR_TH = 0.5;
  }
  EXPECT_EQ(w.Pox, 9);
  EXPECT_EQ(w.Poy, 9);
  // Last drawn heading is "n": eyes at the top.
  EXPECT_EQ(t.screen.read_pixel(561, 251), 0);
  EXPECT_EQ(t.screen.read_pixel(565, 251), 0);
  EXPECT_EQ(t.screen.read_pixel(565, 255), WHITE);
}

TEST_F(MotorFixture, CollisionUndoesTheStepHurtsAndDrawsNothing) {
  w.Direc = 'e';
  w.World[9][10] = 0;
  p.MOTOR_TH = 0.5;
  drives(20, 4, 30);
  EXPECT_EQ(step(), 'c');
  EXPECT_EQ(w.Pox, 9);
  EXPECT_EQ(w.Poy, 9);
  EXPECT_EQ(w.Direc, 'e');
  for (int c = 0; c < N_C; ++c)
    EXPECT_EQ(aux(c), c == 70 || c == 71 ? 4.0f : 0.0f) << c;
  EXPECT_TRUE(screen_untouched());
  // The next 45 calls only count down, the 46th evaluates again.
  for (int i = 0; i < 45; ++i) ASSERT_EQ(step(), 0) << i;
  EXPECT_EQ(step(), 'c');
  EXPECT_EQ(aux(70), 8.0f);
}

TEST_F(MotorFixture, StandingOnAWallCollidesAtEveryEvaluationAndKeepsATurn) {
  w.World[9][9] = 0;
  drives(15, 15, 15);
  p.MOTOR_TH = 1.0;  // nothing chosen
  EXPECT_EQ(step(), 'c');
  EXPECT_EQ(aux(70), 4.0f);
  EXPECT_EQ(w.pause, 45);

  w.pause = 0;
  p.MOTOR_TH = 0.5;
  drives(4, 20, 30);  // a left turn
  EXPECT_EQ(step(), 'c');
  EXPECT_EQ(w.Direc, 'w');
  EXPECT_EQ(w.Pox, 9);
  EXPECT_EQ(w.Poy, 9);
  EXPECT_EQ(aux(71), 8.0f);
  EXPECT_TRUE(screen_untouched());  // the turn is not drawn
}

TEST_F(MotorFixture, RewardingSquareIsUsedUpByOneAndPleases) {
  w.World[8][9] = 3;
  p.MOTOR_TH = 0.5;
  drives(20, 4, 30);
  EXPECT_EQ(step(), 'm');
  EXPECT_EQ(w.Pox, 9);
  EXPECT_EQ(w.Poy, 8);
  EXPECT_EQ(w.World[8][9], 2);
  for (int c = 0; c < N_C; ++c)
    EXPECT_EQ(aux(c), c >= 60 && c <= 62 ? 4.0f : 0.0f) << c;
  // The square left behind is repainted in its own colour, the frog drawn one square up.
  EXPECT_EQ(t.screen.read_pixel(560, 250), GREEN);
  EXPECT_EQ(t.screen.read_pixel(567, 257), GREEN);
  EXPECT_EQ(t.screen.read_pixel(560, 242), WHITE);
  EXPECT_EQ(t.screen.read_pixel(561, 243), 0);  // an eye
  EXPECT_EQ(t.screen.read_pixel(560, 249), WHITE);
  EXPECT_EQ(w.pause, 45);
}

TEST_F(MotorFixture, EverySquareValueAboveOneGivesOneRewardPerStep) {
  p.MOTOR_TH = 0.5;
  for (int v = 2; v <= 7; ++v) {
    net = Network{};
    w.Pox = 9, w.Poy = 9, w.Direc = 'n', w.pause = 0;
    w.World[8][9] = static_cast<char>(v);
    drives(20, 4, 30);
    step();
    EXPECT_EQ(w.World[8][9], v - 1);
    EXPECT_EQ(aux(61), 4.0f);
  }
  // A 1 gives nothing and stays 1; the pause starts all the same.
  net = Network{};
  drives(20, 4, 30);
  w.Pox = 9, w.Poy = 9, w.pause = 0;
  w.World[8][9] = 1;
  EXPECT_EQ(step(), 'm');
  EXPECT_EQ(w.World[8][9], 1);
  EXPECT_EQ(aux(61), 0.0f);
  EXPECT_EQ(w.pause, 45);
}

TEST_F(MotorFixture, RepeatedVisitsUseASquareUpUntilItIsPlainGround) {
  // The agent walks onto a 4 and turns around on it by stepping back and forth: three
  // rewards, then none.
  w.World[8][9] = 4;
  p.MOTOR_TH = 0.5;
  drives(20, 4, 30);
  int rewards = 0;
  for (int visit = 0; visit < 5; ++visit) {
    w.Pox = 9, w.Poy = 9, w.Direc = 'n', w.pause = 0;
    const float before = aux(60);
    step();
    rewards += aux(60) > before;
  }
  EXPECT_EQ(rewards, 3);
  EXPECT_EQ(w.World[8][9], 1);
}

TEST_F(MotorFixture, RewardRangesOutsideTheCellsAreClamped) {
  w.PLEAb = -5, w.PLEAe = 250;
  w.PAINb = 0, w.PAINe = -1;  // empty
  w.World[8][9] = 2;
  p.MOTOR_TH = 0.5;
  drives(20, 4, 30);
  step();
  for (int c = 0; c < N_C; ++c) EXPECT_EQ(aux(c), 4.0f) << c;
  // Nothing written beside the array: its neighbours in the network stay clear.
  for (int c = 0; c < N_C; ++c) {
    EXPECT_EQ(net.SynNum[c], 0);
    for (int t2 = 0; t2 < MNT; ++t2) EXPECT_EQ(net.NtInp1[c][t2], 0.0f);
  }

  net = Network{};
  drives(20, 4, 30);
  w.Pox = 9, w.Poy = 9, w.pause = 0;
  w.World[8][9] = 0;
  EXPECT_EQ(step(), 'c');
  for (int c = 0; c < N_C; ++c) EXPECT_EQ(aux(c), 0.0f) << c;
}

TEST_F(MotorFixture, RewardIsAddedInDoubleAndStoredAsFloat) {
  net.AuxInp[60] = 0.1f;
  w.World[8][9] = 2;
  p.MOTOR_TH = 0.5;
  drives(20, 4, 30);
  step();
  EXPECT_EQ(aux(60), static_cast<float>(static_cast<double>(0.1f) + 4.0));
}

TEST_F(MotorFixture, PauseCountsCallsBeforeTheFirstEvaluation) {
  w = WorldState{};  // load value: 100
  fill(1);
  drives(15, 15, 15);
  p.MOTOR_TH = 1.0;  // nothing is ever chosen, so every call after the pause evaluates
  for (int i = 0; i < 100; ++i) ASSERT_EQ(step(), 0);
  EXPECT_EQ(w.Move, 0.0);  // not evaluated yet
  EXPECT_EQ(w.pause, 0);
  step();
  EXPECT_EQ(w.Move, 15.0);  // the 101st call evaluates
  drives(16, 16, 16);
  step();
  EXPECT_EQ(w.Move, 16.0);  // and so does every call after it
  EXPECT_EQ(w.pause, 0);
}

TEST_F(MotorFixture, ResetFlagRestartsThePauseCountingItselfAsTheFirstCall) {
  w.pause = 7;
  drives(20, 4, 30);
  p.MOTOR_TH = 0.5;
  EXPECT_EQ(motor_navigation(p, w, net, true).status, 0);
  EXPECT_EQ(w.pause, 99);
  for (int i = 1; i < 100; ++i) ASSERT_EQ(step(), 0) << i;
  EXPECT_EQ(step(), 'm');  // the 100th call after the reset
}

TEST_F(MotorFixture, OffTheMapIsAWallAndUnshownSquaresAreNotDrawn) {
  // A map without wall rings: the agent at the edge of the map.
  p.MOTOR_TH = 0.5;
  drives(20, 4, 30);
  w.Pox = 0, w.Poy = 5, w.Direc = 'w';
  EXPECT_EQ(step(), 'c');
  EXPECT_EQ(w.Pox, 0);
  w.pause = 0, w.Pox = 19, w.Poy = 19, w.Direc = 's';
  EXPECT_EQ(step(), 'c');
  EXPECT_EQ(w.Poy, 19);
  EXPECT_TRUE(screen_untouched());

  // Out of the window onto ring square (1, 9): the square left is repainted, no frog.
  w.pause = 0, w.Pox = 2, w.Poy = 9, w.Direc = 'w';
  w.World[9][2] = 3;
  EXPECT_EQ(step(), 'm');
  EXPECT_EQ(t.screen.read_pixel(504, 250), YELLOW);
  EXPECT_EQ(t.screen.read_pixel(503, 250), 0);
  EXPECT_EQ(t.screen.read_pixel(496, 250), 0);
  // Back into the window: nothing painted for the ring square, the frog drawn.
  w.pause = 0, w.Direc = 'e';
  EXPECT_EQ(step(), 'm');
  EXPECT_EQ(t.screen.read_pixel(504, 250), WHITE);
  EXPECT_EQ(t.screen.read_pixel(496, 250), 0);
  EXPECT_EQ(t.screen.read_pixel(503, 250), 0);
}

// ---- the motor read-out ----

struct ReadOut : MotorFixture {
  std::string at(int col, int row, size_t n) const { return t.row(row).substr(col - 1, n); }
  void show(int64_t gen = 0) { show_LMRG(t.screen, p, w, gen); }
};

TEST_F(ReadOut, DrivesTakeFiveCharactersEach) {
  struct Case {
    double left, move, right;
    std::string text;
  };
  const Case cases[] = {
      {5.0, 12.34, 150.0, "  5.0 12.3 **.*"},
      {0.0, 99.9, 99.95, "  0.0 99.9 **.*"},
      {10.0, 9.5, 100.0, " 10.0  9.5 **.*"},
  };
  for (const Case& c : cases) {
    w.Left = c.left, w.Move = c.move, w.Right = c.right;
    show();
    EXPECT_EQ(at(64, 23, 15), c.text);
  }
}

TEST_F(ReadOut, ThresholdIsTheMeanTimesTheFactor) {
  struct Case {
    double drive, th;
    std::string text;
  };
  for (Case c : {Case{5.0, 1.5, " 7.50"}, Case{10.0, 1.25, "12.50"}, Case{15.0, 0.0, " 0.00"}}) {
    w.Left = w.Move = w.Right = c.drive;
    p.MOTOR_TH = c.th;
    show();
    EXPECT_EQ(at(70, 22, 5), c.text);
  }
}

TEST_F(ReadOut, GenerationRightAlignedAfterOneBlank) {
  show(42);
  EXPECT_EQ(at(67, 25, 7), "     42");
  show(1234567);
  EXPECT_EQ(at(67, 25, 8), " 1234567");
}

// Each field keeps the text of the last value it formatted: a value that only looks alike
// (-0.0 after 0.0) or comes back after another must still show its own text.
TEST_F(ReadOut, EachValueShowsItsOwnTextInAnyOrder) {
  struct Case {
    double left;
    std::string text;  // six columns from 64: a blank before small values, " %3.1f", Move
  };
  const Case cases[] = {{2.5, "  2.5 "}, {0.0, "  0.0 "}, {-0.0, "  -0.0"},
                        {std::nan(""), " nan 5"}, {2.5, "  2.5 "}, {-12.25, "  -12."}};
  w.Move = w.Right = 50.0;
  for (const Case& c : cases) {
    t.screen.place_cursor(64, 23);
    t.screen.write("      ");
    w.Left = c.left;
    show();
    EXPECT_EQ(at(64, 23, 6), c.text) << c.left;
  }
}

TEST_F(ReadOut, GenerationsOfAnyWidthAndSign) {
  show(-5);
  EXPECT_EQ(at(67, 25, 7), "     -5");
  show(INT64_MAX);
  EXPECT_EQ(at(67, 25, 14), " 9223372036854");  // the rest wraps past column 80
  show(123456);
  EXPECT_EQ(at(67, 25, 7), " 123456");
}

TEST_F(ReadOut, ShowsTheDrivesOfTheLastEvaluationWhilePausing) {
  p.MOTOR_TH = 0.5;
  drives(20, 4, 30);
  step();  // evaluates and moves
  drives(1, 1, 1);
  step();  // pausing
  show();
  EXPECT_EQ(at(64, 23, 15), " 20.0  4.0 30.0");
  EXPECT_EQ(at(70, 22, 5), " 9.00");
}

// Simulations may run side by side in threads (the Python module lets go of its lock while
// one runs): each screen must show its own drives, however the threads interleave.
TEST(ReadOutThreads, EachScreenShowsItsOwnDrives) {
  auto show_many = [](double first, double second, std::string* wrong) {
    testing::TestScreen t;
    Params p;
    p.MOTOR_TH = 1.0;
    WorldState w;
    for (int i = 0; i < 20000 && wrong->empty(); ++i) {
      const double v = i % 2 ? first : second;
      w.Left = w.Move = w.Right = v;
      show_LMRG(t.screen, p, w, i);
      const std::string shown = t.row(23).substr(63, 15);
      const std::string expected = format("%s %3.1f", v < 10.0 ? " " : "", v);
      if (shown.substr(0, expected.size()) != expected) *wrong = shown + " for " + expected;
    }
  };
  std::string wrong_a, wrong_b;
  std::thread a(show_many, 1.5, 22.25, &wrong_a);
  std::thread b(show_many, 3.5, 44.75, &wrong_b);
  a.join();
  b.join();
  EXPECT_EQ(wrong_a, "");
  EXPECT_EQ(wrong_b, "");
}

}  // namespace
}  // namespace frognet
