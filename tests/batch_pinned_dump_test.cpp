// Pins the whole state dump of long runs of the sample network, bit for bit. Any change to
// the model's arithmetic, to the sample files or to the dump shows here: a faster cell update
// must leave these dumps exactly as they are. When the sample files are tuned on purpose,
// the pinned values are taken again from a build whose cell update is known to be right.
// Both versions of the cell update (the vector one and the step-by-step one, chosen through
// FROGNET_CELL_UPDATE) must give them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/cell_update_choice.h"
#include "support/batch_run.h"
#include "support/json.h"

namespace frognet {
namespace {

uint64_t fnv1a(const std::string& s) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// The dump without its run counters (the fields written since they were added, at its end),
// and the counters' lines apart.
struct Parts {
  std::string before, counters;
};
Parts split_counters(const std::string& dump) {
  const size_t at = dump.find("\n,\"generations\":");
  const size_t end = dump.rfind("\n}\n");
  if (at == std::string::npos || end == std::string::npos || end < at) return {dump, ""};
  return {dump.substr(0, at) + dump.substr(end), dump.substr(at, end - at)};
}

struct Version {
  const char* name;     // FROGNET_CELL_UPDATE
  const char* test_id;  // in the test's name
};

std::string version_id(const ::testing::TestParamInfo<Version>& v) { return v.param.test_id; }

class PinnedDump : public ::testing::TestWithParam<Version> {};

TEST_P(PinnedDump, LongRunsOfTheSampleNetwork) {
  struct Case {
    const char* seed;  // nullptr: the start-up state
    uint64_t hash;
    size_t size;
    uint64_t counters_hash;
    size_t counters_size;
  } cases[] = {
      {nullptr, 0xd1cc5d07c0716e95ull, 64029, 0x20e0f9608e1eaa1bull, 622},
      {"4000", 0x898198f038df8cf1ull, 64315, 0xcf6db0c7bcd18658ull, 621},
  };
  const Version& version = GetParam();
  // A build whose flags leave out every target without vectors (-march=native) has only the
  // vector update to run whole; its step-by-step one is tested function by function.
  if (!choose_cell_update(version.name)) GTEST_SKIP() << "no " << version.name << " update in this build";
  choose_cell_update("vector");
  std::string dir = testing::fresh_dir(std::string("pinned_dump_") + version.test_id);
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--struc", testing::sample("struc01.zub"), "--param",
                                     testing::sample("param01.zub"), "--generations", "20000",
                                     "--state", "s.json", "--summary", "summary.json"};
    if (c.seed) {
      args.push_back("--seed");
      args.push_back(c.seed);
    }
    testing::BatchResult r =
        testing::run_batch(args, dir, {std::string("FROGNET_CELL_UPDATE=") + version.name});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The run says which instruction set the update ran on: no vectors for the step-by-step one.
    nlohmann::json summary;
    std::string error;
    ASSERT_TRUE(testing::parse_json(testing::read_file(dir + "/summary.json"), &summary, &error)) << error;
    const std::string target = summary["instruction_set"].get<std::string>();
    const bool without_vectors = target == "SCALAR" || target == "EMU128";
    EXPECT_EQ(without_vectors, std::string(version.name) == "step-by-step") << target;
    const Parts dump = split_counters(testing::read_file(dir + "/s.json"));
    EXPECT_EQ(dump.before.size(), c.size) << (c.seed ? c.seed : "start-up");
    EXPECT_EQ(fnv1a(dump.before), c.hash) << (c.seed ? c.seed : "start-up");
    EXPECT_EQ(dump.counters.size(), c.counters_size) << (c.seed ? c.seed : "start-up");
    EXPECT_EQ(fnv1a(dump.counters), c.counters_hash) << (c.seed ? c.seed : "start-up") << dump.counters;
  }
}

INSTANTIATE_TEST_SUITE_P(BothCellUpdates, PinnedDump,
                         ::testing::Values(Version{"vector", "Vector"}, Version{"step-by-step", "StepByStep"}),
                         version_id);

}  // namespace
}  // namespace frognet
