#pragma once
// The two versions of the cell update, for tests that must hold for both: the vector
// compute() and the step-by-step compute_reference() (which the web page runs). A suite
// written as TEST_P over CellUpdate and instantiated with
//   INSTANTIATE_TEST_SUITE_P(BothCellUpdates, Suite, ::testing::ValuesIn(testing::CELL_UPDATES),
//                            testing::cell_update_name);
// runs every test once per version, the version's name last in the test's name
// ("BothCellUpdates/ComputeTest.FiresWhenTheInputReachesTheThreshold/StepByStep").

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "model/compute.h"
#include "model/compute_reference.h"

namespace frognet::testing {

struct CellUpdate {
  const char* name;
  void (*run)(const Params&, Network&);
};

inline constexpr CellUpdate CELL_UPDATES[] = {{"Vector", compute}, {"StepByStep", compute_reference}};

inline std::string cell_update_name(const ::testing::TestParamInfo<CellUpdate>& info) {
  return info.param.name;
}

// For GoogleTest's messages: the version's name instead of the struct's bytes.
inline void PrintTo(const CellUpdate& u, std::ostream* os) { *os << u.name; }

}  // namespace frognet::testing
