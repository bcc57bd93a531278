// Pins the whole state dump of long runs of the sample network, bit for bit. Any change to
// the model's arithmetic, to the sample files or to the dump shows here: a faster cell update
// must leave these dumps exactly as they are. When the sample files are tuned on purpose,
// the pinned values are taken again from a build whose cell update is known to be right.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/batch_run.h"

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

TEST(PinnedDump, LongRunsOfTheSampleNetwork) {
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
  std::string dir = testing::fresh_dir("pinned_dump");
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--struc", testing::sample("struc01.zub"), "--param",
                                     testing::sample("param01.zub"), "--generations", "20000",
                                     "--state", "s.json"};
    if (c.seed) {
      args.push_back("--seed");
      args.push_back(c.seed);
    }
    testing::BatchResult r = testing::run_batch(args, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Parts dump = split_counters(testing::read_file(dir + "/s.json"));
    EXPECT_EQ(dump.before.size(), c.size) << (c.seed ? c.seed : "start-up");
    EXPECT_EQ(fnv1a(dump.before), c.hash) << (c.seed ? c.seed : "start-up");
    EXPECT_EQ(dump.counters.size(), c.counters_size) << (c.seed ? c.seed : "start-up");
    EXPECT_EQ(fnv1a(dump.counters), c.counters_hash) << (c.seed ? c.seed : "start-up") << dump.counters;
  }
}

}  // namespace
}  // namespace frognet
