/*
 * Runs the simulation from the command line without a window. parse_args turns the arguments into
 * Options or ends the program; batch_main then builds a headless backend, a System and a Screen,
 * and fills the System from a state dump, from the two files or through start_up. A Recorder
 * watches the run as its observer and writes the CSV rows generation by generation. A SessionEnd
 * thrown while loading or running is a normal end: the exports are closed and the screenshot and
 * state are still written. Errors go through fail, which exits with code 2.
 */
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
#include "app/export_rows.h"
#include "app/resume.h"
#include "app/run_stats.h"
#include "app/start_without_dialogs.h"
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
    "usage: frognet-batch [--struc FILE --param FILE] [--seed K] [--resume STATE.json]\n"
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
    "the state. When the script is used up the session ends and the outputs are written.\n"
    "--resume goes on from a state dump written by --state instead of loading the files.\n";

struct Options {
  std::string struc, param, state, screenshot, spikes, eeg, agent, resume;
  // Optional, so that a script that was given can be told from none at all; its presence selects
  // main_loop over run.
  std::optional<std::string> keys;
  long long generations = 0;
  // Left empty when not given, and handed on in that form to start_without_dialogs.
  std::optional<int> seed;
};

// std::exit does not unwind the stack, so the locals of batch_main, among them the recorder and
// the backend, are not destroyed. Callers can rely on it not returning and need no error path
// after it.
[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "frognet-batch: %s\n", message.c_str());
  std::exit(2);
}

// Accepts the text only if the scan consumed every character: if it stops after "12" in "12x",
// used is 2 against a length of 3 and the option is refused. Empty text is refused by used == 0,
// and both 0 and max are allowed.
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
  // 16 << 20 is 16777216 bytes. The same limit holds for state dumps, which resume_or_fail reads
  // through this function.
  constexpr size_t MAX_SCRIPT_BYTES = size_t{16} << 20;
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(format("cannot open %s \"%s\": %s", what, path.c_str(), std::strerror(errno)));
  std::string text;
  char buf[65536];
  // The last read usually comes up short and sets the stream's fail state although it delivered
  // bytes, so gcount is tested too; without it the tail of the file would be lost. The next read
  // then delivers nothing and ends the loop.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<size_t>(in.gcount()));
    // Tested after each chunk, so the text outgrows the limit by at most one buffer before the
    // program stops.
    if (text.size() > MAX_SCRIPT_BYTES)
      fail(format("%s \"%s\" is larger than %zu MiB", what, path.c_str(), MAX_SCRIPT_BYTES >> 20));
  }
  if (in.bad()) fail(format("cannot read %s \"%s\": %s", what, path.c_str(), std::strerror(errno)));
  return text;
}

// Reads the arguments from left to right and checks the combinations at the end, so the order of
// options does not matter. An option repeated later replaces the earlier value, except for the key
// script, which may be given once in either form.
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
    // Takes the next argument and moves i past it, so the loop does not read the value as an
    // option. It must therefore be called exactly once per option.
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
    else if (a == "--resume") o.resume = value();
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
  // The two tests differ when exactly one of the names is present. From here on, checking struc
  // alone tells whether both files were given.
  if (o.struc.empty() != o.param.empty()) fail("--struc and --param go together");
  if (!o.resume.empty() && !o.struc.empty()) fail("--resume takes the place of --struc and --param");
  if (!o.resume.empty() && o.seed) fail("--seed goes with --struc and --param, not with --resume");
  if (o.struc.empty() && o.resume.empty() && !o.keys)
    fail("give --struc and --param, or a key script (see --help)");
  // Reached with a seed but no files when a key script was given; the files are then loaded by
  // start_up, which takes no seed.
  if (o.seed && o.struc.empty()) fail("--seed goes with --struc and --param");
  return o;
}

// An empty path means the export was not asked for and gives a null pointer, which the Recorder
// tests before each use. An existing file is emptied.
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
  // Opens the exports on construction, which batch_main does before loading, so an unwritable path
  // stops the program before any simulation. The clock starts here as well.
  Recorder(const Options& o, long long planned) : planned_(planned) {
    spikes_ = open_csv(o.spikes, SPIKES_CSV_HEADER);
    eeg_ = open_csv(o.eeg, EEG_CSV_HEADER);
    agent_ = open_csv(o.agent, AGENT_CSV_HEADER);
    // The bar is for long runs with standard error on a terminal, so redirected output gets no
    // carriage returns. With a key script planned is 0 and no bar appears.
    progress_ = planned >= 20000 && isatty(2);
    start_ = std::chrono::steady_clock::now();
  }
  void begin(const System& s) { stats.begin(s); }

  // Updates the figures first, because the progress test below uses the new generation count. The
  // row functions fill the shared buffer and return the length to write.
  void after_generation(const System& s, char status) override {
    stats.after_generation(s, status);
    const long long gen = static_cast<long long>(s.Gen);
    char row[EXPORT_ROW_MAX];
    // A cell whose State is 0 after the generation gets a spike row; other cells leave no trace in
    // that file.
    if (spikes_)
      for (int c = 0; c < N_C; ++c)
        if (s.net.State[c] == 0) std::fwrite(row, 1, spike_row(row, gen, c), spikes_);
    if (eeg_) std::fwrite(row, 1, eeg_row(row, gen, s.disp.wave), eeg_);
    if (agent_)
      std::fwrite(row, 1, agent_row(row, gen, s.world.Pox, s.world.Poy, s.world.Direc, status),
                  agent_);
    // The mask lets through multiples of 1024, so the terminal is not redrawn in each generation.
    if (progress_ && (stats.generations & 1023) == 0) show_progress();
  }

  // Must run before the program reports success: buffered rows may reach the disk only at fclose,
  // so a full disk can show up there. ferror catches failures of earlier writes.
  void finish() {
    // Overwrites the bar with 70 blanks and returns to the line start, so later messages begin on
    // a clean line.
    if (progress_) std::fprintf(stderr, "\r%*s\r", 70, "");
    for (FILE* f : {spikes_, eeg_, agent_}) {
      if (f && (std::ferror(f) || std::fclose(f) != 0)) fail("writing an export file failed");
    }
    // The closed files must not be written or closed again.
    spikes_ = eeg_ = agent_ = nullptr;
  }

  double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

  RunStats stats;

 private:
  // Draws a bar 40 columns wide. With 25000 planned and 5120 done, frac is 0.2048, so 8 marks, 32
  // blanks and 20% are shown.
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

// The time runs from the recorder's construction to this call, so it takes in loading and the
// writing of outputs. The rate is 0 if no time has passed, which avoids a division by zero.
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

// The two files are read whole first, so one that cannot be opened stops the program
// before anything is loaded.
void load_without_dialogs(const Options& o, Screen& scr, System& s) {
  TextReader struc, param;
  std::string error;
  if (!TextReader::load_file(o.struc, &struc, &error))
    fail(format("cannot open structure file \"%s\": %s", o.struc.c_str(), error.c_str()));
  if (!TextReader::load_file(o.param, &param, &error))
    fail(format("cannot open parameter file \"%s\": %s", o.param.c_str(), error.c_str()));
  start_without_dialogs(scr, s, o.struc, struc, o.param, param, o.seed,
                        [](const std::string& file, const std::string& line) {
                          std::fprintf(stderr, "frognet-batch: %s: %s\n", file.c_str(),
                                       line.c_str());
                        });
}

// Restores the state first and draws afterwards, since the screen is drawn from the restored
// System.
void resume_or_fail(const std::string& path, Screen& scr, System& s) {
  std::string error;
  if (!read_state_dump(read_whole_file(path, "state dump"), s, &error))
    fail(format("cannot resume from \"%s\": %s", path.c_str(), error.c_str()));
  draw_resumed_screen(scr, s);
}

// Called after the session, so both files show the final state. The screenshot comes first; if it
// fails, the program exits before the state is written.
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
  // The script is parsed before the backend exists, so a mistake in it stops the program before
  // anything is loaded.
  std::vector<ScriptItem> items;
  if (o.keys) {
    std::string error;
    if (!parse_key_script(*o.keys, &items, &error)) fail("key script: " + error);
  }
  // The backend is declared before the Screen that refers to it, so it is destroyed after it.
  auto backend = o.keys ? std::make_unique<HeadlessBackend>(items) : std::make_unique<HeadlessBackend>();
  auto sys = std::make_unique<System>();
  System& s = *sys;
  Screen scr(*backend);
  // Serves state requests in the middle of a session; s is captured by reference, so the dump
  // shows the state at that moment.
  backend->on_state = [&s](const std::string& path) {
    std::string error;
    if (!write_state(path, s, &error))
      fail(format("cannot write \"%s\": %s", path.c_str(), error.c_str()));
  };
  backend->on_error = [](const std::string& message) { fail("key script: " + message); };
  Recorder recorder(o, o.keys ? 0 : o.generations);
  try {
    if (!o.resume.empty()) {
      resume_or_fail(o.resume, scr, s);
    } else if (!o.struc.empty()) {
      load_without_dialogs(o, scr, s);
    } else if (start_up(scr, s) != 0) {
      // A nonzero result from start_up ends the session before any generation: the requested
      // outputs are written, but no summary is printed.
      scr.close();
      write_outputs(o, scr, s);
      return 0;
    }
    // Gives the statistics their starting point, so it must come after loading and before the
    // first generation.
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
