// What saving costs, and what a large key script costs: a state dump written the safe way
// (temporary file, fsync, rename, directory sync) against a plain unsynced write, an export
// row streamed through SafeWriter, a weights row (--weights) of 60 synapses as the sample
// network has them, and the parsing of a 16 MiB key script with the bytes its compact form
// holds per key.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "io/export_rows.h"
#include "io/safe_write.h"
#include "platform/keyscript.h"

namespace frognet {
namespace {

// One directory for the run, removed at its end.
struct BenchDir {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("frognet_writing_bench_" + std::to_string(::getpid()));
  ~BenchDir() { std::filesystem::remove_all(path); }
};

std::string bench_dir() {
  static BenchDir dir;
  std::filesystem::create_directories(dir.path);
  return dir.path.string();
}

const std::string kDump(62 * 1024, 'd');  // about the size of a sample-network state dump

void BM_save_state_dump_safely(benchmark::State& state) {
  const std::string path = bench_dir() + "/s.json";
  for (auto _ : state)
    if (!write_file_if_writable(path, kDump)) state.SkipWithError("save failed");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kDump.size()));
}
BENCHMARK(BM_save_state_dump_safely)->Unit(benchmark::kMillisecond);

// The same bytes written over the file without temporary file or sync, for comparison.
void BM_save_state_dump_plainly(benchmark::State& state) {
  const std::string path = bench_dir() + "/plain.json";
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(kDump.data(), 1, kDump.size(), f);
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kDump.size()));
}
BENCHMARK(BM_save_state_dump_plainly)->Unit(benchmark::kMillisecond);

void BM_export_row_streamed(benchmark::State& state) {
  SafeWriter w;
  if (!w.try_open(bench_dir() + "/eeg.csv")) state.SkipWithError("cannot open");
  for (auto _ : state) w.try_write("123456,12,3,45,6\n");
  w.abort();
}
BENCHMARK(BM_export_row_streamed);

// 60 synapses of the motor cells, a fifth of them grown (the sample network after some
// thousand generations); `changing`: one weight changes before every row, so that each row
// is made anew, as in the few generations in which a weight grows.
void BM_weights_row_streamed(benchmark::State& state, bool changing) {
  std::vector<SynapseSlot> synapses;
  Network n;
  for (int i = 0; i < 60; ++i) {
    synapses.push_back({36 + i / 4, i % 4});
    n.SynWei[36 + i / 4][i % 4] = i % 5 == 0 ? 1.83761609f + 0.0137f * static_cast<float>(i) : 1.0f;
  }
  WeightRows rows(synapses);
  SafeWriter w;
  if (!w.try_open(bench_dir() + "/weights.csv")) state.SkipWithError("cannot open");
  long long gen = 1000;
  for (auto _ : state) {
    if (changing) n.SynWei[36][0] += 1e-6f;
    w.try_write(rows.row(++gen, n));
  }
  w.abort();
}
BENCHMARK_CAPTURE(BM_weights_row_streamed, unchanged, false);
BENCHMARK_CAPTURE(BM_weights_row_streamed, changing, true);

void BM_parse_key_script_16MiB(benchmark::State& state) {
  const std::string text = std::string((size_t{16} << 20) - 6, 'x') + "{esc}";
  size_t bytes = 0;
  for (auto _ : state) {
    try {
      bytes = parse_key_script(text).bytes();
    } catch (const InputError& e) {
      state.SkipWithError(e.what());
    }
  }
  state.counters["parsed_bytes_per_key"] = static_cast<double>(bytes) / static_cast<double>(text.size() - 4);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_parse_key_script_16MiB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace frognet
