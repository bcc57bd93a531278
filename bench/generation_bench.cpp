// One whole generation of the run loop (network, world, read-out, traces, strip) against the
// cell update alone, on the bundled sample network and on the full benchmark network; and
// the batch runner's rate: runs through the run loop with an observer that counts what the
// batch runner counts, in generations per second.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>

#include "model/eeg.h"
#include "model/step.h"
#include "ui/world_view.h"
#include "ui/driver.h"
#include "bench/bench_networks.h"
#include "model/compute.h"
#include "io/console.h"
#include "model/reset.h"
#include "ui/screen.h"
#include "io/param_file.h"
#include "io/struc_file.h"
#include "ui/traces.h"
#include "platform/headless.h"
#include "model/motor.h"
#include "model/retina.h"

namespace frognet {
namespace {

// The sample files loaded as the batch runner loads them.
void build_sample_files(System& s) {
  cold_start(s.params, s.net);
  const std::string dir = std::string(FROGNET_SOURCE_DIR) + "/data/";
  // A sample that cannot be read ends the benchmark program with its FileError.
  TextReader struc = TextReader::load_file(dir + "struc01.zub", "sample file");
  TextReader param = TextReader::load_file(dir + "param01.zub", "sample file");
  RecordingConsole con;
  read_structure(struc, s, con);
  read_params(param, s.params, con);
}

struct Bench {
  HeadlessBackend backend;
  Screen screen{backend};
  std::unique_ptr<System> s = std::make_unique<System>();
  explicit Bench(void (*build)(System&), bool from_files) {
    screen.open();
    build(*s);
    if (from_files) finish_start_up(screen, *s);
    else redraw_world(screen, *s);
  }
};

void BM_generation(benchmark::State& state, void (*build)(System&), bool from_files) {
  Bench b(build, from_files);
  for (auto _ : state) {
    benchmark::DoNotOptimize(run_generation(b.screen, *b.s));
  }
  state.SetItemsProcessed(state.iterations());
}

// The same generation with nothing drawn, as Python simulations made with screen=False and
// sweep runs without a screenshot take it.
void BM_generation_without_screen(benchmark::State& state, void (*build)(System&), bool from_files) {
  Bench b(build, from_files);
  for (auto _ : state) {
    benchmark::DoNotOptimize(step_generation(*b.s));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_compute_only(benchmark::State& state, void (*build)(System&), bool from_files) {
  Bench b(build, from_files);
  for (auto _ : state) {
    compute(b.s->params, b.s->net);
    benchmark::DoNotOptimize(b.s->net.State[0]);
  }
  state.SetItemsProcessed(state.iterations());
}

// A generation's two parts timed within whole generations: a running frog senses, fires and
// moves more than a network left alone (BM_compute_only), so its updates cost more. Each
// iteration is one generation, run_generation's steps one by one, and its time is that of
// the cell update alone (kUpdate) or of everything else: the retina, the motor step, the
// read-out, the traces and the strip. The run is checked against run_generation itself at
// the end, screen included.
template <bool kUpdate>
void within_generations(benchmark::State& state, void (*build)(System&), bool from_files) {
  Bench b(build, from_files), same(build, from_files);
  System& s = *b.s;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto begin = Clock::now();
    ++s.Gen;
    const bool sensing = s.params.STI > 0;
    if (sensing) retina(s.params, s.world, s.net);
    const auto update_begin = Clock::now();
    compute(s.params, s.net);
    const auto update_end = Clock::now();
    MotorStep motor;
    if (sensing) motor = motor_navigation(s.params, s.world, s.net, false);
    const bool new_sweep = count_eeg(s.net, s.disp);
    draw_motor_step(b.screen, s.world, motor);
    show_LMRG(b.screen, s.params, s.world, s.Gen);
    plot_waves(b.screen, s, new_sweep);
    plot_depo(b.screen, s.net, s.disp);
    const Clock::duration update = update_end - update_begin;
    const Clock::duration part = kUpdate ? update : (Clock::now() - begin) - update;
    state.SetIterationTime(std::chrono::duration<double>(part).count());
  }
  for (benchmark::IterationCount g = 0; g < state.iterations(); ++g) run_generation(same.screen, *same.s);
  if (std::memcmp(&same.s->net, &s.net, sizeof s.net) != 0 || same.s->Gen != s.Gen ||
      same.screen.framebuffer().px != b.screen.framebuffer().px) {
    state.SkipWithError("the steps here no longer are those of run_generation");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_compute_within_generations(benchmark::State& state, void (*build)(System&), bool from_files) {
  within_generations<true>(state, build, from_files);
}
void BM_rest_within_generations(benchmark::State& state, void (*build)(System&), bool from_files) {
  within_generations<false>(state, build, from_files);
}

// Counts firings and motor actions after every generation, as the batch runner's recorder
// does when it writes no files.
class Counter : public RunObserver {
 public:
  void after_generation(const System& s, char status) override {
    for (int c = 0; c < N_C; ++c) firings += s.net.State[c] == 0;
    actions += status != 0;
  }
  int64_t firings = 0, actions = 0;
};

constexpr int64_t GENERATIONS_PER_RUN = 1000;

void BM_batch_run(benchmark::State& state, void (*build)(System&), bool from_files) {
  Bench b(build, from_files);
  Counter counter;
  for (auto _ : state) run(b.screen, *b.s, GENERATIONS_PER_RUN, &counter);
  state.SetItemsProcessed(state.iterations() * GENERATIONS_PER_RUN);
  state.counters["generations_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * GENERATIONS_PER_RUN), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_compute_only, sample_files, build_sample_files, true);
BENCHMARK_CAPTURE(BM_generation, sample_files, build_sample_files, true);
BENCHMARK_CAPTURE(BM_generation_without_screen, sample_files, build_sample_files, true);
BENCHMARK_CAPTURE(BM_compute_within_generations, sample_files, build_sample_files, true)->UseManualTime();
BENCHMARK_CAPTURE(BM_rest_within_generations, sample_files, build_sample_files, true)->UseManualTime();
BENCHMARK_CAPTURE(BM_compute_only, full, bench_networks::build_full, false);
BENCHMARK_CAPTURE(BM_generation, full, bench_networks::build_full, false);
BENCHMARK_CAPTURE(BM_generation_without_screen, full, bench_networks::build_full, false);
BENCHMARK_CAPTURE(BM_compute_within_generations, full, bench_networks::build_full, false)->UseManualTime();
BENCHMARK_CAPTURE(BM_rest_within_generations, full, bench_networks::build_full, false)->UseManualTime();
BENCHMARK_CAPTURE(BM_batch_run, sample_files, build_sample_files, true);
BENCHMARK_CAPTURE(BM_batch_run, full, bench_networks::build_full, false);

}  // namespace
}  // namespace frognet
