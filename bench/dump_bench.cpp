// What a state dump costs to write and to read back (--state, --resume, to_json, from_json),
// walking the table of fields: on a network like the sample and on the full one (36 synapses
// on every cell).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "io/resume.h"
#include "model/error.h"
#include "io/state_dump.h"
#include "bench/bench_networks.h"

namespace frognet {
namespace {

std::unique_ptr<System> network(int which) {
  auto s = std::make_unique<System>();
  if (which == 0) bench_networks::build_sample_like(*s);
  else bench_networks::build_full(*s);
  return s;
}

void BM_dump_state(benchmark::State& state) {
  auto s = network(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = dump_state(*s);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_dump_state)->Arg(0)->Arg(1)->ArgName("full")->Unit(benchmark::kMicrosecond);

void BM_read_state_dump(benchmark::State& state) {
  auto s = network(static_cast<int>(state.range(0)));
  const std::string text = dump_state(*s);
  auto target = std::make_unique<System>();
  for (auto _ : state) {
    try {
      read_state_dump(text, *target);
    } catch (const InputError& e) {
      state.SkipWithError(e.what());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_read_state_dump)->Arg(0)->Arg(1)->ArgName("full")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace frognet
