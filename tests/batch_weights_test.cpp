// frognet-batch --weights: which synapses, which generations (also across --resume), and a
// network in which nothing grows. The bytes against the Python recorder's are compared in
// python/tests/test_same_as_batch.py; bad values and files in command_line_test and
// batch_outputs_test.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/batch_run.h"

namespace frognet {
namespace {

using testing::read_file;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The row of generation `gen` in a weights export, or "" when it has none.
std::string row_of(const std::vector<std::string>& lines, long long gen) {
  const std::string start = std::to_string(gen) + ",";
  for (const std::string& l : lines)
    if (l.rfind(start, 0) == 0) return l;
  return "";
}

class BatchWeights : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  testing::BatchResult run(std::vector<std::string> args) {
    return testing::run_batch(args, dir_);
  }
  std::vector<std::string> files() const {
    return {"--struc", testing::sample("struc01.zub"), "--param", testing::sample("param01.zub")};
  }
  std::vector<std::string> with_files(std::vector<std::string> more) const {
    std::vector<std::string> args = files();
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

// The sample's motor cells (36-53, type 4) grow their sight synapses (kind 2) alone.
TEST_F(BatchWeights, TheSamplesGrowingSynapsesInTheGenerationsAsked) {
  ASSERT_EQ(run(with_files({"--generations", "1000", "--weights", path("w.csv"), "--weights-every",
                            "250", "--state", path("d.json")})).exit_code, 0);
  const std::vector<std::string> w = lines_of(read_file(path("w.csv")));
  ASSERT_EQ(w.size(), 5u);
  EXPECT_EQ(w[0].rfind("gen,SynWei[36][0],SynWei[36][1],SynWei[36][2],SynWei[37][0],", 0), 0u) << w[0];
  EXPECT_EQ(std::count(w[0].begin(), w[0].end(), ','), 60);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(w[k].rfind(std::to_string(250 * k) + ",", 0), 0u) << w[k];

  // Every used synapse: the sample's 484 (the sensory cells have none).
  ASSERT_EQ(run(with_files({"--generations", "3", "--weights", path("all.csv"), "--weights-of",
                            "all"})).exit_code, 0);
  const std::vector<std::string> all = lines_of(read_file(path("all.csv")));
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].rfind("gen,SynWei[36][0],SynWei[36][1],SynWei[36][2],SynWei[36][3],", 0), 0u)
      << all[0].substr(0, 80);
  EXPECT_EQ(std::count(all[0].begin(), all[0].end(), ','), 484);
  EXPECT_EQ(all[3].rfind("3,", 0), 0u);
}

// The generations are those of the state: a resumed run goes on with the multiples of N
// from where the dump stands, with the rows a straight run has there.
TEST_F(BatchWeights, AResumedRunKeepsTheGenerationsAndTheRowsOfAStraightOne) {
  ASSERT_EQ(run(with_files({"--generations", "2000", "--weights", path("straight.csv"),
                            "--weights-every", "300"})).exit_code, 0);
  ASSERT_EQ(run(with_files({"--generations", "1000", "--state", path("d.json")})).exit_code, 0);
  const testing::BatchResult resumed = run({"--resume", path("d.json"), "--generations", "1000",
                                            "--weights", path("resumed.csv"), "--weights-every", "300"});
  ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
  const std::vector<std::string> straight = lines_of(read_file(path("straight.csv")));
  const std::vector<std::string> r = lines_of(read_file(path("resumed.csv")));
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0], straight[0]);
  for (int k = 1; k <= 3; ++k) {
    const long long gen = 900 + 300 * k;
    EXPECT_EQ(r[k], row_of(straight, gen)) << gen;
    EXPECT_NE(r[k], "");
  }
  // Grown by the end: the rows are not all the start's.
  EXPECT_NE(r[3].substr(r[3].find(',')), straight[1].substr(straight[1].find(',')));
}

TEST_F(BatchWeights, ANetworkWithoutGrowingSynapsesGivesTheHeaderAloneAndSaysSo) {
  std::string param = read_file(testing::sample("param01.zub"));
  const size_t tag = param.find(">ACTIVE-------\n");
  ASSERT_NE(tag, std::string::npos);
  const std::string row4 = "    0     0     1     0     0     0     0     0\n";
  const size_t at = param.find(row4, tag);
  ASSERT_NE(at, std::string::npos);
  param.replace(at, row4.size(), "    0     0     0     0     0     0     0     0\n");
  testing::write_file(path("still.zub"), param);
  const testing::BatchResult r =
      run({"--struc", testing::sample("struc01.zub"), "--param", path("still.zub"),
           "--generations", "100", "--weights", path("w.csv")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(path("w.csv")), "gen\n");
  EXPECT_EQ(r.err, "frognet-batch: --weights \"" + path("w.csv") +
                       "\": the network has no growing synapse, so the file holds the header "
                       "\"gen\" alone\n");
  // Every used synapse is there all the same.
  const testing::BatchResult all =
      run({"--struc", testing::sample("struc01.zub"), "--param", path("still.zub"),
           "--generations", "100", "--weights", path("all.csv"), "--weights-of", "all"});
  EXPECT_EQ(all.exit_code, 0) << all.err;
  EXPECT_EQ(all.err, "");
  EXPECT_EQ(lines_of(read_file(path("all.csv"))).size(), 101u);
}

}  // namespace
}  // namespace frognet
