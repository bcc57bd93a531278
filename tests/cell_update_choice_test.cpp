// Choosing the version of the cell update that compute() runs, as the tests that run whole
// programs on each version do.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/cell_update_choice.h"
#include "model/compute.h"
#include "support/batch_run.h"

namespace frognet {
namespace {

class CellUpdateChoice : public ::testing::Test {
 protected:
  void TearDown() override { choose_cell_update("vector"); }
};

bool without_vectors(const std::string& target) { return target == "SCALAR" || target == "EMU128"; }

TEST_F(CellUpdateChoice, StepByStepRunsWithoutVectorsAndVectorComesBack) {
  ASSERT_TRUE(choose_cell_update("vector"));
  const std::string widest = compute_target();
  ASSERT_TRUE(choose_cell_update("step-by-step"));
  EXPECT_TRUE(without_vectors(compute_target())) << compute_target();
  ASSERT_TRUE(choose_cell_update("step-by-step"));  // twice is the same
  EXPECT_TRUE(without_vectors(compute_target())) << compute_target();
  ASSERT_TRUE(choose_cell_update("vector"));
  EXPECT_EQ(compute_target(), widest);
}

TEST_F(CellUpdateChoice, OtherNamesChangeNothing) {
  ASSERT_TRUE(choose_cell_update("step-by-step"));
  const std::string chosen = compute_target();
  for (const char* name : {"", "Vector", "scalar", "step-by-step ", "reference"}) {
    EXPECT_FALSE(choose_cell_update(name)) << '"' << name << '"';
    EXPECT_EQ(compute_target(), chosen) << '"' << name << '"';
  }
}

// frognet-batch refuses a value that names no version before it reads or writes anything.
TEST_F(CellUpdateChoice, BatchRefusesAnUnknownVersion) {
  const std::string dir = testing::fresh_dir("cell_update_refused");
  const testing::BatchResult r = testing::run_batch(
      {"--struc", testing::sample("struc01.zub"), "--param", testing::sample("param01.zub"),
       "--generations", "5", "--state", "s.json"},
      dir, {"FROGNET_CELL_UPDATE=simd"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "frognet-batch: FROGNET_CELL_UPDATE=simd: the cell update is \"vector\" or \"step-by-step\"\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/s.json"));
}

}  // namespace
}  // namespace frognet
