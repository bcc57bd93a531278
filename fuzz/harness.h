#pragma once
// What the reader fuzz targets share: a fresh system after the cold start, and the stop on
// a broken rule.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/reset.h"
#include "core/state.h"

namespace frognet::fuzzing {

// A system right after the cold start, copied for every input: cheaper than clearing the
// tables again each time.
inline const System& pristine() {
  static const auto s = [] {
    auto fresh = std::make_unique<System>();
    cold_start(fresh->params, fresh->net);
    return fresh;
  }();
  return *s;
}

// Stops the run with the description of a broken rule, so the fuzzer keeps the input.
inline void check(const std::string& broken, const char* after) {
  if (broken.empty()) return;
  std::fprintf(stderr, "broken after %s: %s\n", after, broken.c_str());
  std::abort();
}

}  // namespace frognet::fuzzing
