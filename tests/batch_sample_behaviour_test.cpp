// The bundled sample network, run by the real frognet-batch for 5000 generations from the
// start-up state: the frog must walk, turn both ways, eat, bump, learn and keep its cells
// busy without flooding them. tools/behaviour.sh prints the same figures.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/batch_run.h"
#include "support/json.h"

namespace frognet {
namespace {

using nlohmann::json;

constexpr int kGenerations = 5000;
constexpr int kTurnCellsFirst = 36, kTurnCellsLast = 53;  // left and right groups
constexpr int kMoveCellsFirst = 42, kMoveCellsLast = 47;

struct SampleRun {
  testing::BatchResult result;
  std::string summary;
  std::string agent_csv, eeg_csv;
  json state;
  bool state_read = false;
};

// One run shared by every test below: the figures all come from the same 5000 generations.
class SampleBehaviour : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new SampleRun;
    const std::string dir = testing::fresh_dir("sample_behaviour");
    run_->result = testing::run_batch(
        {"--struc", testing::sample("struc01.zub"), "--param", testing::sample("param01.zub"),
         "--generations", std::to_string(kGenerations), "--agent", "agent.csv", "--eeg",
         "eeg.csv", "--state", "state.json"},
        dir);
    run_->summary = run_->result.out;
    run_->agent_csv = testing::read_file(dir + "/agent.csv");
    run_->eeg_csv = testing::read_file(dir + "/eeg.csv");
    std::string error;
    run_->state_read =
        testing::parse_json(testing::read_file(dir + "/state.json"), &run_->state, &error);
  }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(run_->result.exit_code, 0) << run_->result.err;
    ASSERT_TRUE(run_->state_read);
  }

  // A whole number of the summary line, the one that `pattern` captures.
  static long figure(const char* pattern) {
    std::smatch m;
    if (!std::regex_search(run_->summary, m, std::regex(pattern))) {
      ADD_FAILURE() << "no \"" << pattern << "\" in: " << run_->summary;
      return -1;
    }
    return std::stol(m[1]);
  }

  static SampleRun* run_;
};

SampleRun* SampleBehaviour::run_ = nullptr;

// The rows of a CSV export, header dropped, each split at its commas.
std::vector<std::vector<std::string>> rows(const std::string& csv) {
  std::vector<std::vector<std::string>> out;
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    std::string f;
    while (std::getline(cells, f, ',')) fields.push_back(f);
    out.push_back(fields);
  }
  return out;
}

TEST_F(SampleBehaviour, LoadsWithoutAMessage) {
  // The batch program reports every reader and builder message on standard error; start-up
  // key scripts rely on there being none, and on the files having no stop tag.
  EXPECT_EQ(run_->result.err, "");
  for (const char* name : {"struc01.zub", "param01.zub"})
    EXPECT_EQ(testing::read_file(testing::sample(name)).find(">stop"), std::string::npos) << name;
}

TEST_F(SampleBehaviour, FrogWalksTurnsBothWaysEatsAndBumps) {
  const long moves = figure(R"(moved (\d+) times?)");
  const long left = figure(R"(turned (\d+) times? left)");
  const long right = figure(R"(and (\d+) times? right)");
  const long bumps = figure(R"(collided (\d+) times?)");
  const long eaten = figure(R"(used up (\d+) rewarding squares?)");
  EXPECT_GE(moves, 20);
  EXPECT_GE(left, 5);
  EXPECT_GE(right, 5);
  EXPECT_GE(bumps, 1);
  EXPECT_GE(eaten, 3);

  // The agent export tells the same story, generation by generation, and the frog gets
  // around instead of circling on one spot.
  const auto agent = rows(run_->agent_csv);
  ASSERT_EQ(agent.size(), static_cast<size_t>(kGenerations));
  std::map<std::string, long> status;
  std::set<std::pair<std::string, std::string>> squares;
  for (const auto& r : agent) {
    ASSERT_EQ(r.size(), 5u);
    ++status[r[4]];
    squares.insert({r[1], r[2]});
  }
  EXPECT_EQ(status["m"], moves);
  EXPECT_EQ(status["l"], left);
  EXPECT_EQ(status["r"], right);
  EXPECT_EQ(status["c"], bumps);
  EXPECT_GE(squares.size(), 15u);
}

TEST_F(SampleBehaviour, OnlyTheTurnCellsLearnAndTheyDo) {
  const long grown = figure(R"((\d+) synapses have grown)");
  EXPECT_GE(grown, 10);
  // Learning needs pain, which reaches the turn cells only: the move group never learns to
  // walk into walls, and nothing outside the motor cells grows.
  long counted = 0;
  json& cells = run_->state["cells"];
  for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
    for (json& syn : cells[c]["syn"]) {
      if (syn["SynWei"].get<double>() <= 1.0) continue;
      ++counted;
      EXPECT_TRUE(c >= kTurnCellsFirst && c <= kTurnCellsLast &&
                  !(c >= kMoveCellsFirst && c <= kMoveCellsLast))
          << "cell " << c << " grew a synapse from " << syn["src"].get<long long>();
    }
  }
  EXPECT_EQ(counted, grown);
}

TEST_F(SampleBehaviour, EveryEegRangeFiresAndTheCellsAreNeitherIdleNorFlooded) {
  const auto eeg = rows(run_->eeg_csv);
  ASSERT_EQ(eeg.size(), static_cast<size_t>(kGenerations));
  long firing[4] = {};
  for (const auto& r : eeg) {
    ASSERT_EQ(r.size(), 5u);
    for (int w = 0; w < 4; ++w)
      if (std::stol(r[w + 1]) > 0) ++firing[w];
  }
  for (int w = 0; w < 4; ++w) EXPECT_GE(firing[w], kGenerations / 10) << "EEG range " << w;

  std::smatch m;
  ASSERT_TRUE(std::regex_search(run_->summary, m, std::regex(R"(([\d.]+)% of the cells fired)")))
      << run_->summary;
  const double fired = std::stod(m[1]);
  EXPECT_GE(fired, 5.0);
  EXPECT_LE(fired, 60.0);
}

}  // namespace
}  // namespace frognet
