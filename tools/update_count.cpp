// Time stamp counter ticks per cell update, on each instruction set this processor and this
// build offer, over the same generations: the sample files and the full benchmark network,
// each warmed up as the benchmarks do, then the same 1000 generations replayed per column.
//   build/frognet-update-count DATA_DIR
//
// Natively a tick is a period of the processor's reference clock. Under Bochs, which counts
// one tick per instruction, ticks are instructions executed: that is how the AVX-512 update
// is counted on a machine without AVX-512 (tools/avx512_check.sh). The first line calibrates:
// ticks per instruction of a loop of known length.

#include <x86intrin.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/driver.h"
#include "bench/bench_networks.h"
#include "model/compute.h"
#include "model/compute_reference.h"
#include "io/console.h"
#include "model/reset.h"
#include "ui/screen.h"
#include "io/param_file.h"
#include "io/struc_file.h"
#include "hwy/targets.h"
#include "platform/headless.h"

namespace {

using namespace frognet;

constexpr int kWarmUp = 2000;
constexpr int kReplayed = 1000;

double ticks_per_instruction() {
  uint64_t rounds = 10'000'000;
  const uint64_t t0 = __rdtsc();
  asm volatile("1: dec %0\n\tjnz 1b" : "+r"(rounds));  // two instructions a round
  return static_cast<double>(__rdtsc() - t0) / 20e6;
}

// Mean ticks per update over the replayed generations, each column from the same start.
double mean_ticks(const System& start, void (*update)(const Params&, Network&)) {
  auto s = std::make_unique<System>(start);
  uint64_t sum = 0;
  for (int g = 0; g < kReplayed; ++g) {
    const uint64_t t0 = __rdtsc();
    update(s->params, s->net);
    sum += __rdtsc() - t0;
  }
  return static_cast<double>(sum) / kReplayed;
}

void print_row(const char* name, const System& start, const std::vector<int64_t>& targets) {
  std::printf("%-14s", name);
  for (const int64_t target : targets) {
    hwy::SetSupportedTargetsForTest(target);
    std::printf(" %9.0f", mean_ticks(start, compute));
  }
  hwy::SetSupportedTargetsForTest(0);
  std::printf(" %12.0f\n", mean_ticks(start, compute_reference));
}

bool load_samples(const std::string& dir, System& s) {
  HeadlessBackend backend;  // no script: every key poll finds nothing
  Screen screen{backend};
  screen.open();
  cold_start(s.params, s.net);
  TextReader struc, param;
  for (const auto& [name, reader] : {std::pair{"/struc01.zub", &struc}, std::pair{"/param01.zub", &param}}) {
    try {
      *reader = TextReader::load_file(dir + name);
    } catch (const FileError& e) {
      std::fprintf(stderr, "frognet-update-count: %s%s: %s\n", dir.c_str(), name, e.reason().c_str());
      return false;
    }
  }
  RecordingConsole console;
  read_structure(struc, s, console);
  read_params(param, s.params, console);
  finish_start_up(screen, s);
  for (int g = 0; g < kWarmUp; ++g) run_generation(screen, s);  // the frog runs meanwhile
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  auto samples = std::make_unique<System>();
  if (!load_samples(argc > 1 ? argv[1] : "data", *samples)) return 1;
  const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  std::printf("ticks per instruction of a plain loop: %.3f\n", ticks_per_instruction());
  std::printf("ticks per cell update, mean of %d generations (the same ones in each column)\n",
              kReplayed);
  std::printf("%-14s", "");
  for (const int64_t target : targets) std::printf(" %9s", hwy::TargetName(target));
  std::printf(" %12s\n", "step by step");

  print_row("sample files", *samples, targets);

  auto full = std::make_unique<System>();
  bench_networks::build_full(*full);
  for (int g = 0; g < kWarmUp; ++g) compute(full->params, full->net);
  print_row("full network", *full, targets);
  return 0;
}
