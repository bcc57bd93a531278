// Sessions that save in a loop, killed (SIGKILL) at random moments: the saved files are
// always one whole dump and one whole screenshot the program wrote, and a later save clears
// what the kills left.

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/batch_process.h"
#include "support/batch_run.h"
#include "support/file_systems.h"
#include "support/json.h"

namespace frognet {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

constexpr int SAVES = 200;

// One generation, then a dump of the state and a screenshot (into `name` with the
// generation count).
std::string saving_loop(const std::string& name, bool numbered) {
  std::string keys;
  for (int k = 1; k <= SAVES; ++k) {
    const std::string stem = numbered ? name + std::to_string(k) : name;
    keys += "0{wait}{state " + stem + ".json}{shot " + stem + ".png}";
  }
  return keys + "{esc}";
}

TEST(KilledWhileSaving, TheFileIsAlwaysOneWholeDumpAndNoTemporaryFileStays) {
  const std::string dir = testing::fresh_dir("killed_while_saving");
  fs::copy_file(testing::sample("struc01.zub"), dir + "/struc01.zub");
  fs::copy_file(testing::sample("param01.zub"), dir + "/param01.zub");
  fs::create_directories(dir + "/ref");
  const std::vector<std::string> files = {"--struc", "struc01.zub", "--param", "param01.zub"};

  // Every dump the loop can write, made once by a session that is not killed.
  testing::BatchProcess ref;
  ref.dir = dir;
  ref.args = files;
  ref.args.insert(ref.args.end(), {"--keys", saving_loop("ref/", true)});
  ASSERT_EQ(testing::run_batch_process(ref).exit_code, 0);
  std::set<std::string> shots;
  for (int k = 1; k <= SAVES; ++k) shots.insert(read_file(dir + "/ref/" + std::to_string(k) + ".png"));

  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> moment_ms(5, 200);
  const std::string target = dir + "/s.json";
  int whole_dumps = 0, kills_in_a_save = 0;
  constexpr int KILLS = 100;
  for (int kill = 0; kill < KILLS; ++kill) {
    testing::BatchProcess p;
    p.dir = dir;
    p.args = files;
    p.args.insert(p.args.end(), {"--keys", saving_loop("s", false)});
    p.signal = SIGKILL;
    p.signal_after_ms = moment_ms(random);
    testing::run_batch_process(p);
    // Each session's first save of a file removes what a kill before left of that file:
    // they never pile up. A temporary file's name begins with a hash of its target's
    // (".frognet-HHHHHHHH-"), so there is at most one per target, the dump and the screenshot.
    std::map<std::string, int> strays_per_target;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(".frognet-", 0) == 0) ++strays_per_target[name.substr(0, 18)];
    }
    ASSERT_LE(strays_per_target.size(), 2u) << "kill " << kill;
    for (const auto& [target_hash, n] : strays_per_target)
      ASSERT_EQ(n, 1) << "kill " << kill << ": strays of " << target_hash << " piled up";
    const int strays = testing::files_starting_with(dir, ".frognet-");
    kills_in_a_save += strays;
    if (fs::exists(dir + "/s.png")) {
      ASSERT_EQ(shots.count(read_file(dir + "/s.png")), 1u) << "kill " << kill << ": a cut screenshot";
    }
    if (!fs::exists(target)) continue;  // killed before its first save
    const std::string saved = read_file(target);
    nlohmann::json j;
    std::string error;
    ASSERT_TRUE(testing::parse_json(saved, &j, &error)) << "kill " << kill << ": " << error;
    const long long gen = j["Gen"].get<long long>();
    ASSERT_TRUE(gen >= 1 && gen <= SAVES) << gen;
    ASSERT_EQ(saved, read_file(dir + "/ref/" + std::to_string(gen) + ".json")) << "kill " << kill;
    ++whole_dumps;
  }
  EXPECT_GT(whole_dumps, KILLS / 2);
  std::cout << kills_in_a_save << " of " << KILLS << " kills came inside a save\n";

  // A later save of the same file removes them.
  testing::BatchProcess later;
  later.dir = dir;
  later.args = files;
  later.args.insert(later.args.end(), {"--keys", "0{state s.json}{shot s.png}{esc}"});
  ASSERT_EQ(testing::run_batch_process(later).exit_code, 0);
  EXPECT_EQ(testing::files_starting_with(dir, ".frognet-"), 0);
  EXPECT_EQ(testing::files_starting_with(dir + "/ref", ".frognet-"), 0);
}

}  // namespace
}  // namespace frognet
