// The run's counters are part of the state: a run cut by a dump and a resume counts as the
// straight run does, a reset clears them, and a dump's reader holds them to their rules.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "io/file_loading.h"
#include "io/resume.h"
#include "io/state_dump.h"
#include "io/text_reader.h"
#include "model/reset.h"
#include "model/run_stats.h"
#include "model/step.h"
#include "support/refusals.h"
#include "support/batch_run.h"

namespace frognet {
namespace {

std::unique_ptr<System> sample(std::optional<int> seed) {
  auto s = std::make_unique<System>();
  TextReader struc(testing::read_file(testing::sample("struc01.zub")));
  TextReader param(testing::read_file(testing::sample("param01.zub")));
  // Both sinks drop the messages they get, so loading the samples prints nothing.
  const LoadSinks quiet{[](const std::string&, const std::string&) {},
                        [](const std::string&, const std::string&) {}};
  start_from_files(*s, "s", struc, "p", param, seed, quiet);
  return s;
}

// Each call has its own RunStats, so session_generations must equal n even on a resumed system,
// while s.counts carries on from its earlier total.
void counted_run(System& s, int64_t n) {
  RunStats stats;
  stats.begin(s);
  run_model(s, n, &stats);
  EXPECT_EQ(stats.session_generations, n);
}

// Comparing raw bytes takes in every field, also one added later, but it is only valid while
// RunCounts has no padding and no pointers.
bool same_counts(const RunCounts& a, const RunCounts& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(RunCounts, ADumpAndAResumeCountAsTheStraightRun) {
  for (std::optional<int> seed : {std::optional<int>{}, std::optional<int>{4000}}) {
    auto straight = sample(seed);
    counted_run(*straight, 6000);
    // Without any move, the comparisons below could pass on a counter that never changed.
    ASSERT_GT(straight->counts.moves, 0);
    ASSERT_EQ(straight->counts.generations, 6000);

    auto cut = sample(seed);
    counted_run(*cut, 2500);
    auto resumed = std::make_unique<System>();
    std::string error;
    ASSERT_EQ(testing::dump_refusal(dump_state(*cut), *resumed), "");
    EXPECT_TRUE(same_counts(resumed->counts, cut->counts));
    // 2500 generations before the cut and 3500 after it make up the 6000 of the straight run.
    counted_run(*resumed, 3500);
    EXPECT_TRUE(same_counts(resumed->counts, straight->counts));
    EXPECT_EQ(squares_visited(resumed->counts), squares_visited(straight->counts));
    EXPECT_EQ(fired_percent(resumed->counts), fired_percent(straight->counts));
    // The dump text covers more than the counters, so the rest of the dumped state must match too.
    EXPECT_EQ(dump_state(*resumed), dump_state(*straight));
  }
}

TEST(RunCounts, AResetClearsThemAsAStartUpLeavesThem) {
  const RunCounts fresh = sample(std::nullopt)->counts;
  EXPECT_TRUE(same_counts(fresh, RunCounts{}));
  for (std::optional<int> seed : {std::optional<int>{}, std::optional<int>{9}}) {
    auto s = sample(std::nullopt);
    counted_run(*s, 3000);
    warm_reset_model(*s, seed);
    EXPECT_TRUE(same_counts(s->counts, fresh));
    counted_run(*s, 10);
    // Had the 3000 generations from before the reset stayed in just one of the two, they would
    // differ here.
    EXPECT_EQ(s->counts.generations, s->Gen);
  }
}

// The counters' part of a dump, at its end.
std::string without_counters(const std::string& dump) {
  // The block starts on a line that opens with its own comma and ends just before the final
  // closing brace, so the text stays well formed without it.
  const size_t at = dump.find("\n,\"generations\":");
  const size_t end = dump.rfind("\n}\n");
  return dump.substr(0, at) + dump.substr(end);
}

TEST(RunCounts, ADumpWithoutThemResumesWithThemAtZero) {
  auto s = sample(std::nullopt);
  counted_run(*s, 700);
  auto old = std::make_unique<System>();
  std::string error;
  ASSERT_EQ(testing::dump_refusal(without_counters(dump_state(*s)), *old), "");
  EXPECT_TRUE(same_counts(old->counts, RunCounts{}));
  // With the counters copied over, equal dumps show that nothing else was lost.
  old->counts = s->counts;
  EXPECT_EQ(dump_state(*old), dump_state(*s));
}

TEST(RunCounts, ADumpWithACounterOutOfItsRangeIsRefusedNamingIt) {
  auto s = sample(std::nullopt);
  counted_run(*s, 300);
  const std::string dump = dump_state(*s);
  struct Case {
    const char* from;  // replaced up to the next comma or the line's end
    const char* to;
    const char* reason;
  } cases[] = {
      {"\"moves\":", "\"moves\":-1", "moves is negative"},
      {"\"collisions\":", "\"collisions\":-3", "collisions is negative"},
      {"\"eeg_active\":", "\"eeg_active\":[0,0,-1,0]", "eeg_active[2] is negative"},
      {"\"visited\":[", "\"visited\":[\"00000000000000000002\"", "visited[0] holds a mark other than 0 or 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    std::string bad = dump;
    const size_t at = bad.find(c.from);
    ASSERT_NE(at, std::string::npos);
    // A plain number ends at the next comma or line end, and for visited only the first entry is
    // replaced. The eeg_active list has commas inside, so its end is moved past the closing
    // bracket below.
    size_t end = bad.find_first_of(std::string(c.from).back() == '[' ? "," : ",\n", at + std::strlen(c.from));
    if (std::string(c.from) == "\"eeg_active\":") end = bad.find(']', at) + 1;
    bad.replace(at, end - at, c.to);
    // The target starts as a copy of s, so its dump must still equal the unaltered one after the
    // refusal.
    auto out = std::make_unique<System>();
    *out = *s;
    EXPECT_EQ(testing::dump_refusal(bad, *out), c.reason);
    EXPECT_EQ(dump_state(*out), dump) << "a refused dump changes nothing";
  }
}

}  // namespace
}  // namespace frognet
