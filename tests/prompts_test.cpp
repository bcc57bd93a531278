#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ui/screen.h"
#include "ui/text_lines.h"
#include "ui/prompts.h"
#include "support/snoop_screen.h"

namespace frognet {
namespace {

using testing::SnoopScreen;

using testing::menu_for;

TEST(Prompts, QuestionLayouts) {
  struct Case {
    bool is_int;
    const char* message;
    double old;
    const char* shown;
  };
  const Case cases[] = {
      {false, "NT ThresHold ", 0.5, "NT ThresHold  0.500000 -> 7"},
      {false, "energy (ATP)", -2.0, "energy (ATP) -2.000000 -> 7"},
      {true, "cell type:", 3, "cell type: 3  new value? 7"},
      {true, "          syn type ?", -1, "          syn type ? 7"},
  };
  for (const Case& c : cases) {
    SnoopScreen t;
    t.answer("7");
    if (c.is_int) {
      ask_int(t.screen, 'M', c.message, static_cast<int>(c.old));
    } else {
      ask_double(t.screen, 'M', c.message, c.old);
    }
    ASSERT_EQ(t.backend.answered.size(), 1u);
    EXPECT_EQ(t.backend.answered[0], c.shown) << c.message;
  }
}

TEST(Prompts, MenuLineIsBackAfterTheAnswer) {
  for (char up : {'M', 'F', 'P'}) {
    SnoopScreen t;
    t.answer("");
    ask_int(t.screen, up, "q", 4);
    EXPECT_EQ(t.row(1), menu_for(up));
    t.answer("2.5");
    ask_double(t.screen, up, "q", 1.0);
    EXPECT_EQ(t.row(1), menu_for(up));
  }
}

TEST(Prompts, IntAnswers) {
  struct Case {
    std::string typed;
    int old, expected;
  };
  const Case cases[] = {
      {"", 7, 7},               // empty keeps the current value
      {"", -1, -1},             // ... also "no current value"
      {"   ", 7, 0},            // blanks only are an answer: 0
      {"\t\t", 7, 0},           // so are Tabs, which line input keeps as blanks
      {"\t-12", 0, -12},
      {"3x", 0, 3},             // what follows the number is ignored
      {"12.7", 0, 12},
      {"abc", 9, 0},            // no number: 0, not the old value
      {"  -5", 0, -5},
      {"+42", 0, 42},
      {"- 4", 5, 0},            // a sign must touch its digits
      {"12\b5", 0, 15},         // backspace takes back the 2
      {"99999", 0, 32767},      // beyond 16 bits: held at the nearest end
      {"-40000", 0, -32768},
      {"32767", 0, 32767},
  };
  for (const Case& c : cases) {
    SnoopScreen t;
    t.answer(c.typed);
    EXPECT_EQ(ask_int(t.screen, 'M', "n?", c.old), c.expected) << '"' << c.typed << '"';
    EXPECT_TRUE(t.backend.keys.empty());
  }
}

TEST(Prompts, DoubleAnswers) {
  const double old = 0.1234567890123456789;  // not representable in six decimals
  struct Case {
    std::string typed;
    double expected;
  };
  const Case cases[] = {
      {"", old},  // exactly the old value, not the six-decimal form shown
      {"   ", 0.0},
      {"\t", 0.0},
      {"\t2.5", 2.5},
      {"1e-3", 0.001},
      {"-.5", -0.5},
      {"2.5kg", 2.5},
      {"x1", 0.0},
      {"inf", 0.0},    // non-finite answers are unreadable
      {"nan", 0.0},
      {"1e999", 0.0},
      {"1e308", 1e308},
      {"0x10", 0.0},   // decimal only: the 0 is read, "x10" is what follows
      {"0x1p3", 0.0},
      {"  7e+", 7.0},  // an "e" without digits is no exponent
      {"5.e2", 500.0},
      {".5e-1x", 0.05},
      {"-.", 0.0},
  };
  for (const Case& c : cases) {
    SnoopScreen t;
    t.answer(c.typed);
    EXPECT_EQ(ask_double(t.screen, 'M', "r?", old), c.expected) << '"' << c.typed << '"';
  }
}

TEST(Prompts, AnswerHoldsAtMost39Characters) {
  {
    // 39 blanks fill the answer; the 7 behind them is not taken, so the answer is blanks: 0.
    SnoopScreen t;
    t.answer(std::string(39, ' ') + "7");
    EXPECT_EQ(ask_int(t.screen, 'M', "n?", 5), 0);
    EXPECT_EQ(t.backend.answered[0], "n? 5  new value?");
  }
  {
    // "1" and 38 zeros are kept, the two zeros after them dropped.
    SnoopScreen t;
    t.answer("1" + std::string(40, '0'));
    EXPECT_EQ(ask_double(t.screen, 'M', "r?", 0.0), 1e38);
    EXPECT_EQ(t.backend.answered[0], "r? 0.000000 -> 1" + std::string(38, '0'));
  }
}

}  // namespace
}  // namespace frognet
