#include "programs/batch.h"

#include <unistd.h>

#include <csignal>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "ui/driver.h"
#include "io/export_rows.h"
#include "io/file_loading.h"
#include "io/resume.h"
#include "model/run_stats.h"
#include "io/run_summary.h"
#include "io/sha256.h"
#include "ui/start_without_dialogs.h"
#include "io/state_dump.h"
#include "model/reset.h"
#include "io/scan.h"
#include "ui/screen.h"
#include "io/file_check.h"
#include "io/output_check.h"
#include "io/param_file.h"
#include "io/safe_write.h"
#include "io/struc_file.h"
#include "io/text_reader.h"
#include "model/error.h"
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
    "       frognet-batch --help | --version\n"
    "\n"
    "Runs frognet without a window. With --struc and --param the two files are loaded\n"
    "without dialogs (their messages go to standard error); without them the program starts\n"
    "as frognet does, with its file dialogs answered by the key script. With the files,\n"
    "--seed K does what a warm reset with the typed seed K (0 to 32767) does.\n"
    "--generations runs that many generations; --keys drives the key menu with a script\n"
    "(--keys-file reads it from a file): characters stand for themselves, {ret} {esc} {bs}\n"
    "{up} {down} {left} {right} {f1}..{f10} {tab} {home} {end} {pgup} {pgdn} {ins} {del}\n"
    "are keys, {{ is a brace, {wait N} lets N key polls find nothing, {wait} lets polls\n"
    "find nothing until the program waits for a key, {shot F.png} and {state F.json} save\n"
    "the screen and the state. When the script is used up the session ends and the outputs\n"
    "are written.\n"
    "--generations N with a key script runs the N generations first, then the script.\n"
    "--state writes the state dump, --screenshot the screen as PNG; --spikes, --eeg and\n"
    "--agent export a row per spike or generation as CSV.\n"
    "--summary writes the run's figures, inputs (with their SHA-256), seed and times as JSON.\n"
    "--resume goes on from a state dump written by --state instead of loading the files.\n"
    "Exit status 0 when done, 1 when an output (or standard output) could not be written,\n"
    "2 for bad arguments, files or scripts (nothing is run), 130 or 143 when stopped by\n"
    "SIGINT or SIGTERM.\n"
    "\n"
    "--check reads each structure or parameter file as a run would and lists, with its\n"
    "line, everything the reader passes over or reads only in part. Exit status 0 when\n"
    "nothing was found, 1 when something was, 2 when a file cannot be read.\n";

struct Options {
  std::string struc, param, state, screenshot, spikes, eeg, agent, summary, resume;
  std::optional<std::string> keys;
  std::string keys_file;  // read once the outputs are checked
  std::vector<std::string> check;
  long long generations = 0;
  std::optional<int> seed;
  bool answered = false;  // --help or --version: said, nothing more to do
};

// Bad arguments, files or scripts: batch_main says so and exits 2 (nothing is run).
[[noreturn]] void fail(const std::string& message) { throw InputError(message); }

// Standard output that cannot take the summary is a failure like any other output.
int finish_stdout(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "frognet-batch: cannot write to standard output: %s\n",
                 std::strerror(errno));
    return status == 0 ? 1 : status;
  }
  return status;
}

long long whole_number(const char* option, const char* text, long long max) {
  long long v = 0;
  bool fits = false;
  size_t used = scan_int(text, &v, &fits);
  if (used == 0 || used != std::strlen(text) || v < 0 || v > max)
    fail(format("%s takes a whole number from 0 to %lld, not \"%s\"", option, max, text));
  return v;
}

// A key script is read whole, up to a limit, so that a file without end cannot fill the
// memory; it must be a regular file.
std::string read_key_script(const std::string& path) {
  constexpr size_t MAX_SCRIPT_BYTES = size_t{16} << 20;
  try {
    return TextReader::read_regular_file(path, MAX_SCRIPT_BYTES, "key script");
  } catch (const FileError& e) {
    if (e.reason() != std::strerror(EFBIG)) throw;
    fail(format("key script \"%s\" is larger than %zu MiB", path.c_str(), MAX_SCRIPT_BYTES >> 20));
  }
}

Options parse_args(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      o.answered = true;
      return o;
    }
    if (a == "--version") {
      std::printf("frognet-batch %s\n", FROGNET_VERSION);
      o.answered = true;
      return o;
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
      o.keys_file = value();
      o.keys = std::string();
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

struct NamedPath {
  const char* what;
  std::string path;
};

void check_output(const NamedPath& out, const std::vector<NamedPath>& inputs) {
  const std::string problem = output_problem(out.path);
  if (!problem.empty())
    fail(format("cannot write %s \"%s\": %s", out.what, out.path.c_str(), problem.c_str()));
  for (const NamedPath& in : inputs)
    if (!in.path.empty() && same_file(out.path, in.path))
      fail(format("%s \"%s\" is the same file as the %s \"%s\": writing it would destroy that input", out.what,
                  out.path.c_str(), in.what, in.path.c_str()));
}

std::vector<NamedPath> inputs_of(const Options& o) {
  return {{"structure file", o.struc},
          {"parameter file", o.param},
          {"key script", o.keys_file},
          {"state dump", o.resume}};
}

// Every output is checked before any input is read: it can be written, it is no input,
// and no two outputs are one file.
void check_outputs(const Options& o) {
  const std::vector<NamedPath> inputs = inputs_of(o);
  const NamedPath outputs[] = {{"--state", o.state},   {"--screenshot", o.screenshot},
                               {"--spikes", o.spikes}, {"--eeg", o.eeg},
                               {"--agent", o.agent},   {"--summary", o.summary}};
  for (size_t i = 0; i < std::size(outputs); ++i) {
    if (outputs[i].path.empty()) continue;
    check_output(outputs[i], inputs);
    for (size_t k = 0; k < i; ++k)
      if (!outputs[k].path.empty() && same_file(outputs[i].path, outputs[k].path))
        fail(format("%s and %s name the same file \"%s\"", outputs[k].what, outputs[i].what,
                    outputs[i].path.c_str()));
  }
}

// The screenshots and dumps a key script asks for, likewise (one of them may come back
// several times: each one replaces the last).
void check_script_outputs(const Options& o, const KeyScript& script) {
  const std::vector<NamedPath> inputs = inputs_of(o);
  std::set<std::string> checked;
  for (size_t pos = 0; !script.at_end(pos);) {
    const KeyScript::Step it = script.step_at(&pos);
    const bool shot = it.kind == ScriptItem::Kind::Shot;
    if ((shot || it.kind == ScriptItem::Kind::State) && checked.insert(it.path).second)
      check_output({shot ? "{shot}" : "{state}", it.path}, inputs);
  }
}

// SIGINT and SIGTERM end a run after the generation in progress; a second one ends the
// program at once.
volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void on_stop_signal(int sig) {
  if (g_stop_signal != 0) {
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  g_stop_signal = sig;
}

void catch_stop_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// The headless backend that ends the session at the next key request once a stop signal
// came: every run asks after each generation, every menu before each key.
class StoppableBackend : public HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  KeyEvent wait_key(const Framebuffer& fb) override {
    check();
    return HeadlessBackend::wait_key(fb);
  }
  bool key_waiting(const Framebuffer& fb) override {
    check();
    return HeadlessBackend::key_waiting(fb);
  }

 private:
  static void check() {
    if (g_stop_signal != 0) throw Interrupted(g_stop_signal);
  }
};

// An export that could not be written stops the run after the generation that failed.
struct ExportFailed {
  std::string path;
};


// "  1:05 left" at the pace so far; nothing before the pace is known.
std::string time_left(double elapsed, long long done, long long planned) {
  if (done <= 0 || elapsed < 0.5 || planned <= done) return "";
  const double left = elapsed / static_cast<double>(done) * static_cast<double>(planned - done);
  const long long secs = std::llround(left);
  if (secs >= 3600)
    return format("  %lld:%02lld:%02lld left   ", secs / 3600, secs / 60 % 60, secs % 60);
  return format("  %lld:%02lld left   ", secs / 60, secs % 60);
}

// Exports and figures of every generation run. Each export is streamed into a temporary
// file beside its target and put in place at the end, so that nobody reads half a table.
class Recorder : public RunObserver {
 public:
  explicit Recorder(long long planned) : planned_(planned) {}

  // False when an export cannot be started (reported through the write failure listener).
  bool open(const Options& o) {
    const std::pair<const std::string*, const char*> exports[] = {
        {&o.spikes, SPIKES_CSV_HEADER}, {&o.eeg, EEG_CSV_HEADER}, {&o.agent, AGENT_CSV_HEADER}};
    SafeWriter* writers[] = {&spikes_, &eeg_, &agent_};
    for (size_t i = 0; i < std::size(exports); ++i) {
      if (exports[i].first->empty()) continue;
      if (!writers[i]->open(*exports[i].first)) return false;
      writers[i]->write(std::string(exports[i].second) + "\n");
    }
    progress_ = planned_ >= 20000 && isatty(2);
    start_ = std::chrono::steady_clock::now();
    return true;
  }
  void begin(System& s) { stats.begin(s); }

  void after_generation(const System& s, char status) override {
    stats.after_generation(s, status);
    const long long gen = static_cast<long long>(s.Gen);
    char row[EXPORT_ROW_MAX];
    if (spikes_.is_open())
      for (int c = 0; c < N_C; ++c)
        if (s.net.State[c] == 0) spikes_.write(std::string_view(row, spike_row(row, gen, c)));
    if (eeg_.is_open()) eeg_.write(std::string_view(row, eeg_row(row, gen, s.disp.wave)));
    if (agent_.is_open())
      agent_.write(std::string_view(
          row, agent_row(row, gen, s.world.Pox, s.world.Poy, s.world.Direc, status)));
    if (progress_ && (stats.session_generations & 1023) == 0) show_progress();
    // A failed writer has closed: every export holds this generation or none of it.
    for (const SafeWriter* w : {&spikes_, &eeg_, &agent_})
      if (!w->error().empty()) throw ExportFailed{w->path()};
  }

  // Puts every export that has not failed in place (a failure is told to the listener).
  void finish() {
    if (progress_) std::fprintf(stderr, "\r%*s\r", 90, "");
    progress_ = false;
    for (SafeWriter* w : {&spikes_, &eeg_, &agent_})
      if (w->is_open()) w->commit();
  }

  double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

  RunStats stats;

 private:
  void show_progress() {
    const long long generations = stats.session_generations;
    double frac = planned_ > 0 ? static_cast<double>(generations) / planned_ : 0;
    if (frac > 1) frac = 1;
    int filled = static_cast<int>(frac * 40);
    std::fprintf(stderr, "\r[%.*s%*s] %3d%% %lld/%lld%s", filled,
                 "########################################", 40 - filled, "",
                 static_cast<int>(frac * 100), generations, planned_,
                 time_left(seconds(), generations, planned_).c_str());
    std::fflush(stderr);
  }
  SafeWriter spikes_, eeg_, agent_;
  long long planned_;
  bool progress_ = false;
  // Set again when the exports open; the session's start for one that ends before.
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The figures are the state's counters (since the last reset, across resumes); the rate
// is this session's.
void print_summary(const Recorder& rec, const System& s) {
  const RunCounts& r = s.counts;
  double secs = rec.seconds();
  double rate = secs > 0 ? static_cast<double>(rec.stats.session_generations) / secs : 0;
  double fired = fired_percent(r);
  std::printf(
      "%lld generations in %.2f s (%.0f generations per second); %.1f%% of the cells fired "
      "per generation; the frog moved %lld times, turned %lld times left and %lld times "
      "right, collided %lld times and used up %lld rewarding squares; %d synapses have "
      "grown above weight 1.\n",
      static_cast<long long>(r.generations), secs, rate, fired,
      static_cast<long long>(r.moves), static_cast<long long>(r.left_turns),
      static_cast<long long>(r.right_turns), static_cast<long long>(r.collisions),
      static_cast<long long>(r.rewards), grown_synapses(s.net));
}

// The SHA-256 of each input as it was read: the summary names the bytes the run used,
// whatever becomes of the files during the run.
struct InputDigests {
  std::string structure, parameters, state_dump, key_script;
};

// The two files are read whole first, so one that cannot be opened stops the program
// before anything is loaded.
LoadFindings load_without_dialogs(const Options& o, Screen& scr, System& s,
                                  InputDigests* digests) {
  TextReader struc, param;
  const bool hash = !o.summary.empty();
  read_both_files(o.struc, o.param, &struc, &param, hash ? &digests->structure : nullptr,
                  hash ? &digests->parameters : nullptr);
  return start_without_dialogs(scr, s, o.struc, struc, o.param, param, o.seed,
                               stderr_sinks("frognet-batch"));
}

// --check: every file through the reader of its kind; the findings on standard output.
int check_files(const std::vector<std::string>& files) {
  int status = 0;
  for (const std::string& path : files) {
    FileCheck check;
    try {
      check = check_file(path);
    } catch (const FileError& e) {
      // Said, and the other files are still checked.
      std::fprintf(stderr, "frognet-batch: %s\n", e.what());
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

void write_summary(const Options& o, RunSummary& run, const LoadFindings& found,
                   const InputDigests& digests, const Recorder& rec, const System& s) {
  if (o.summary.empty()) return;
  if (!o.struc.empty()) {
    run.inputs.push_back({"structure", o.struc, digests.structure, found.structure});
    run.inputs.push_back({"parameters", o.param, digests.parameters, found.parameters});
  }
  if (!o.resume.empty()) run.inputs.push_back({"state dump", o.resume, digests.state_dump, 0});
  if (!digests.key_script.empty())
    run.inputs.push_back({"key script", o.keys_file, digests.key_script, 0});
  run.seed = s.gen.SEED;
  run.end_time = utc_now();
  run.seconds = rec.seconds();
  // A failure is told to the write failure listener.
  write_file_safely(o.summary, summary_json(run, rec.stats, s));
}

void resume_or_fail(const Options& o, Screen& scr, System& s, InputDigests* digests) {
  const std::string& path = o.resume;
  const std::string text = read_input_file("state dump", path);
  if (!o.summary.empty()) digests->state_dump = sha256_of_text(text);
  std::string error;
  if (!read_state_dump(text, s, &error))
    fail(format("cannot resume from \"%s\": %s", path.c_str(), error.c_str()));
  draw_resumed_screen(scr, s);
}

// A failure is told to the write failure listener.
void write_outputs(const Options& o, const Screen& scr, const System& s) {
  if (!o.screenshot.empty()) write_png(o.screenshot, scr.framebuffer(), nullptr);
  if (!o.state.empty()) write_state(o.state, s, nullptr);
}

const char* signal_name(int sig) { return sig == SIGTERM ? "SIGTERM" : "SIGINT"; }

int run_batch(int argc, char** argv) {
  Options o = parse_args(argc, argv);
  if (o.answered) return finish_stdout(0);
  if (!o.check.empty()) return finish_stdout(check_files(o.check));
  RunSummary summary;
  summary.command_line.assign(argv, argv + argc);
  summary.start_time = utc_now();
  summary.generations_asked = o.generations;
  check_outputs(o);
  if (!o.keys_file.empty()) o.keys = read_key_script(o.keys_file);
  const bool with_keys = o.keys.has_value();
  KeyScript script;
  InputDigests digests;
  if (o.keys) {
    script = parse_key_script(*o.keys);  // a malformed script: InputError, exit 2
    if (!o.summary.empty()) digests.key_script = sha256_of_text(*o.keys);
    o.keys.reset();  // parsed: the text is no longer needed
    check_script_outputs(o, script);
    // The generations asked for run first; the script's first key is typed when the key
    // menu next waits, so that it does not end the run as a key pressed during it would.
    if (o.generations > 0) script.prepend(ScriptItem{ScriptItem::Kind::WaitForKey, 0, {}});
  }

  // Every failed write is said on standard error, and makes the exit status 1.
  bool write_failed = false;
  set_write_failure_listener([&write_failed](const std::string& path, const std::string& why) {
    std::fprintf(stderr, "frognet-batch: cannot write \"%s\": %s\n", path.c_str(), why.c_str());
    write_failed = true;
  });
  struct ListenerReset {
    ~ListenerReset() { set_write_failure_listener(nullptr); }
  } listener_reset;
  catch_stop_signals();

  auto backend = with_keys ? std::make_unique<StoppableBackend>(std::move(script))
                           : std::make_unique<StoppableBackend>();
  auto sys = std::make_unique<System>();
  System& s = *sys;
  Screen scr(*backend);
  backend->on_state = [&s](const std::string& path) { write_state(path, s, nullptr); };
  // A screenshot that failed is reported by the listener; the session goes on.
  backend->on_error = [](const std::string&) {};
  Recorder recorder(o.generations);
  LoadFindings found;
  std::string stopped;
  int status = 0;
  // A script used up in a file dialog ends the session there, before the key menu.
  if (with_keys) summary.exit_reason = "key script used up";
  try {
    if (!o.resume.empty()) {
      resume_or_fail(o, scr, s, &digests);
    } else if (!o.struc.empty()) {
      found = load_without_dialogs(o, scr, s, &digests);
    } else if (start_up(scr, s) != 0) {
      scr.close();
      write_outputs(o, scr, s);
      summary.exit_reason = "quit in a file dialog";
      write_summary(o, summary, found, digests, recorder, s);
      return finish_stdout(write_failed ? 1 : 0);
    }
    // Opened once the inputs are read: a refused input leaves no file begun.
    if (!recorder.open(o)) return 1;
    recorder.begin(s);
    if (o.generations > 0 || !with_keys) {
      run(scr, s, o.generations, &recorder);
      summary.exit_reason = "generations done";
    }
    if (with_keys) {
      summary.exit_reason = "key script used up";
      main_loop(scr, s, &recorder);
      summary.exit_reason = "Esc in the key menu";
    }
  } catch (const SessionEnd&) {
  } catch (const Interrupted& e) {
    status = 128 + e.signal();
    stopped = format("stopped by %s after generation %lld", signal_name(e.signal()),
                     static_cast<long long>(s.Gen));
  } catch (const ExportFailed& e) {
    status = 1;
    stopped = format("the run stopped after generation %lld: \"%s\" could not be written",
                     static_cast<long long>(s.Gen), e.path.c_str());
  }
  recorder.finish();
  write_outputs(o, scr, s);
  if (!stopped.empty()) {
    summary.exit_reason = stopped;
    std::fprintf(stderr, "frognet-batch: %s\n", stopped.c_str());
  }
  write_summary(o, summary, found, digests, recorder, s);
  if (o.generations > 0 || !with_keys) {
    if (!stopped.empty()) std::printf("%c%s; ", std::toupper(stopped[0]), stopped.c_str() + 1);
    print_summary(recorder, s);
  }
  if (write_failed) status = 1;
  return finish_stdout(status);
}

}  // namespace

// The program's main: every error that reaches it is one message and exit status 2.
int batch_main(int argc, char** argv) {
  try {
    return run_batch(argc, argv);
  } catch (const Error& e) {
    std::fprintf(stderr, "frognet-batch: %s\n", e.what());
    return finish_stdout(2);
  }
}

}  // namespace frognet
