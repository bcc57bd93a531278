// Runs without a screen take only the model's steps: the state, the EEG counts, the motor
// statuses and the run figures must be those of the same run drawn on a screen.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bench/bench_networks.h"
#include "io/file_loading.h"
#include "io/state_dump.h"
#include "io/text_reader.h"
#include "model/run_stats.h"
#include "model/step.h"
#include "support/batch_run.h"
#include "support/test_screen.h"
#include "ui/driver.h"
#include "ui/start_without_dialogs.h"

namespace frognet {
namespace {

// Every generation's EEG counts, motor status and the frog's square, besides the figures.
struct Trail : RunStats {
  std::vector<int> seen;
  void after_generation(const System& s, char status) override {
    RunStats::after_generation(s, status);
    seen.insert(seen.end(), {s.disp.wave[0], s.disp.wave[1], s.disp.wave[2], s.disp.wave[3],
                             s.disp.TimePos, status, s.world.Pox, s.world.Poy, s.world.Direc});
  }
};

// The first line where two dumps differ, or "" (a whole dump is too long for a message).
std::string first_difference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  if (at == a.size() && at == b.size()) return "";
  const size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
  return a.substr(line, 160) + "\n  against\n" + b.substr(line, 160);
}

void expect_same_run(const System& drawn, const Trail& a, const System& free, const Trail& b) {
  EXPECT_EQ(first_difference(dump_state(drawn), dump_state(free)), "");
  EXPECT_TRUE(a.seen == b.seen) << "the generations' EEG counts, statuses or squares differ";
  EXPECT_EQ(drawn.counts.firings, free.counts.firings);
  EXPECT_EQ(drawn.counts.moves, free.counts.moves);
  EXPECT_EQ(drawn.counts.collisions, free.counts.collisions);
  EXPECT_EQ(drawn.counts.rewards, free.counts.rewards);
  EXPECT_EQ(squares_visited(drawn.counts), squares_visited(free.counts));
  EXPECT_EQ(a.session_generations, b.session_generations);
}

struct SampleCase {
  std::optional<int> seed;
  int generations;
};

class ScreenFree : public ::testing::TestWithParam<SampleCase> {};

TEST_P(ScreenFree, SampleRunsAreTheDrawnRunsBitForBit) {
  const std::string struc = testing::read_file(testing::sample("struc01.zub"));
  const std::string param = testing::read_file(testing::sample("param01.zub"));
  const LoadSinks quiet{[](const std::string&, const std::string&) {},
                        [](const std::string&, const std::string&) {}};

  testing::TestScreen t;
  auto drawn = std::make_unique<System>();
  TextReader s1(struc), p1(param);
  start_without_dialogs(t.screen, *drawn, "s", s1, "p", p1, GetParam().seed, quiet);
  Trail a;
  a.begin(*drawn);
  run(t.screen, *drawn, GetParam().generations, &a);

  auto free = std::make_unique<System>();
  TextReader s2(struc), p2(param);
  start_from_files(*free, "s", s2, "p", p2, GetParam().seed, quiet);
  Trail b;
  b.begin(*free);
  run_model(*free, GetParam().generations, &b);

  ASSERT_GT(drawn->counts.moves + drawn->counts.left_turns + drawn->counts.right_turns, 0) << "the frog should act";
  expect_same_run(*drawn, a, *free, b);
}

INSTANTIATE_TEST_SUITE_P(Samples, ScreenFree,
                         ::testing::Values(SampleCase{std::nullopt, 3000}, SampleCase{4711, 3000},
                                           SampleCase{0, 1500}));

// The full network grows on every kind and wraps the sweep many times; the warm reset of
// the "r" key's RETURN is made on both halfway.
TEST(ScreenFreeFull, GrowingNetworkAndAWarmResetAgree) {
  testing::TestScreen t;
  auto drawn = std::make_unique<System>();
  bench_networks::build_full(*drawn);
  auto free = std::make_unique<System>(*drawn);
  redraw_world(t.screen, *drawn);

  Trail a, b;
  a.begin(*drawn);
  b.begin(*free);
  run(t.screen, *drawn, 700, &a);
  run_model(*free, 700, &b);
  t.type("\r");  // RETURN: the default seed
  warm_reset(t.screen, *drawn);
  warm_reset_model(*free, std::nullopt);
  run(t.screen, *drawn, 700, &a);
  run_model(*free, 700, &b);
  expect_same_run(*drawn, a, *free, b);
}

// An observer that asks for a stop once it has seen `stop_after` generations.
struct Stopper : Trail {
  long long stop_after = -1;
  bool stop_requested() override { return stop_after >= 0 && session_generations >= stop_after; }
};

// A stop request ends either run after the whole generation that asked, before a waiting key
// is looked at; the two runs still agree, and the menu's loop ends with the run.
TEST(ScreenFreeFull, AStopRequestEndsBothRunsAfterThatGeneration) {
  struct Case {
    const char* what;
    long long stop_after;
    const char* keys;  // waiting before the run
    RunEnd drawn_end, free_end;
    long long generations;
  };
  const Case cases[] = {
      {"no stop", -1, "", RunEnd::Done, RunEnd::Done, 40},
      {"stop after 7", 7, "", RunEnd::Stopped, RunEnd::Stopped, 7},
      {"stop at once, a key waiting", 1, "x", RunEnd::Stopped, RunEnd::Stopped, 1},
      {"a key without a stop", -1, "x", RunEnd::Key, RunEnd::Done, 1},
  };
  for (const Case& c : cases) {
    testing::TestScreen t;
    auto drawn = std::make_unique<System>();
    bench_networks::build_full(*drawn);
    auto free = std::make_unique<System>(*drawn);
    Stopper a, b;
    a.stop_after = b.stop_after = c.stop_after;
    a.begin(*drawn);
    b.begin(*free);
    t.type(c.keys);
    EXPECT_EQ(run(t.screen, *drawn, 40, &a), c.drawn_end) << c.what;
    EXPECT_EQ(a.session_generations, c.generations) << c.what;
    // A stop leaves the waiting key for whatever reads keys next.
    EXPECT_EQ(t.backend.keys.size(), c.drawn_end == RunEnd::Key ? 0u : std::string(c.keys).size())
        << c.what;
    if (c.drawn_end == RunEnd::Key) continue;  // a run without a screen has no keys
    EXPECT_EQ(run_model(*free, 40, &b), c.free_end) << c.what;
    expect_same_run(*drawn, a, *free, b);
  }

  // The menu's loop: "3" starts a long run, the stop after its first generation ends it
  // (the Esc waiting behind it would have ended the run, not the session) and the session.
  testing::TestScreen t;
  auto s = std::make_unique<System>();
  bench_networks::build_full(*s);
  Stopper w;
  w.stop_after = 1;
  w.begin(*s);
  t.type("3\x1b");
  EXPECT_EQ(main_loop(t.screen, *s, &w), RunEnd::Stopped);
  EXPECT_EQ(w.session_generations, 1);
  EXPECT_EQ(t.backend.keys.size(), 1u);
}

}  // namespace
}  // namespace frognet
