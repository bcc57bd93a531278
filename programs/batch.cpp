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
#include "model/synapse_sets.h"
#include "programs/batch_args.h"
#include "programs/summary_line.h"
#include "platform/headless.h"
#include "platform/keyscript.h"
#include "platform/png.h"
#include "platform/recorder.h"
#include "programs/recording.h"

namespace frognet {

namespace {

using Options = BatchOptions;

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

// "s.png", "S.PNG": the screenshot is PNG data, so its name says so.
bool has_png_extension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() <= 4) return false;  // ".png" alone names no image
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".png";
}

Options parse_args(int argc, char** argv) {
  BatchArgs args = parse_batch_args(argc, argv);
  switch (args.outcome) {
    case BatchArgs::Outcome::help:
      std::fputs(args.text.c_str(), stdout);
      args.options.answered = true;
      break;
    case BatchArgs::Outcome::version:
      std::printf("frognet-batch %s\n", FROGNET_VERSION);
      args.options.answered = true;
      break;
    case BatchArgs::Outcome::refused:
      fail(args.text);
    case BatchArgs::Outcome::run:
    case BatchArgs::Outcome::check:
      break;
  }
  return std::move(args.options);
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
                               {"--agent", o.agent},   {"--summary", o.summary},
                               {"--record", o.record.path}, {"--weights", o.weights}};
  for (size_t i = 0; i < std::size(outputs); ++i) {
    if (outputs[i].path.empty()) continue;
    check_output(outputs[i], inputs);
    for (size_t k = 0; k < i; ++k)
      if (!outputs[k].path.empty() && same_file(outputs[i].path, outputs[k].path))
        fail(format("%s and %s name the same file \"%s\"", outputs[k].what, outputs[i].what,
                    outputs[i].path.c_str()));
  }
  // After those checks: an output that would destroy an input is the graver fault.
  if (!o.screenshot.empty() && !has_png_extension(o.screenshot))
    fail(format("--screenshot writes a PNG image: give it a name ending in .png, not \"%s\"",
                o.screenshot.c_str()));
}

// The screenshots and dumps a key script asks for, likewise (one of them may come back
// several times: each one replaces the last).
void check_script_outputs(const Options& o, const KeyScript& script) {
  const std::vector<NamedPath> inputs = inputs_of(o);
  std::set<std::string> checked;
  for (size_t pos = 0; !script.at_end(pos);) {
    const KeyScript::Step it = script.step_at(&pos);
    const bool shot = it.kind == ScriptItem::Kind::Shot;
    const bool rec = it.kind == ScriptItem::Kind::Record && !it.path.empty();
    if ((shot || rec || it.kind == ScriptItem::Kind::State) && checked.insert(it.path).second)
      check_output({shot ? "{shot}" : rec ? "{rec}" : "{state}", it.path}, inputs);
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

// A run ends at a stop signal by its observer's answer (the Recorder below). Outside a run
// (a menu or a dialog waiting for its next key) this backend ends the session instead, as a
// used-up script does, and remembers why.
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
  bool stopped() const { return stopped_; }

 private:
  void check() {
    if (g_stop_signal == 0) return;
    stopped_ = true;
    throw SessionEnd{};
  }
  bool stopped_ = false;
};

// An export that could not be written stops the run after the generation that failed.
struct ExportFailed {
  FileError error;
};

// A failed write is said on standard error, and makes the exit status 1.
void say_write_failure(const FileError& e) { std::fprintf(stderr, "frognet-batch: %s\n", e.what()); }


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

  // FileError when an export cannot be started. The weights export follows the synapses
  // that `s` has at this start.
  void open(const Options& o, const System& s) {
    std::string weights_header;
    if (!o.weights.empty()) {
      weights_.emplace(o.weights_of_all ? used_synapses(s.net) : growing_synapses(s));
      weights_every_ = o.weights_every;
      weights_header = weights_->header();
    }
    const std::pair<const std::string*, std::string> exports[] = {
        {&o.spikes, SPIKES_CSV_HEADER}, {&o.eeg, EEG_CSV_HEADER}, {&o.agent, AGENT_CSV_HEADER},
        {&o.weights, weights_header}};
    SafeWriter* writers[] = {&spikes_, &eeg_, &agent_, &weights_out_};
    for (size_t i = 0; i < std::size(exports); ++i) {
      if (exports[i].first->empty()) continue;
      writers[i]->open(*exports[i].first);
      writers[i]->write(exports[i].second + "\n");
    }
    if (weights_ && weights_->synapses().empty())
      std::fprintf(stderr, "frognet-batch: --weights \"%s\": the network has no %s synapse, so "
                           "the file holds the header \"gen\" alone\n",
                   o.weights.c_str(), o.weights_of_all ? "used" : "growing");
    progress_ = planned_ >= 20000 && isatty(2);
    start_ = std::chrono::steady_clock::now();
  }
  void begin(System& s) {
    stats.begin(s);
    run_start_ = run_end_ = std::chrono::steady_clock::now();
  }

  // The screen recording's frame of every generation.
  std::function<void(const System& s)> on_generation;

  void after_generation(const System& s, char status) override {
    stats.after_generation(s, status);
    if (on_generation) on_generation(s);
    const long long gen = static_cast<long long>(s.Gen);
    char row[EXPORT_ROW_MAX];
    if (spikes_.is_open())
      for (int c = 0; c < N_C; ++c)
        if (s.net.State[c] == 0) spikes_.try_write(std::string_view(row, spike_row(row, gen, c)));
    if (eeg_.is_open()) eeg_.try_write(std::string_view(row, eeg_row(row, gen, s.disp.wave)));
    if (agent_.is_open())
      agent_.try_write(std::string_view(
          row, agent_row(row, gen, s.world.Pox, s.world.Poy, s.world.Direc, status)));
    if (weights_out_.is_open() && !weights_->synapses().empty() && gen % weights_every_ == 0)
      weights_out_.try_write(weights_->row(gen, s.net));
    if (progress_ && (stats.session_generations & 1023) == 0) show_progress();
    // A failed writer has closed: every export holds this generation or none of it.
    for (const SafeWriter* w : {&spikes_, &eeg_, &agent_, &weights_out_})
      if (!w->error().empty()) throw ExportFailed{FileError("cannot write", w->path(), w->error())};
  }
  // SIGINT and SIGTERM end the run after this whole generation.
  bool stop_requested() override { return g_stop_signal != 0; }

  // Puts every export that has not failed in place; false when one cannot be (said).
  bool finish() {
    run_end_ = std::chrono::steady_clock::now();
    if (progress_) std::fprintf(stderr, "\r%*s\r", 90, "");
    progress_ = false;
    bool all = true;
    for (SafeWriter* w : {&spikes_, &eeg_, &agent_, &weights_out_}) {
      if (!w->is_open()) continue;
      try {
        w->commit();
      } catch (const FileError& e) {
        say_write_failure(e);
        all = false;
      }
    }
    return all;
  }

  double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  // The generations alone (with their drawing and exports), not the loading before them
  // nor the outputs written after them.
  double run_seconds() const {
    return std::chrono::duration<double>(run_end_ - run_start_).count();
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
  SafeWriter spikes_, eeg_, agent_, weights_out_;
  std::optional<WeightRows> weights_;
  long long weights_every_ = 1;
  long long planned_;
  bool progress_ = false;
  // Set again when the exports open; the session's start for one that ends before.
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point run_start_ = start_, run_end_ = start_;
};

// The figures are the state's counters (since the last reset, across resumes); the rate
// is this session's.
void print_summary(const Recorder& rec, const System& s) {
  std::printf("%s\n", summary_line(s.counts, rec.stats.session_generations,
                                   grown_synapses(s.net), rec.run_seconds()).c_str());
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
    std::fputs(check_report(path, check).c_str(), stdout);
    if (!check.findings.empty() && status == 0) status = 1;
  }
  return status;
}

// False when the summary cannot be written (said).
bool write_summary(const Options& o, RunSummary& run, const LoadFindings& found,
                   const InputDigests& digests, const Recorder& rec, const System& s) {
  if (o.summary.empty()) return true;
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
  try {
    write_file_safely(o.summary, summary_json(run, rec.stats, s));
  } catch (const FileError& e) {
    say_write_failure(e);
    return false;
  }
  return true;
}

void resume_or_fail(const Options& o, Screen& scr, System& s, InputDigests* digests) {
  const std::string& path = o.resume;
  const std::string text = read_input_file("state dump", path);
  if (!o.summary.empty()) digests->state_dump = sha256_of_text(text);
  try {
    read_state_dump(text, s);
  } catch (const InputError& e) {
    fail(format("cannot resume from \"%s\": %s", path.c_str(), e.what()));
  }
  draw_resumed_screen(scr, s);
}

// False when one cannot be written (said); the other is written all the same.
bool write_outputs(const Options& o, const Screen& scr, const System& s) {
  bool all = true;
  try {
    if (!o.screenshot.empty()) write_png(o.screenshot, scr.framebuffer());
  } catch (const FileError& e) {
    say_write_failure(e);
    all = false;
  }
  try {
    if (!o.state.empty()) write_state(o.state, s);
  } catch (const FileError& e) {
    say_write_failure(e);
    all = false;
  }
  return all;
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
  bool script_records = false;
  for (size_t pos = 0; !script.at_end(pos);)
    if (script.step_at(&pos).kind == ScriptItem::Kind::Record) script_records = true;
  if (const std::string problem = record_options_problem(o.record, script_records); !problem.empty())
    fail(problem);

  // Every failed write is said on standard error, and makes the exit status 1.
  bool write_failed = false;
  catch_stop_signals();

  auto backend = with_keys ? std::make_unique<StoppableBackend>(std::move(script))
                           : std::make_unique<StoppableBackend>();
  auto sys = std::make_unique<System>();
  System& s = *sys;
  Screen scr(*backend);
  backend->on_state = [&s](const std::string& path) { write_state(path, s); };
  // A {shot}, {state} or save (key "v") that failed; the session goes on.
  backend->on_error = [&write_failed](const std::string& message) {
    std::fprintf(stderr, "frognet-batch: %s\n", message.c_str());
    write_failed = true;
  };
  Recorder recorder(o.generations);

  // The screen recording (--record, {rec F.gif}): a frame after the generations it asks
  // for and at every key the program waits for.
  ScreenRecorder screen_rec(o.record.settings);
  screen_rec.say = [](const std::string& m) { std::fprintf(stderr, "frognet-batch: %s\n", m.c_str()); };
  // A recording that cannot be written is a failed output like any other: said, exit 1.
  screen_rec.on_failure = [&write_failed](const std::string& path, const std::string& why) {
    std::fprintf(stderr, "frognet-batch: cannot write \"%s\": %s\n", path.c_str(), why.c_str());
    write_failed = true;
  };
  backend->on_record = [&](const std::string& path, const Framebuffer& fb) {
    if (path.empty()) {
      screen_rec.stop();
    } else {
      screen_rec.start(path, static_cast<int64_t>(s.Gen), fb);
    }
  };
  backend->on_key_wait = [&screen_rec](const Framebuffer& fb) { screen_rec.key_wait(fb); };
  recorder.on_generation = [&](const System& st) {
    screen_rec.generation(static_cast<int64_t>(st.Gen), scr.framebuffer());
  };

  LoadFindings found;
  std::string stopped;
  int stopped_by = 0;  // the signal that ended the session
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
      screen_rec.stop();
      if (!write_outputs(o, scr, s)) write_failed = true;
      summary.exit_reason = "quit in a file dialog";
      if (!write_summary(o, summary, found, digests, recorder, s)) write_failed = true;
      return finish_stdout(write_failed ? 1 : 0);
    }
    // Opened once the inputs are read: a refused input leaves no file begun.
    try {
      recorder.open(o, s);
    } catch (const FileError& e) {
      say_write_failure(e);
      return 1;
    }
    recorder.begin(s);
    if (!o.record.path.empty()) {
      if (!screen_rec.start(o.record.path, static_cast<int64_t>(s.Gen), scr.framebuffer())) return 1;
      screen_rec.plan(static_cast<int64_t>(s.Gen), o.generations);
    }
    bool stopped_run = false;
    if (o.generations > 0 || !with_keys) {
      stopped_run = run(scr, s, o.generations, &recorder) == RunEnd::Stopped;
      summary.exit_reason = "generations done";
    }
    if (with_keys && !stopped_run) {
      summary.exit_reason = "key script used up";
      stopped_run = main_loop(scr, s, &recorder) == RunEnd::Stopped;
      summary.exit_reason = "Esc in the key menu";
    }
    if (stopped_run) stopped_by = g_stop_signal;
  } catch (const SessionEnd&) {
    if (backend->stopped()) stopped_by = g_stop_signal;
  } catch (const ExportFailed& e) {
    say_write_failure(e.error);
    status = 1;
    stopped = format("the run stopped after generation %lld: \"%s\" could not be written",
                     static_cast<long long>(s.Gen), e.error.path().c_str());
  }
  if (stopped_by != 0) {
    status = 128 + stopped_by;
    stopped = format("stopped by %s after generation %lld", signal_name(stopped_by),
                     static_cast<long long>(s.Gen));
  }
  if (!recorder.finish()) write_failed = true;
  screen_rec.stop();
  if (!write_outputs(o, scr, s)) write_failed = true;
  if (!stopped.empty()) {
    summary.exit_reason = stopped;
    std::fprintf(stderr, "frognet-batch: %s\n", stopped.c_str());
  }
  if (!write_summary(o, summary, found, digests, recorder, s)) write_failed = true;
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
