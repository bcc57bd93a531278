// Time of reading a parameter file whose tags all stand in one long line without blanks:
// it must grow with the file's length, not with its square.

#include <benchmark/benchmark.h>

#include <string>

#include "io/console.h"
#include "io/param_file.h"

namespace frognet {
namespace {

// Each tag's line rest takes 255 characters; the next tag follows right behind them.
std::string long_line_file(size_t bytes) {
  const std::string unit = ">NT_TH--------" + std::string(255, 'x');
  std::string text;
  while (text.size() + unit.size() <= bytes) text += unit;
  return text;
}

void BM_param_file_long_line(benchmark::State& state) {
  const std::string text = long_line_file(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    Params p;
    RecordingConsole con;
    TextReader in(text);
    benchmark::DoNotOptimize(read_params(in, p, con));
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_param_file_long_line)->RangeMultiplier(4)->Range(1 << 14, 1 << 22)->Complexity();

}  // namespace
}  // namespace frognet
