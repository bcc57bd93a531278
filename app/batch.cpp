#include "app/batch.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/driver.h"
#include "app/export_rows.h"
#include "app/file_loading.h"
#include "app/resume.h"
#include "app/run_stats.h"
#include "app/run_summary.h"
#include "app/sha256.h"
#include "app/start_without_dialogs.h"
#include "app/state_dump.h"
#include "core/reset.h"
#include "core/scan.h"
#include "display/screen.h"
#include "files/atomic_write.h"
#include "files/file_check.h"
#include "files/param_file.h"
#include "files/struc_file.h"
#include "platform/headless.h"
#include "platform/keyscript.h"
#include "platform/png.h"

namespace frognet {

namespace {

const char* kUsage =
    "usage: frognet-batch [--struc FILE --param FILE] [--seed K] [--resume STATE.json]\n"
    "                     [--generations N] [--keys SCRIPT | --keys-file FILE]\n"
    "                     [--state FILE.json] [--screenshot FILE.png]\n"
    "                     [--spikes FILE.csv] [--eeg FILE.csv] [--agent FILE.csv]\n"
    "                     [--summary FILE.json]\n"
    "       frognet-batch --check FILE...\n"
    "\n"
    "Runs frognet without a window. With --struc and --param the two files are loaded\n"
    "without dialogs (their messages go to standard error); without them the program starts\n"
    "as frognet does, with its file dialogs answered by the key script. --generations runs\n"
    "that many generations; --keys drives the key menu with a script: characters\n"
    "stand for themselves, {ret} {esc} {bs} {up} {down} {left} {right} {f1}..{f10} are keys,\n"
    "{{ is a brace, {wait N} lets N key polls find nothing, {wait} lets polls find nothing\n"
    "until the program waits for a key, {shot F.png} and {state F.json} save the screen and\n"
    "the state. When the script is used up the session ends and the outputs are written.\n"
    "--generations N with a key script runs the N generations first, then the script.\n"
    "--summary writes the run's figures, inputs (with their SHA-256), seed and times as JSON.\n"
    "--resume goes on from a state dump written by --state instead of loading the files.\n"
    "\n"
    "--check reads each structure or parameter file as a run would and lists, with its\n"
    "line, everything the reader passes over or reads only in part. Exit status 0 when\n"
    "nothing was found, 1 when something was, 2 when a file cannot be read.\n";

struct Options {
  std::string struc, param, state, screenshot, spikes, eeg, agent, summary, resume;
  std::optional<std::string> keys;
  std::string keys_path;  // when the script came from a file
  std::vector<std::string> check;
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
    if (a == "--check") {
      if (i != 1) fail("--check goes first and takes only file names: frognet-batch --check FILE...");
      while (++i < argc) o.check.push_back(argv[i]);
      if (o.check.empty()) fail("--check needs the files to check (see --help)");
      return o;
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
    else if (a == "--summary") o.summary = value();
    else if (a == "--resume") o.resume = value();
    else if (a == "--generations") o.generations = whole_number("--generations", value(), 1LL << 62);
    else if (a == "--seed") o.seed = static_cast<int>(whole_number("--seed", value(), MAX_SEED));
    else if (a == "--keys") {
      if (o.keys) fail("give the key script once, with --keys or --keys-file");
      o.keys = value();
    } else if (a == "--keys-file") {
      if (o.keys) fail("give the key script once, with --keys or --keys-file");
      o.keys_path = value();
      o.keys = read_whole_file(o.keys_path, "key script");
    } else {
      fail("unknown argument \"" + a + "\" (see --help)");
    }
  }
  if (o.struc.empty() != o.param.empty()) fail("--struc and --param go together");
  if (!o.resume.empty() && !o.struc.empty()) fail("--resume takes the place of --struc and --param");
  if (!o.resume.empty() && o.seed) fail("--seed goes with --struc and --param, not with --resume");
  if (o.struc.empty() && o.resume.empty() && !o.keys)
    fail("give --struc and --param, or a key script (see --help)");
  if (o.seed && o.struc.empty()) fail("--seed goes with --struc and --param");
  if (o.generations > 0 && o.keys && o.struc.empty() && o.resume.empty())
    fail("--generations with a key script needs --struc and --param: the generations run "
         "before the script, and the file dialogs would come first");
  return o;
}


// "  1:05 left" at the pace so far; nothing before the pace is known.
std::string time_left(double elapsed, long long done, long long planned) {
  if (done <= 0 || elapsed < 0.5 || planned <= done) return "";
  const double left = elapsed / static_cast<double>(done) * static_cast<double>(planned - done);
  const long long secs = std::llround(left);
  if (secs >= 3600)
    return format("  %lld:%02lld:%02lld left   ", secs / 3600, secs / 60 % 60, secs % 60);
  return format("  %lld:%02lld left   ", secs / 60, secs % 60);
}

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
    spikes_ = open_csv(o.spikes, SPIKES_CSV_HEADER);
    eeg_ = open_csv(o.eeg, EEG_CSV_HEADER);
    agent_ = open_csv(o.agent, AGENT_CSV_HEADER);
    progress_ = planned >= 20000 && isatty(2);
    start_ = std::chrono::steady_clock::now();
  }
  void begin(const System& s) { stats.begin(s); }

  void after_generation(const System& s, char status) override {
    stats.after_generation(s, status);
    const long long gen = static_cast<long long>(s.Gen);
    char row[EXPORT_ROW_MAX];
    if (spikes_)
      for (int c = 0; c < N_C; ++c)
        if (s.net.State[c] == 0) std::fwrite(row, 1, spike_row(row, gen, c), spikes_);
    if (eeg_) std::fwrite(row, 1, eeg_row(row, gen, s.disp.wave), eeg_);
    if (agent_)
      std::fwrite(row, 1, agent_row(row, gen, s.world.Pox, s.world.Poy, s.world.Direc, status),
                  agent_);
    if (progress_ && (stats.generations & 1023) == 0) show_progress();
  }

  void finish() {
    if (progress_) std::fprintf(stderr, "\r%*s\r", 90, "");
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
    std::fprintf(stderr, "\r[%.*s%*s] %3d%% %lld/%lld%s", filled,
                 "########################################", 40 - filled, "",
                 static_cast<int>(frac * 100), generations, planned_,
                 time_left(seconds(), generations, planned_).c_str());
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

// The two files are read whole first, so one that cannot be opened stops the program
// before anything is loaded.
LoadFindings load_without_dialogs(const Options& o, Screen& scr, System& s) {
  TextReader struc, param;
  std::string error;
  if (!read_both_files(o.struc, o.param, &struc, &param, &error)) fail(error);
  return start_without_dialogs(scr, s, o.struc, struc, o.param, param, o.seed,
                               stderr_sinks("frognet-batch"));
}

// --check: every file through the reader of its kind; the findings on standard output.
int check_files(const std::vector<std::string>& files) {
  int status = 0;
  for (const std::string& path : files) {
    FileCheck check;
    std::string error;
    if (!check_file(path, &check, &error)) {
      std::fprintf(stderr, "frognet-batch: cannot read \"%s\": %s\n", path.c_str(),
                   error.c_str());
      status = 2;
      continue;
    }
    const size_t n = check.findings.size();
    std::printf("%s: %s, %s\n", path.c_str(),
                check.kind == FileKind::unknown ? "no structure or parameter file"
                                                : kind_name(check.kind),
                n == 0 ? "nothing passed over"
                       : format("%zu finding%s", n, n == 1 ? "" : "s").c_str());
    std::fputs(format_findings(path, check).c_str(), stdout);
    if (n > 0 && status == 0) status = 1;
  }
  return status;
}

std::string digest_or_fail(const std::string& path) {
  std::string hex, error;
  if (!sha256_of_file(path, &hex, &error))
    fail(format("cannot read \"%s\" for the summary: %s", path.c_str(), error.c_str()));
  return hex;
}

void write_summary(const Options& o, RunSummary& run, const LoadFindings& found,
                   const Recorder& rec, const System& s) {
  if (o.summary.empty()) return;
  if (!o.struc.empty()) {
    run.inputs.push_back({"structure", o.struc, digest_or_fail(o.struc), found.structure});
    run.inputs.push_back({"parameters", o.param, digest_or_fail(o.param), found.parameters});
  }
  if (!o.resume.empty())
    run.inputs.push_back({"state dump", o.resume, digest_or_fail(o.resume), 0});
  if (o.keys)
    run.inputs.push_back({"key script", o.keys_path,
                          o.keys_path.empty() ? sha256_of_text(*o.keys)
                                              : digest_or_fail(o.keys_path), 0});
  run.seed = s.gen.SEED;
  run.end_time = utc_now();
  run.seconds = rec.seconds();
  if (!replace_file(o.summary, summary_json(run, rec.stats, s)))
    fail(format("cannot write \"%s\": %s", o.summary.c_str(), std::strerror(errno)));
}

void resume_or_fail(const std::string& path, Screen& scr, System& s) {
  std::string error;
  if (!read_state_dump(read_whole_file(path, "state dump"), s, &error))
    fail(format("cannot resume from \"%s\": %s", path.c_str(), error.c_str()));
  draw_resumed_screen(scr, s);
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
  if (!o.check.empty()) return check_files(o.check);
  RunSummary summary;
  summary.command_line.assign(argv, argv + argc);
  summary.start_time = utc_now();
  summary.generations_asked = o.generations;
  std::vector<ScriptItem> items;
  if (o.keys) {
    std::string error;
    if (!parse_key_script(*o.keys, &items, &error)) fail("key script: " + error);
    // The generations asked for run first; the script's first key is typed when the key
    // menu next waits, so that it does not end the run as a key pressed during it would.
    if (o.generations > 0) items.insert(items.begin(), ScriptItem{ScriptItem::Kind::WaitForKey, {}, 0, {}});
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
  Recorder recorder(o, o.generations);
  LoadFindings found;
  try {
    if (!o.resume.empty()) {
      resume_or_fail(o.resume, scr, s);
    } else if (!o.struc.empty()) {
      found = load_without_dialogs(o, scr, s);
    } else if (start_up(scr, s) != 0) {
      scr.close();
      write_outputs(o, scr, s);
      summary.exit_reason = "quit in a file dialog";
      write_summary(o, summary, found, recorder, s);
      return 0;
    }
    recorder.begin(s);
    if (o.generations > 0 || !o.keys) {
      run(scr, s, o.generations, &recorder);
      summary.exit_reason = "generations done";
    }
    if (o.keys) {
      summary.exit_reason = "key script used up";
      main_loop(scr, s, &recorder);
      summary.exit_reason = "Esc in the key menu";
    }
  } catch (const SessionEnd&) {
  }
  recorder.finish();
  write_outputs(o, scr, s);
  write_summary(o, summary, found, recorder, s);
  if (o.generations > 0 || !o.keys) print_summary(recorder, s);
  return 0;
}

}  // namespace frognet
