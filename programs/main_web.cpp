// frognet in a web page: the interactive program with the page's canvas and keyboard. The
// sample files (and the files the user loads into the page) lie in the working folder, where
// the file dialogs read them.
//
//   arguments: [--speed N]   generations per second during a run (default 100; 0 unthrottled)

#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/driver.h"
#include "io/export_rows.h"
#include "io/file_loading.h"
#include "io/param_file.h"
#include "model/reset.h"
#include "ui/start_without_dialogs.h"
#include "io/state_dump.h"
#include "io/scan.h"
#include "model/run_stats.h"
#include "ui/screen.h"
#include "platform/backend_web.h"

namespace {

// What every generation run leaves for the page: what the three CSV exports hold, as
// frognet-batch writes them for the same keys, and the behaviour counted per 100 generations
// for the page's plot. A generation is kept in a few bytes and written out as CSV only when
// the page asks for an export, so that recording costs a run next to nothing.
class PageRecorder : public frognet::RunObserver {
 public:
  static constexpr long long kBin = 100;
  // Per bin: moves, collisions, rewards, then the generations of each EEG range that had a
  // firing cell.
  static constexpr int kFigures = 3 + frognet::WAVES;

  void begin(frognet::System& s) { stats_.begin(s); }

  void after_generation(const frognet::System& s, char status) override {
    stats_.after_generation(s, status);
    if (records_.size() < kMaxGenerations) {
      Generation g;
      g.gen = static_cast<long long>(s.Gen);
      for (int c = 0; c < frognet::N_C; ++c)
        if (s.net.State[c] == 0) g.fired[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
      for (int k = 0; k < frognet::WAVES; ++k) g.wave[k] = static_cast<uint8_t>(s.disp.wave[k]);
      g.x = static_cast<int8_t>(s.world.Pox);
      g.y = static_cast<int8_t>(s.world.Poy);
      g.heading = s.world.Direc;
      g.status = status;
      records_.push_back(g);
    } else {
      full_ = true;
    }
    if (stats_.session_generations % kBin == 0) {
      const frognet::RunCounts& c = s.counts;
      const long long now[kFigures] = {c.moves, c.collisions, c.rewards,
                                       c.eeg_active[0], c.eeg_active[1],
                                       c.eeg_active[2], c.eeg_active[3]};
      for (int i = 0; i < kFigures; ++i) {
        // A warm reset within the bin starts the state's counters again: the bin then holds
        // what came after it.
        bins_.push_back(static_cast<int32_t>(now[i] >= counted_[i] ? now[i] - counted_[i] : now[i]));
        counted_[i] = now[i];
      }
    }
  }

  // The export `which` (0 spikes, 1 EEG, 2 agent) as CSV, the rows of the export_rows
  // functions the batch program writes with.
  const std::string& csv(int which) {
    static const char* const headers[] = {frognet::SPIKES_CSV_HEADER, frognet::EEG_CSV_HEADER,
                                          frognet::AGENT_CSV_HEADER};
    text_.assign(headers[which]).push_back('\n');
    char row[frognet::EXPORT_ROW_MAX];
    for (const Generation& g : records_) {
      if (which == 0) {
        for (int c = 0; c < frognet::N_C; ++c)
          if (g.fired[c / 8] >> (c % 8) & 1) text_.append(row, frognet::spike_row(row, g.gen, c));
      } else if (which == 1) {
        const int wave[frognet::WAVES] = {g.wave[0], g.wave[1], g.wave[2], g.wave[3]};
        text_.append(row, frognet::eeg_row(row, g.gen, wave));
      } else {
        text_.append(row, frognet::agent_row(row, g.gen, g.x, g.y, g.heading, g.status));
      }
    }
    return text_;
  }
  // The exports stopped at their limit: they hold the generations up to then.
  bool full() const { return full_; }
  const std::vector<int32_t>& bins() const { return bins_; }

 private:
  // 32 bytes a generation: a run left going at full speed for an hour stays within 64 MB.
  static constexpr size_t kMaxGenerations = size_t{2} << 20;
  struct Generation {
    long long gen = 0;
    uint8_t fired[(frognet::N_C + 7) / 8] = {};
    uint8_t wave[frognet::WAVES] = {};  // a count of cells, at most N_C
    int8_t x = 0, y = 0;
    char heading = 'n', status = 0;
  };
  static_assert(frognet::N_C <= 255 && frognet::WAVES == 4);

  frognet::RunStats stats_;
  std::vector<Generation> records_;
  std::string text_;
  bool full_ = false;
  std::vector<int32_t> bins_;
  long long counted_[kFigures] = {};
};

// Kept beyond the end of main, so that the page can still read the state after Esc.
std::unique_ptr<frognet::WebBackend> backend;
PageRecorder recorder;
std::string_view last_export;  // the export the page asked for last
std::unique_ptr<frognet::System> system_state;
std::string last_dump;
char key_text[64];

// Modifier bits of frognet_key, as the page passes them.
constexpr int kCtrl = 1, kAlt = 2, kMeta = 4;

// The folder the sample files are built into; the page puts the user's files there too.
constexpr const char* kFolder = "/frognet";

EM_JS(void, page_started_up, (), { Module.frognetPage.startedUp(); });

}  // namespace

extern "C" {

// Where the page writes KeyboardEvent.key (UTF-8, NUL-terminated) before frognet_key.
EMSCRIPTEN_KEEPALIVE char* frognet_key_text() { return key_text; }

// A key press of the page; 1 when the program takes it.
EMSCRIPTEN_KEEPALIVE int frognet_key(int modifiers) {
  if (!backend) return 0;
  key_text[sizeof key_text - 1] = '\0';
  return backend->key_pressed(key_text, modifiers & kCtrl, modifiers & kAlt, modifiers & kMeta) ? 1 : 0;
}

// The state dump (the same JSON as frognet-batch --state); valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* frognet_state() {
  last_dump = system_state ? frognet::dump_state(*system_state) : std::string("null");
  return last_dump.c_str();
}

// The parameters now in use written as a parameter file at `path` (for a link that starts
// with them); 1 when written.
EMSCRIPTEN_KEEPALIVE int frognet_write_params(const char* path) {
  return system_state && frognet::save_params_if_writable(path, system_state->params) ? 1 : 0;
}

// A new pace for runs, at once (generations per second, 0 as fast as it goes).
EMSCRIPTEN_KEEPALIVE void frognet_set_speed(int generations_per_second) {
  if (backend) backend->set_speed(generations_per_second);
}

// The export `which` (0 spikes, 1 EEG, 2 agent) as CSV text, valid until the next call;
// its length in bytes is frognet_export_size().
EMSCRIPTEN_KEEPALIVE const char* frognet_export(int which) {
  last_export = which >= 0 && which < 3 ? std::string_view(recorder.csv(which)) : std::string_view();
  return last_export.data();
}
EMSCRIPTEN_KEEPALIVE int frognet_export_size() { return static_cast<int>(last_export.size()); }
// 1 when the exports stopped at their limit (the run went on beyond it).
EMSCRIPTEN_KEEPALIVE int frognet_export_full() { return recorder.full() ? 1 : 0; }

// The plot's figures: bins of PageRecorder::kFigures counts, one bin per 100 generations.
EMSCRIPTEN_KEEPALIVE const int32_t* frognet_plot_bins() { return recorder.bins().data(); }
EMSCRIPTEN_KEEPALIVE int frognet_plot_bin_count() {
  return static_cast<int>(recorder.bins().size() / PageRecorder::kFigures);
}

// The record button (web/record.js): 1 when a recording started, 0 when one ended and its
// GIF is ready (frognet_record_data, frognet_record_size, then frognet_record_done), -1 when
// none could start.
std::string record_news;
EMSCRIPTEN_KEEPALIVE int frognet_record() { return backend ? backend->toggle_recording() : -1; }
EMSCRIPTEN_KEEPALIVE const char* frognet_record_data() { return backend ? backend->recording().data() : nullptr; }
EMSCRIPTEN_KEEPALIVE int frognet_record_size() {
  return backend ? static_cast<int>(backend->recording().size()) : 0;
}
EMSCRIPTEN_KEEPALIVE void frognet_record_done() {
  if (backend) backend->drop_recording();
}
// What the recording has to say (it stopped at its size limit); "" for nothing.
EMSCRIPTEN_KEEPALIVE const char* frognet_record_news() {
  record_news = backend ? backend->recording_news() : std::string();
  return record_news.c_str();
}

}  // extern "C"

namespace {

// A whole number from 0 to `high`, the whole of `text`.
bool whole_number(const char* text, long long high, int* out) {
  long long v = 0;
  const size_t used = frognet::scan_int(text, &v);
  if (used == 0 || used != std::strlen(text) || v < 0 || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

// With both files named, they are read as frognet-batch --struc --param [--seed] reads
// them, without the dialogs; the readers' messages go to the page's status line.
bool start_from_named_files(frognet::Screen& screen, const std::string& struc,
                            const std::string& param, std::optional<int> seed) {
  // The page is built without exceptions: a file that cannot be read is an answer here.
  std::optional<frognet::TextReader> struc_text = frognet::TextReader::load_file_if_readable(struc);
  std::optional<frognet::TextReader> param_text = frognet::TextReader::load_file_if_readable(param);
  if (!struc_text || !param_text) {
    std::fprintf(stderr, "frognet: cannot open %s file \"%s\"\n",
                 struc_text ? "parameter" : "structure", (struc_text ? param : struc).c_str());
    return false;
  }
  frognet::start_without_dialogs(screen, *system_state, struc, *struc_text, param, *param_text,
                                 seed, frognet::stderr_sinks("frognet"));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int speed = 100;
  std::string struc, param;
  std::optional<int> seed;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    int v = 0;
    if (a == "--speed" && has_value && whole_number(argv[i + 1], 1000000, &v)) {
      speed = v;
    } else if (a == "--seed" && has_value && whole_number(argv[i + 1], frognet::MAX_SEED, &v)) {
      seed = v;
    } else if (a == "--struc" && has_value) {
      struc = argv[i + 1];
    } else if (a == "--param" && has_value) {
      param = argv[i + 1];
    } else {
      std::fprintf(stderr,
                   "frognet: argument \"%s\" not understood (--speed N, 0 to 1000000; "
                   "--struc FILE --param FILE [--seed K], K 0 to %d)\n",
                   a.c_str(), frognet::MAX_SEED);
      continue;
    }
    ++i;
  }
  backend = std::make_unique<frognet::WebBackend>(speed);
  system_state = std::make_unique<frognet::System>();
  // Emscripten's C library starts with the file mask 0777, which would make every new file
  // (a parameter file saved under a new name) unreadable, even for its download.
  umask(022);
  if (chdir(kFolder) != 0) std::fprintf(stderr, "frognet: the folder %s is missing\n", kFolder);
  frognet::Screen screen(*backend);
  const bool named = !struc.empty() && !param.empty();
  const bool started = named ? start_from_named_files(screen, struc, param, seed)
                             : frognet::start_up(screen, *system_state) == 0;
  if (started) {
    page_started_up();
    recorder.begin(*system_state);
    frognet::main_loop(screen, *system_state, &recorder);
  }
  screen.close();
  return 0;
}
