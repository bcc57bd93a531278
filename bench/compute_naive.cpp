// The step-by-step cell update once more, under its own name and built as plain scalar code
// with -O2 -ffp-contract=off (see CMakeLists.txt): the yardstick the vector version is
// measured against.
#define compute_reference compute_naive
#include "model/compute_reference.cpp"  // NOLINT(bugprone-suspicious-include)
