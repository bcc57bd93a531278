// Time of the cell update and of a whole generation on the sample files, measured the same
// way in the native build and in WebAssembly (run by node), so that the two can be set side
// by side. bench/web_speed.py builds and runs both; by hand:
//   native:  build/frognet-update-speed DATA_DIR
//   node:    cmake --build build-web/wasm --target update_speed &&
//            node --no-experimental-fetch build-web/wasm/update_speed.js
//
// The network first runs 2000 generations; each round then replays the same 20 000
// generations from there. Prints the best of five rounds, in microseconds per generation.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "ui/driver.h"
#include "model/compute.h"
#include "model/compute_reference.h"
#include "io/console.h"
#include "model/reset.h"
#include "ui/screen.h"
#include "io/param_file.h"
#include "io/struc_file.h"
#include "hwy/targets.h"

namespace {

using namespace frognet;

// Draws into the framebuffer and shows nothing; no key ever comes.
class NoScreen : public Backend {
 public:
  int open() override { return 0; }
  void close() override {}
  KeyEvent wait_key(const Framebuffer&) override { return {}; }
  bool key_waiting(const Framebuffer&) override { return false; }
  void pause(int, const Framebuffer&) override {}
  void bell() override {}
};

constexpr int kWarmUp = 2000;
constexpr int kGenerations = 20000;
constexpr int kRounds = 5;

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Best microseconds per generation of `step` over the rounds, each from `start`.
template <class Step>
double best_of_rounds(System& s, const System& start, Step step) {
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    s = start;
    const double t0 = seconds();
    for (int g = 0; g < kGenerations; ++g) step();
    best = std::min(best, (seconds() - t0) / kGenerations * 1e6);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = std::string(argc > 1 ? argv[1] : "/data") + "/";
  NoScreen backend;
  Screen screen{backend};
  screen.open();
  auto s = std::make_unique<System>();
  cold_start(s->params, s->net);
  TextReader struc, param;
  try {
    struc = TextReader::load_file(dir + "struc01.zub");
    param = TextReader::load_file(dir + "param01.zub");
  } catch (const FileError& e) {
    std::fprintf(stderr, "update_speed: %s\n", e.reason().c_str());
    return 1;
  }
  RecordingConsole console;
  read_structure(struc, *s, console);
  read_params(param, s->params, console);
  finish_start_up(screen, *s);
  for (int g = 0; g < kWarmUp; ++g) run_generation(screen, *s);
  const auto start = std::make_unique<System>(*s);

  const double update = best_of_rounds(*s, *start, [&] { compute(s->params, s->net); });
  const double step_by_step = best_of_rounds(*s, *start, [&] { compute_reference(s->params, s->net); });
  const double generation = best_of_rounds(*s, *start, [&] { run_generation(screen, *s); });
  std::printf("sample files, microseconds per generation (best of %d rounds of %d):\n", kRounds,
              kGenerations);
  // Where compute() has no vectors to run on (EMU128, SCALAR), it runs the step-by-step version.
  std::printf("  cell update as the program runs it (%s): %.2f\n", compute_target(), update);
  std::printf("  step-by-step cell update: %.2f\n", step_by_step);
  std::printf("  whole generation with drawing: %.2f\n", generation);
#ifndef HWY_COMPILE_ONLY_EMU128  // built for one instruction set (the web build): none to try
  // The other instruction sets built in that this processor has, narrower ones among them.
  const std::string chosen = compute_target();
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    if (chosen != compute_target()) {
      std::printf("  cell update on %s: %.2f\n", compute_target(),
                  best_of_rounds(*s, *start, [&] { compute(s->params, s->net); }));
    }
  }
  hwy::SetSupportedTargetsForTest(0);
#endif
  return 0;
}
