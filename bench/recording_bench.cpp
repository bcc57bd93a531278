// What a screen recording costs: one frame of the sample network's screen every 5
// generations (the default), encoded by giflib and by the page's own encoder. The time is
// that of the frame alone (the 5 generations before it are not timed); "bytes_per_frame"
// is what each frame adds to the file.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "io/text_reader.h"
#include "platform/gif.h"
#include "platform/headless.h"
#include "ui/driver.h"
#include "ui/screen.h"
#include "ui/start_without_dialogs.h"

namespace frognet {
namespace {

struct SampleScreen {
  HeadlessBackend backend;
  Screen screen{backend};
  std::unique_ptr<System> s = std::make_unique<System>();
  SampleScreen() {
    const std::string dir = std::string(FROGNET_SOURCE_DIR) + "/data/";
    // A sample file that cannot be read ends the benchmark with the FileError's message.
    TextReader struc = TextReader::load_file(dir + "struc01.zub", "sample file");
    TextReader param = TextReader::load_file(dir + "param01.zub", "sample file");
    start_without_dialogs(screen, *s, "struc01.zub", struc, "param01.zub", param, std::nullopt,
                          stderr_sinks("bench"));
  }
};

void BM_recording_frame(benchmark::State& state, std::unique_ptr<GifEncoder> (*make)()) {
  SampleScreen b;
  GifWriter gif(make);
  gif.open_in_memory(5, int64_t{1} << 40);
  gif.add_frame(b.screen.framebuffer());
  const int64_t start_bytes = gif.bytes();
  for (auto _ : state) {
    state.PauseTiming();
    for (int g = 0; g < 5; ++g) run_generation(b.screen, *b.s);
    state.ResumeTiming();
    gif.add_frame(b.screen.framebuffer());
  }
  gif.whole();
  state.counters["bytes_per_frame"] =
      static_cast<double>(gif.bytes() - start_bytes) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_recording_frame, giflib, make_giflib_encoder)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_recording_frame, own_encoder, make_lzw_encoder)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace frognet
