#pragma once
// What the reader fuzz targets share: a fresh system after the cold start, and the stop on
// a broken rule.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "io/console.h"
#include "model/reset.h"
#include "model/state.h"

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

// A console that listens to what the readers pass over, as the file checker's does. The
// reading must come out the same as with one that does not, and every note must name a
// line of the text (or 0, the whole file).
struct ListeningConsole : RecordingConsole {
  explicit ListeningConsole(int lines) : lines_(lines) {}
  bool hears_passed_over() const override { return true; }
  void passed_over(int line, const std::string& what) override {
    if (line < 0 || line > lines_ || what.empty())
      check("a note on line " + std::to_string(line) + " of " + std::to_string(lines_) +
                ": \"" + what + "\"", "listening");
    ++notes;
  }
  int notes = 0;

 private:
  int lines_;
};

// Lines of a text as the reader counts them.
inline int line_count(const std::string& text) {
  int n = 1;
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace frognet::fuzzing
