// A whole session driven only by keys, as a user would work: start, run, inspect and change a
// cell, edit a parameter, warm reset with a typed seed, save, quit; the saved file loads back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/batch_run.h"
#include "support/json.h"

namespace frognet {
namespace {

using nlohmann::json;

json load(const std::string& path) {
  json j;
  std::string error;
  EXPECT_TRUE(testing::parse_json(testing::read_file(path), &j, &error)) << path << error;
  return j;
}

// Every number and list alike, in the same place; other values only of the same kind.
bool same_numbers(const json& a, const json& b) {
  if (a.is_number() != b.is_number() || a.is_array() != b.is_array()) return false;
  if (a.is_number()) return a.get<double>() == b.get<double>();
  if (!a.is_array()) return a.type() == b.type();
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_numbers(a.at(i), b.at(i))) return false;
  return true;
}

TEST(KeySession, StartRunInspectEditResetSaveQuit) {
  std::string dir = testing::fresh_dir("session");
  namespace fs = std::filesystem;
  fs::copy_file(testing::sample("struc01.zub"), dir + "/struc01.zub");
  fs::copy_file(testing::sample("param01.zub"), dir + "/param01.zub");

  const std::string script =
      "{ret}x{ret}x"               // both file dialogs: the default names
      "1{wait}"                    // ten generations
      "{state run.json}"
      "e{right}h92{ret}5{ret}x"    // cell 1: state 5, then close the inspector
      "{state cell.json}"
      "h81{ret}0.4321{ret}"        // energy (ATP) = 0.4321
      "r 77{ret}"                  // warm reset with the typed seed 77
      "{state reset.json}"
      "v{ret}"                     // save the parameters under the default name
      "{esc}";
  testing::BatchResult r = testing::run_batch({"--keys", script, "--state", "end.json"}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  json run = load(dir + "/run.json");
  EXPECT_EQ(run["Gen"].get<long long>(), 10);

  json cell = load(dir + "/cell.json");
  EXPECT_EQ(cell["cells"][1]["State"].get<long long>(), 5);
  EXPECT_EQ(cell["cells"][0]["State"].get<long long>(), run["cells"][0]["State"].get<long long>());

  json reset = load(dir + "/reset.json");
  EXPECT_EQ(reset["SEED"].get<long long>(), 77);
  EXPECT_EQ(reset["Gen"].get<long long>(), 0);
  EXPECT_EQ(reset["params"]["ATP"].get<double>(), 0.4321);

  // The saved file loads back with the edited value and everything else as it was.
  testing::BatchResult again = testing::run_batch(
      {"--struc", "struc01.zub", "--param", "param01.zub", "--generations", "0", "--state",
       "reload.json"},
      dir);
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.err, "");
  json reload = load(dir + "/reload.json");
  EXPECT_EQ(reload["params"]["ATP"].get<double>(), 0.4321);
  // The sample's values have at most the written decimals, so they come back exactly.
  for (const char* k : {"HL_PRI", "HL_TRA", "HL_SEC", "HL_AUX", "NT_TH", "NT_PO", "FOR",
                        "ACTIVE", "CAT", "LAC", "STI", "MOTOR_TH", "REF_PERn", "REF_PERc"})
    EXPECT_TRUE(same_numbers(reload["params"][k], reset["params"][k])) << k;

  // The sample files in the repository were never written.
  EXPECT_EQ(testing::read_file(testing::sample("param01.zub")).find("0.4321"), std::string::npos);
}

}  // namespace
}  // namespace frognet
