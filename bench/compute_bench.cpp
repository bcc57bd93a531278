// Time of one cell update on the two benchmark networks, after a warm-up that lets the
// levels and weights settle into their running regime.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_networks.h"
#include "core/compute.h"

namespace frognet {
namespace {

constexpr int WARM_UP_GENERATIONS = 2000;

void run_compute(benchmark::State& state, void (*build)(System&)) {
  auto s = std::make_unique<System>();
  build(*s);
  for (int g = 0; g < WARM_UP_GENERATIONS; ++g) compute(s->params, s->net);
  for (auto _ : state) {
    compute(s->params, s->net);
    benchmark::ClobberMemory();
  }
  // How busy the network was: measured after the timed loop, so it costs the timing nothing.
  int64_t fired = 0;
  constexpr int SAMPLED_GENERATIONS = 500;
  for (int g = 0; g < SAMPLED_GENERATIONS; ++g) {
    compute(s->params, s->net);
    for (int c = 0; c < N_C; ++c) fired += s->net.State[c] == 0;
  }
  state.counters["fired_per_gen"] = static_cast<double>(fired) / SAMPLED_GENERATIONS;
}

void BM_compute_sample_like(benchmark::State& state) { run_compute(state, bench_networks::build_sample_like); }
void BM_compute_full(benchmark::State& state) { run_compute(state, bench_networks::build_full); }

BENCHMARK(BM_compute_sample_like);
BENCHMARK(BM_compute_full);

}  // namespace
}  // namespace frognet
