#include "app/batch.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/driver.h"
#include "app/run_stats.h"
#include "app/state_dump.h"
#include "core/reset.h"
#include "core/scan.h"
#include "display/screen.h"
#include "files/param_file.h"
#include "files/struc_file.h"
#include "platform/headless.h"
#include "platform/keyscript.h"
#include "platform/png.h"

namespace frognet {

namespace {

const char* kUsage =
    "usage: frognet-batch [--struc FILE --param FILE] [--seed K]\n"
    "                     [--generations N | --keys SCRIPT | --keys-file FILE]\n"
    "                     [--state FILE.json] [--screenshot FILE.png]\n"
    "                     [--spikes FILE.csv] [--eeg FILE.csv] [--agent FILE.csv]\n"
    "\n"
    "Runs frognet without a window. With --struc and --param the two files are loaded\n"
    "without dialogs (their messages go to standard error); without them the program starts\n"
    "as frognet does, with its file dialogs answered by the key script. --generations runs\n"
    "that many generations; --keys drives the key menu with a script instead: characters\n"
    "stand for themselves, {ret} {esc} {bs} {up} {down} {left} {right} {f1}..{f10} are keys,\n"
    "{{ is a brace, {wait N} lets N key polls find nothing, {wait} lets polls find nothing\n"
    "until the program waits for a key, {shot F.png} and {state F.json} save the screen and\n"
    "the state. When the script is used up the session ends and the outputs are written.\n";

struct Options {
  std::string struc, param, state, screenshot, spikes, eeg, agent;
  std::optional<std::string> keys;
  long long generations = 0;
  std::optional<int> seed;
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "frognet-batch: %s\n", message.c_str());
  std::exit(2);
}

long long whole_number(const char* option, const char* text, long long max) {
  long long v = 0;
  bool fits = false;
  size_t used = scan_int(text, &v, &fits);
  if (used == 0 || used != std::strlen(text) || v < 0 || v > max)
    fail(format("%s takes a whole number from 0 to %lld, not \"%s\"", option, max, text));
  return v;
}

// A key script is read whole, up to a limit, so that a file without end (a device) cannot
// fill the memory.
std::string read_whole_file(const std::string& path, const char* what) {
  constexpr size_t MAX_SCRIPT_BYTES = size_t{16} << 20;
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(format("cannot open %s \"%s\": %s", what, path.c_str(), std::strerror(errno)));
  std::string text;
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<size_t>(in.gcount()));
    if (text.size() > MAX_SCRIPT_BYTES)
      fail(format("%s \"%s\" is larger than %zu MiB", what, path.c_str(), MAX_SCRIPT_BYTES >> 20));
  }
  if (in.bad()) fail(format("cannot read %s \"%s\": %s", what, path.c_str(), std::strerror(errno)));
  return text;
}

Options parse_args(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (a == "--version") {
      std::printf("frognet-batch %s\n", FROGNET_VERSION);
      std::exit(0);
    }
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) fail(a + " needs a value (see --help)");
      return argv[++i];
    };
    if (a == "--struc") o.struc = value();
    else if (a == "--param") o.param = value();
    else if (a == "--state") o.state = value();
    else if (a == "--screenshot") o.screenshot = value();
    else if (a == "--spikes") o.spikes = value();
    else if (a == "--eeg") o.eeg = value();
    else if (a == "--agent") o.agent = value();
    else if (a == "--generations") o.generations = whole_number("--generations", value(), 1LL << 62);
    else if (a == "--seed") o.seed = static_cast<int>(whole_number("--seed", value(), MAX_SEED));
    else if (a == "--keys") {
      if (o.keys) fail("give the key script once, with --keys or --keys-file");
      o.keys = value();
    } else if (a == "--keys-file") {
      if (o.keys) fail("give the key script once, with --keys or --keys-file");
      o.keys = read_whole_file(value(), "key script");
    } else {
      fail("unknown argument \"" + a + "\" (see --help)");
    }
  }
  if (o.struc.empty() != o.param.empty()) fail("--struc and --param go together");
  if (o.struc.empty() && !o.keys) fail("give --struc and --param, or a key script (see --help)");
  if (o.seed && o.struc.empty()) fail("--seed goes with --struc and --param");
  return o;
}

// Readers' messages on standard error; no echo and no key waits.
class StderrConsole : public Console {
 public:
  explicit StderrConsole(std::string file) : file_(std::move(file)) {}
  void text(const std::string&) override {}
  void alert(const std::string& s) override {
    for (char c : s) {
      if (c == '\a') continue;
      if (c == '\n') {
        flush_line();
        continue;
      }
      line_ += c;
    }
  }
  void wait_key() override { flush_line(); }
  void clean_line(int) override {}
  ~StderrConsole() override { flush_line(); }
  int messages = 0;

 private:
  void flush_line() {
    size_t b = line_.find_first_not_of(' ');
    if (b != std::string::npos) {
      std::fprintf(stderr, "frognet-batch: %s: %s\n", file_.c_str(), line_.substr(b).c_str());
      ++messages;
    }
    line_.clear();
  }
  std::string file_;
  std::string line_;
};

FILE* open_csv(const std::string& path, const char* header) {
  if (path.empty()) return nullptr;
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) fail(format("cannot write \"%s\": %s", path.c_str(), std::strerror(errno)));
  std::fprintf(f, "%s\n", header);
  return f;
}

// Exports and figures of every generation run.
class Recorder : public RunObserver {
 public:
  Recorder(const Options& o, long long planned) : planned_(planned) {
    spikes_ = open_csv(o.spikes, "gen,cell");
    eeg_ = open_csv(o.eeg, "gen,eeg0,eeg1,eeg2,eeg3");
    agent_ = open_csv(o.agent, "gen,x,y,heading,status");
    progress_ = planned >= 20000 && isatty(2);
    start_ = std::chrono::steady_clock::now();
  }
  void begin(const System& s) { stats.begin(s); }

  void after_generation(const System& s, char status) override {
    stats.after_generation(s, status);
    const long long gen = static_cast<long long>(s.Gen);
    if (spikes_)
      for (int c = 0; c < N_C; ++c)
        if (s.net.State[c] == 0) std::fprintf(spikes_, "%lld,%d\n", gen, c);
    if (eeg_)
      std::fprintf(eeg_, "%lld,%d,%d,%d,%d\n", gen, s.disp.wave[0], s.disp.wave[1],
                   s.disp.wave[2], s.disp.wave[3]);
    if (agent_)
      std::fprintf(agent_, "%lld,%d,%d,%c,%c\n", gen, s.world.Pox, s.world.Poy, s.world.Direc,
                   status ? status : '0');
    if (progress_ && (stats.generations & 1023) == 0) show_progress();
  }

  void finish() {
    if (progress_) std::fprintf(stderr, "\r%*s\r", 70, "");
    for (FILE* f : {spikes_, eeg_, agent_}) {
      if (f && (std::ferror(f) || std::fclose(f) != 0)) fail("writing an export file failed");
    }
    spikes_ = eeg_ = agent_ = nullptr;
  }

  double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

  RunStats stats;

 private:
  void show_progress() {
    const long long generations = stats.generations;
    double frac = planned_ > 0 ? static_cast<double>(generations) / planned_ : 0;
    if (frac > 1) frac = 1;
    int filled = static_cast<int>(frac * 40);
    std::fprintf(stderr, "\r[%.*s%*s] %3d%% %lld/%lld", filled,
                 "########################################", 40 - filled, "",
                 static_cast<int>(frac * 100), generations, planned_);
    std::fflush(stderr);
  }
  FILE *spikes_ = nullptr, *eeg_ = nullptr, *agent_ = nullptr;
  long long planned_;
  bool progress_ = false;
  std::chrono::steady_clock::time_point start_;
};

void print_summary(const Recorder& rec, const System& s) {
  const RunStats& r = rec.stats;
  double secs = rec.seconds();
  double rate = secs > 0 ? r.generations / secs : 0;
  double fired = r.fired_percent();
  std::printf(
      "%lld generations in %.2f s (%.0f generations per second); %.1f%% of the cells fired "
      "per generation; the frog moved %lld times, turned %lld times left and %lld times "
      "right, collided %lld times and used up %lld rewarding squares; %d synapses have "
      "grown above weight 1.\n",
      r.generations, secs, rate, fired, r.moves, r.left_turns, r.right_turns, r.collisions,
      r.rewards, grown_synapses(s.net));
}

void load_without_dialogs(const Options& o, System& s) {
  TextReader struc, param;
  std::string error;
  if (!TextReader::load_file(o.struc, &struc, &error))
    fail(format("cannot open structure file \"%s\": %s", o.struc.c_str(), error.c_str()));
  if (!TextReader::load_file(o.param, &param, &error))
    fail(format("cannot open parameter file \"%s\": %s", o.param.c_str(), error.c_str()));
  {
    StderrConsole con(o.struc);
    read_structure(struc, s, con);
  }
  {
    StderrConsole con(o.param);
    read_params(param, s.params, con);
  }
}

void write_outputs(const Options& o, const Screen& scr, const System& s) {
  std::string error;
  if (!o.screenshot.empty() && !write_png(o.screenshot, scr.framebuffer(), &error))
    fail(format("cannot write \"%s\": %s", o.screenshot.c_str(), error.c_str()));
  if (!o.state.empty() && !write_state(o.state, s, &error))
    fail(format("cannot write \"%s\": %s", o.state.c_str(), error.c_str()));
}

}  // namespace

int batch_main(int argc, char** argv) {
  Options o = parse_args(argc, argv);
  std::vector<ScriptItem> items;
  if (o.keys) {
    std::string error;
    if (!parse_key_script(*o.keys, &items, &error)) fail("key script: " + error);
  }
  auto backend = o.keys ? std::make_unique<HeadlessBackend>(items) : std::make_unique<HeadlessBackend>();
  auto sys = std::make_unique<System>();
  System& s = *sys;
  Screen scr(*backend);
  backend->on_state = [&s](const std::string& path) {
    std::string error;
    if (!write_state(path, s, &error))
      fail(format("cannot write \"%s\": %s", path.c_str(), error.c_str()));
  };
  backend->on_error = [](const std::string& message) { fail("key script: " + message); };
  Recorder recorder(o, o.keys ? 0 : o.generations);
  try {
    if (!o.struc.empty()) {
      open_and_cold_start(scr, s);
      load_without_dialogs(o, s);
      finish_start_up(scr, s);
      if (o.seed) {
        reset_with_seed(s, *o.seed);
        redraw_world(scr, s);
      }
    } else if (start_up(scr, s) != 0) {
      scr.close();
      write_outputs(o, scr, s);
      return 0;
    }
    recorder.begin(s);
    if (o.keys) {
      main_loop(scr, s, &recorder);
    } else {
      run(scr, s, o.generations, &recorder);
    }
  } catch (const SessionEnd&) {
  }
  recorder.finish();
  write_outputs(o, scr, s);
  if (!o.keys) print_summary(recorder, s);
  return 0;
}

}  // namespace frognet
