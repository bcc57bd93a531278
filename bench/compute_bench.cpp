// Time of one cell update on the two benchmark networks. The networks first run a warm-up
// that lets levels and weights settle into their running regime; the timed loop then replays
// the same stretch of generations from that point again and again, so every run measures the
// same work.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_networks.h"
#include "bench/compute_naive.h"
#include "model/compute.h"
#include "model/compute_reference.h"

namespace frognet {
namespace {

constexpr int WARM_UP_GENERATIONS = 2000;
constexpr int REPLAYED_GENERATIONS = 1000;

// Synapses whose source is cell c, for each c: a cell that fires makes that many synapse
// events (deliveries) in the next generation.
void count_fan_out(const Network& n, int64_t fan_out[N_C], int64_t& synapses) {
  synapses = 0;
  for (int c = 0; c < N_C; ++c) fan_out[c] = 0;
  for (int c = 0; c < N_C; ++c) {
    for (int j = 0; j < n.SynNum[c]; ++j) {
      if (n.SynType[c][j] < 0 || n.SynType[c][j] >= MNT) continue;
      ++synapses;
      if (n.Syn[c][j] >= 0 && n.Syn[c][j] < N_C) ++fan_out[n.Syn[c][j]];
    }
  }
}

void run_compute(benchmark::State& state, void (*build)(System&)) {
  auto s = std::make_unique<System>();
  build(*s);
  for (int g = 0; g < WARM_UP_GENERATIONS; ++g) compute(s->params, s->net);
  const auto warm = std::make_unique<Network>(s->net);
  int64_t fan_out[N_C], synapses = 0;
  count_fan_out(s->net, fan_out, synapses);
  int replayed = 0;
  int64_t fired = 0, events = 0;
  for (auto _ : state) {
    compute(s->params, s->net);
    for (int c = 0; c < N_C; ++c) {  // costs next to nothing
      const bool fires = s->net.State[c] == 0;
      fired += fires;
      events += fires ? fan_out[c] : 0;
    }
    if (++replayed == REPLAYED_GENERATIONS) {
      state.PauseTiming();
      s->net = *warm;
      replayed = 0;
      state.ResumeTiming();
    }
  }
  state.SetLabel(compute_target());
  const double generations = static_cast<double>(state.iterations());
  state.counters["fired_per_gen"] = static_cast<double>(fired) / generations;
  state.counters["synapse_events_per_gen"] = static_cast<double>(events) / generations;
  state.counters["synapses_per_gen"] = static_cast<double>(synapses);
}

void BM_compute_sample_like(benchmark::State& state) {
  run_compute(state, bench_networks::build_sample_like);
}
void BM_compute_full(benchmark::State& state) { run_compute(state, bench_networks::build_full); }

// The step-by-step version for comparison: as built with the library, and as plain scalar
// code built with -O2 -ffp-contract=off.
void run_step_by_step(benchmark::State& state, void (*update)(const Params&, Network&)) {
  auto s = std::make_unique<System>();
  bench_networks::build_full(*s);
  for (int g = 0; g < WARM_UP_GENERATIONS; ++g) update(s->params, s->net);
  const auto warm = std::make_unique<Network>(s->net);
  int replayed = 0;
  for (auto _ : state) {
    update(s->params, s->net);
    if (++replayed == REPLAYED_GENERATIONS) {
      state.PauseTiming();
      s->net = *warm;
      replayed = 0;
      state.ResumeTiming();
    }
  }
}

void BM_compute_reference_full(benchmark::State& state) {
  run_step_by_step(state, compute_reference);
}
void BM_compute_naive_full(benchmark::State& state) { run_step_by_step(state, compute_naive); }

BENCHMARK(BM_compute_sample_like);
BENCHMARK(BM_compute_full);
BENCHMARK(BM_compute_reference_full);
BENCHMARK(BM_compute_naive_full);

}  // namespace
}  // namespace frognet
