/*
 * Implements the simulation object that Python drives: a System, an optional screen, and the
 * recordings attached to them. The factories build a Core from texts, files or a state dump;
 * run(), run_with_hook() and keys() then pass through without_gil, which marks the object busy,
 * releases the GIL and lets a RunWatcher see the generations. Recordings and GIF streams are held
 * weakly, so dropping one in Python ends its part in later runs. Calls that touch the state check
 * first that no other thread is running it, and many also refuse to work during an edit.
 */
#include "core.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>

#include "io/file_loading.h"
#include "model/reset.h"
#include "model/step.h"
#include "model/synapse_sets.h"
#include "ui/driver.h"
#include "io/resume.h"
#include "ui/snapshot.h"
#include "ui/start_without_dialogs.h"
#include "io/state_dump.h"
#include "io/console.h"
#include "io/param_file.h"
#include "io/safe_write.h"
#include "io/text_reader.h"
#include "model/fields.h"
#include "model/error.h"
#include "interrupt.h"
#include "params_access.h"
#include "platform/keyscript.h"
#include "platform/png.h"

namespace py = pybind11;

namespace frognet::py_bind {

namespace {

[[noreturn]] void os_error(const std::string& message) { raise_os_error(message); }

// Clears NumPy's writeable flag on this array object, so Python code cannot assign through it
// while the memory itself stays writable for the simulation.
template <typename T>
py::array read_only(py::array a) {
  py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return a;
}

// Given an owner as base, pybind11 wraps the memory instead of copying it. The array then keeps a
// reference to the owner, so the memory does not go away while Python still holds the view.
template <typename T>
py::array view_of(T* data, std::vector<py::ssize_t> shape, py::handle owner) {
  return read_only<T>(py::array(py::dtype::of<T>(), std::move(shape), {}, data, owner));
}

}  // namespace

// Told about every generation of a run: the summary figures, the recorders, Ctrl-C and the
// progress line.
class RunWatcher : public RunObserver {
 public:
  RunWatcher(Core& core, const InterruptGuard& guard, int64_t planned, bool progress)
      : core_(core), guard_(guard), planned_(planned), progress_(progress) {}

  // Runs with the GIL released, so nothing here may touch Python objects without taking it again,
  // as show_progress does. Each weak pointer is locked for the length of the call; an expired one
  // is skipped.
  void after_generation(const System& s, char status) override {
    core_.stats_.after_generation(s, status);
    for (auto& w : core_.recordings_)
      if (auto r = w.lock()) r->after_generation(s, status);
    if (core_.drawn_)
      for (auto& w : core_.gifs_)
        if (auto g = w.lock()) g->generation(static_cast<int64_t>(s.Gen), core_.scr_.framebuffer());
    // Ctrl-C ends the run after this whole generation (the run asks stop_requested()).
    if (guard_.requested()) {
      stop_ = true;
      return;
    }
    // The clock is looked at once in 1024 generations, to keep this check cheap. done_ is counted
    // only when progress is wanted.
    if (progress_ && (++done_ & 1023) == 0) show_progress(false);
  }
  bool stop_requested() override { return stop_; }

  // A run too short to have shown a bar (under 1024 generations) prints no final one either.
  void finish() {
    if (progress_ && shown_) show_progress(true);
  }

 private:
  void show_progress(bool last) {
    auto now = std::chrono::steady_clock::now();
    // At most one redraw in 200 ms; the first and the last are exempt.
    if (!last && shown_ && now - last_shown_ < std::chrono::milliseconds(200)) return;
    last_shown_ = now;
    shown_ = true;
    double frac = planned_ > 0 ? static_cast<double>(done_) / static_cast<double>(planned_) : 0;
    if (frac > 1 || last) frac = last ? frac : 1;
    int filled = static_cast<int>(frac * 40);
    // The bar is 40 characters wide: the precision cuts the row of # to the filled part and the
    // width pads the rest. With 1024 of 4096 done, frac is 0.25, so 10 marks, 30 spaces and 25%.
    // The leading \r makes each bar overwrite the one before.
    std::string bar = format("\r[%.*s%*s] %3d%% %lld/%lld", filled,
                             "########################################", 40 - filled, "",
                             static_cast<int>(frac * 100), static_cast<long long>(done_),
                             static_cast<long long>(planned_));
    if (last) bar += "\n";
    // Needed during the run, when the GIL is released. From finish() the thread already holds it,
    // and taking it again is allowed.
    py::gil_scoped_acquire gil;
    py::object err = py::module_::import("sys").attr("stderr");
    err.attr("write")(bar);
    err.attr("flush")();
  }

  Core& core_;
  const InterruptGuard& guard_;
  int64_t planned_;
  bool progress_;
  int64_t done_ = 0;
  bool shown_ = false;
  bool stop_ = false;  // Ctrl-C came: the run ends after this generation
  std::chrono::steady_clock::time_point last_shown_{};
};

// Both branches leave a cold-started model; the first one also opens the screen.
Core::Core(bool screen) : drawn_(screen) {
  if (drawn_)
    open_and_cold_start(scr_, *sys_);
  else
    cold_start(sys_->params, sys_->net);
}

void Core::check_screen(const char* what) const {
  if (!drawn_)
    throw std::runtime_error(format("%s: this Simulation has no screen (it was made with "
                                    "screen=False); make it with screen=True to see its screen",
                                    what));
}

// Shared end of from_texts and from_files. The sinks collect loading messages as (file, line)
// pairs in the new Core for Python to read. The statistics begin only after loading, because they
// start from the loaded state.
std::unique_ptr<Core> Core::started(const std::string& struc_name, TextReader& struc,
                                    const std::string& param_name, TextReader& param,
                                    std::optional<int> seed, bool screen) {
  auto core = std::make_unique<Core>(screen);
  auto& messages = core->messages;
  auto keep = [&messages](const std::string& file, const std::string& line) {
    messages.emplace_back(file, line);
  };
  if (screen)
    start_without_dialogs(core->scr_, *core->sys_, struc_name, struc, param_name, param, seed,
                          LoadSinks{keep, keep});
  else
    start_from_files(*core->sys_, struc_name, struc, param_name, param, seed, LoadSinks{keep, keep});
  core->stats_.begin(*core->sys_);
  return core;
}

// No seed at all is accepted. The factories call this before they read anything, so a bad seed is
// reported ahead of a bad file.
void Core::check_seed(std::optional<int> seed) {
  if (seed && !seed_acceptable(*seed))
    throw py::value_error(format("seed %d refused: a seed is 0 to %d", *seed, MAX_SEED));
}

std::unique_ptr<Core> Core::from_texts(const std::string& struc_text,
                                       const std::string& param_text, std::optional<int> seed,
                                       const std::string& struc_name,
                                       const std::string& param_name, bool screen) {
  check_seed(seed);
  TextReader struc(struc_text), param(param_text);
  return started(struc_name, struc, param_name, param, seed, screen);
}

std::unique_ptr<Core> Core::from_files(const std::string& struc, const std::string& param,
                                       std::optional<int> seed, bool screen) {
  check_seed(seed);
  TextReader s, p;
  read_both_files(struc, param, &s, &p);  // a FileError reaches Python as an OSError
  return started(struc, s, param, p, seed, screen);
}

// The dump is read into a Core nobody else has yet, so a refused dump simply discards it. The
// screen is drawn afterwards, from the state just read.
std::unique_ptr<Core> Core::from_json(const std::string& text, bool screen) {
  auto core = std::make_unique<Core>(screen);
  try {
    read_state_dump(text, *core->sys_);
  } catch (const InputError& e) {
    throw py::value_error(std::string("not a frognet state dump: ") + e.what());
  }
  if (screen) draw_resumed_screen(core->scr_, *core->sys_);
  core->stats_.begin(*core->sys_);
  return core;
}

std::unique_ptr<Core> Core::from_json_file(const std::string& path, bool screen) {
  // A FileError reaches Python as an OSError.
  return from_json(TextReader::read_regular_file(path, TextReader::MAX_FILE_BYTES, "state dump"),
                   screen);
}

// A hook is called in the middle of a run, while busy_ is set; in_hook_ lets it use the object all
// the same.
void Core::check_idle() const {
  if (busy_ && !in_hook_)
    throw std::runtime_error("the simulation is running in another thread; wait until it returns");
}

// Common frame of the runs. `body` executes without the GIL, so other Python threads can go on,
// and it must take the GIL itself before using Python. `planned` and `progress` serve the progress
// bar only.
template <typename Body>
void Core::without_gil(Body body, int64_t planned, bool progress) {
  check_idle();
  busy_ = true;
  // Clears the flag on every way out, exceptions included; otherwise one failed run would leave
  // the object refusing calls as busy.
  struct Idle {
    std::atomic<bool>& busy;
    ~Idle() { busy = false; }
  } idle{busy_};
  stats_.begin(*sys_);
  InterruptGuard guard;
  RunWatcher watcher(*this, guard, planned, progress);
  {
    py::gil_scoped_release release;
    body(watcher);
  }
  // GIF files are saved once the GIL is held again, and the progress line is closed next. A failed
  // save is raised last, so it does not prevent either of those steps.
  const std::string gif_errors = save_gifs();
  watcher.finish();
  guard.finish();
  if (!gif_errors.empty()) os_error(gif_errors);
}

void Core::run(int64_t n, bool progress) {
  check_not_editing("run()");
  if (n < 0) throw py::value_error(format("run() takes 0 or more generations, not %lld",
                                          static_cast<long long>(n)));
  without_gil(
      [&](RunWatcher& w) {
        if (drawn_)
          frognet::run(scr_, *sys_, n, &w);
        else
          run_model(*sys_, n, &w);
      },
      n, progress);
}

// Runs in pieces of `every` generations and calls the hook after each full piece. With n = 25 and
// every = 10 the pieces are 10, 10 and 5, and the hook is called after 10 and 20; with n = 20 it
// is also called after the last generation.
void Core::run_with_hook(int64_t n, bool progress, int64_t every, py::object hook,
                         py::handle self) {
  check_not_editing("run()");
  if (n < 0) throw py::value_error(format("run() takes 0 or more generations, not %lld",
                                          static_cast<long long>(n)));
  if (every < 1) throw py::value_error(format("every is 1 or more, not %lld", static_cast<long long>(every)));
  // What the hook raises ends the run after its generation and is raised here.
  std::exception_ptr raised;
  without_gil(
      [&](RunWatcher& w) {
        for (int64_t done = 0; done < n;) {
          const int64_t k = every < n - done ? every : n - done;
          if (drawn_)
            frognet::run(scr_, *sys_, k, &w);
          else
            run_model(*sys_, k, &w);
          done += k;
          // A piece shorter than `every` can only be the remainder at the end, which gets no hook
          // call.
          if (k < every) break;
          py::gil_scoped_acquire gil;
          try {
            call_hook(hook, self);
          } catch (...) {
            // Kept instead of thrown through without_gil, which would skip saving the GIFs and
            // closing the progress line. It is rethrown once they are done.
            raised = std::current_exception();
            return;
          }
          stats_.begin(*sys_);  // the squares may have been edited
        }
      },
      n, progress);
  if (raised) std::rethrow_exception(raised);
}

// Plays a key script against the same menu and screen code as the window program, with a headless
// backend swapped in for the length of the call. Failed writes are collected while the session
// goes on, and raised together as one OSError at the end.
void Core::keys(const std::string& script) {
  check_idle();
  check_not_editing("keys()");
  check_screen("keys() drives the key menu on the screen");
  // A malformed script is an InputError: a ValueError in Python.
  std::vector<ScriptItem> items = parse_key_script_items(script);
  HeadlessBackend session(std::move(items));
  std::vector<std::string> errors;
  // Every write of the session that fails, a {state} or {shot} file and a save (key "v")
  // alike, is heard here, as frognet-batch hears it; the session goes on.
  session.on_state = [&](const std::string& path) { write_state(path, *sys_); };
  session.on_key_wait = [this](const Framebuffer& fb) {
    for (auto& w : gifs_)
      if (auto g = w.lock()) g->key_wait(fb);
  };
  session.on_error = [&](const std::string& message) { errors.push_back(message); };
  // `session` is a local, so the switch must be undone on every way out, or backend_ would keep
  // pointing at a destroyed object. `back` is declared later and is therefore destroyed first.
  backend_.use(&session);
  struct Back {
    SwitchBackend& b;
    ~Back() { b.use(nullptr); }
  } back{backend_};
  without_gil(
      [&](RunWatcher& w) {
        try {
          // The menu returns how many generations to run. Zero ends the session, as do a stopped
          // run and a SessionEnd thrown from the menu or the run; none of these is an error.
          for (;;) {
            int64_t loops = menu(scr_, *sys_);
            if (loops == 0) break;
            if (frognet::run(scr_, *sys_, loops, &w) == RunEnd::Stopped) break;
          }
        } catch (const SessionEnd&) {
        }
      },
      0, false);
  if (!errors.empty()) {
    std::string all;
    for (auto& e : errors) {
      if (!all.empty()) all += "; ";
      all += e;
    }
    os_error("key script: " + all);
  }
}

// With a screen the reset is typed as keys, so that the screen goes through the dialog too: seed
// 42 becomes "r 42{ret}", and no seed "r{ret}". Without a screen the model is reset directly and
// the statistics begin again here, which keys() would otherwise see to.
void Core::warm_reset(std::optional<int> seed) {
  check_not_editing("reset()");
  if (!drawn_) {
    // What the "r" key's dialog does to the model, without the dialog.
    check_idle();
    check_seed(seed);
    warm_reset_model(*sys_, seed);
    stats_.begin(*sys_);
    return;
  }
  if (!seed) return keys("r{ret}");
  check_seed(seed);
  keys(format("r %d{ret}", *seed));
}

// The figures come from the counters in the state itself, so they cover what has been counted
// since those were last cleared, not just the latest run. There is one eeg entry for each k from 0
// to WAVES - 1.
py::dict Core::summary() const {
  check_idle();
  const RunCounts& c = sys_->counts;
  py::dict d;
  d["generations"] = c.generations;
  d["fired_percent"] = fired_percent(c);
  d["moves"] = c.moves;
  d["left_turns"] = c.left_turns;
  d["right_turns"] = c.right_turns;
  d["collisions"] = c.collisions;
  d["rewards"] = c.rewards;
  d["grown_synapses"] = grown_synapses(sys_->net);
  d["squares_visited"] = squares_visited(c);
  for (int k = 0; k < WAVES; ++k)
    d[py::str(format("eeg%d_active_percent", k))] = eeg_active_percent(c, k);
  return d;
}

// The statistics begin again after the counters are cleared, so that they start from the zeroed
// ones.
void Core::reset_summary() {
  check_idle();
  check_not_editing("reset_summary()");
  sys_->counts = RunCounts{};
  stats_.begin(*sys_);
}

std::string Core::to_json() const {
  check_idle();
  return dump_state(*sys_);
}

void Core::screenshot(const std::string& path) const {
  check_idle();
  check_screen("screenshot()");
  write_png(path, scr_.framebuffer());  // a FileError reaches Python as an OSError
}

void Core::save_params(const std::string& path) const {
  check_idle();
  try {
    frognet::save_params(path, sys_->params);
  } catch (const FileError&) {
    os_error(format("can't save file \"%s\" (the old file, if any, is untouched)", path.c_str()));
  }
}

// Returns a copy with SCREEN_H rows of SCREEN_W pixels, so later drawing does not change an array
// already handed out.
py::array Core::screen() const {
  check_idle();
  check_screen("screen()");
  py::array_t<int32_t> a({SCREEN_H, SCREEN_W});
  const auto& px = scr_.framebuffer().px;
  std::copy(px.begin(), px.end(), a.mutable_data());
  return a;
}

// Works without a drawn screen too: the screen contents are part of the snapshot either way.
py::bytes Core::snapshot() const {
  check_idle();
  return py::bytes(encode_snapshot(*sys_, scr_.contents()));
}

void Core::restore(std::string_view bytes) {
  check_idle();
  check_not_editing("restore()");
  // Read in place (the bytes are neither copied nor the state made twice): a refused
  // snapshot leaves both outputs as they were.
  try {
    // Decodes straight into the live state, with restored_ receiving the screen contents. These
    // are put on the screen only after decoding has succeeded.
    decode_snapshot(bytes, sys_.get(), &restored_);
  } catch (const InputError& e) {
    throw py::value_error(std::string("cannot restore: ") + e.what());
  }
  scr_.set_contents(restored_);
}

// The fields the table marks as viewed, in their stored types (a map square and a NeiSta
// mark as int8).
py::array Core::view(const std::string& name, py::handle self) {
  // An unknown name and a field not marked as viewed give the same KeyError.
  const Field* f = find_field(name);
  if (!f || !f->view) throw py::key_error("no state array \"" + name + "\"");
  std::vector<py::ssize_t> shape(f->dims, f->dims + f->rank);
  // NeiSta is rebuilt from the synapses at the end of an edit: never written.
  if (editing_ && std::string_view(f->name) != "NeiSta") return edit_view(*f, self);
  void* d = f->data(*sys_);
  // The stored type picks the element type of the array. A wrong pairing would make NumPy read the
  // memory at the wrong width, so a new Stored value needs its own case; without one it ends at
  // the KeyError below.
  switch (f->stored) {
    case Stored::Char:
    case Stored::Int8: return view_of(static_cast<int8_t*>(d), shape, self);
    case Stored::Int32: return view_of(static_cast<int32_t*>(d), shape, self);
    case Stored::Float: return view_of(static_cast<float*>(d), shape, self);
    case Stored::Double: return view_of(static_cast<double*>(d), shape, self);
    case Stored::Int64: return view_of(static_cast<int64_t*>(d), shape, self);
    case Stored::Bool: return view_of(static_cast<bool*>(d), shape, self);
  }
  throw py::key_error("no state array \"" + name + "\"");
}

// Returns (cell, slot) pairs, as copies: later growth does not alter the list.
std::vector<std::pair<int, int>> Core::synapses(bool growing) const {
  std::vector<std::pair<int, int>> out;
  for (const SynapseSlot& s : growing ? growing_synapses(*sys_) : used_synapses(sys_->net))
    out.emplace_back(s.cell, s.slot);
  return out;
}

py::dict Core::agent() const {
  py::dict d;
  // During an edit that has made a draft, the values come from the draft, so the caller reads back
  // its own changes.
  const System& s = drafted_ ? *draft_ : *sys_;
  for (const Field& f : all_fields()) {
    if (f.part != Part::Agent) continue;
    const double v = f.value(s, 0);
    // A letter becomes a one-character string, a whole field a Python int and the rest a float.
    if (f.encoding == Encoding::Letter)
      d[f.name] = std::string(1, *static_cast<const char*>(f.data(s)));
    else if (f.whole())
      d[f.name] = static_cast<long long>(v);
    else
      d[f.name] = v;
  }
  return d;
}

// The cell inspector's rules, from the table of fields: a type outside 0-7, a negative state
// or wavelength and a level or input a float cannot hold are refused. Levels are given as
// stored (the inspector shows and reads them multiplied by SynEq).
void Core::set_cell(int cell, const py::dict& fields) {
  // All changes go into a copy of the network, which replaces the target in one assignment at the
  // end. An exception on any field therefore leaves the cell unchanged, including fields that had
  // already passed.
  check_idle();
  if (cell < 0 || cell >= N_C) throw py::index_error(format("cell %d is outside 0-%d", cell, N_C - 1));
  Network& net = target().net;  // the draft in an edit
  auto next = std::make_unique<Network>(net);  // stored only when every field passes
  for (auto item : fields) {
    const std::string key = py::str(item.first);
    const py::handle v = item.second;
    const std::string what = format("cell %d %s", cell, key.c_str());
    const Field* f = find_field(key);
    // Only cell fields marked Whole or Level can be set. The error lists the accepted names from
    // the same table, so the message follows when the table changes.
    if (!f || f->part != Part::Cell || (f->edit != Edit::Whole && f->edit != Edit::Level)) {
      std::string names;
      for (const Field& g : fields_in(Part::Cell))
        if (g.edit == Edit::Whole || g.edit == Edit::Level) names += (names.empty() ? "" : ", ") + std::string(g.name);
      throw py::type_error(format("set_cell: no field \"%s\"; the fields are %s", key.c_str(), names.c_str()));
    }
    void* d = f->data(*next);
    // Three layouts follow: one int32 per cell, one float per cell, and a row of floats per cell
    // with one for each NT kind.
    if (f->rank == 1 && f->edit == Edit::Whole) {
      const long long t = whole_number(v, what);
      if (!editor_takes_whole(*f, t)) throw py::value_error(what + format(" = %lld refused: %s", t, f->rule));
      static_cast<int32_t*>(d)[cell] = static_cast<int32_t>(t);
    } else if (f->rank == 1) {
      const double x = real_number(v, what);
      if (!editor_takes(*f, x)) throw py::value_error(what + " refused: " + f->rule);
      static_cast<float*>(d)[cell] = static_cast<float>(x);
    } else {
      // A level of each NT kind: a {NT: level} dict, or one level for every kind.
      const int kinds = f->dims[1];
      // Rows lie one after another: with 4 kinds, the row of cell 3 would start at element 12.
      float* levels = static_cast<float*>(d) + static_cast<size_t>(cell) * kinds;
      auto set_level = [&](long long k, py::handle x) {
        if (k < 0 || k >= kinds) throw py::index_error(what + format(": NT %lld is outside 0-%d", k, kinds - 1));
        const double level = real_number(x, format("%s[%lld]", what.c_str(), k));
        if (!editor_takes(*f, level)) throw py::value_error(what + format("[%lld] refused: %s", k, f->rule));
        levels[k] = static_cast<float>(level);
      };
      const std::string takes = what + format(" takes %d levels or a {NT: level} dict", kinds);
      // A dict sets just the NTs it names and the others keep their levels. A sequence must have
      // exactly one level per kind.
      if (py::isinstance<py::dict>(v)) {
        for (auto kv : py::reinterpret_borrow<py::dict>(v))
          set_level(whole_number(kv.first, what + " NT"), kv.second);
      } else if (py::hasattr(v, "__len__") && !py::isinstance<py::str>(v)) {
        if (py::len(v) != static_cast<size_t>(kinds)) throw py::value_error(takes);
        for (int k = 0; k < kinds; ++k) set_level(k, v[py::int_(k)]);
      } else {
        throw py::type_error(takes);
      }
    }
  }
  net = *next;
}

// The returned pointer is the owner; the Core keeps a weak one. If Python drops the recording, the
// next run passes over it and the next call here removes the entry.
std::shared_ptr<Recording> Core::record(bool spikes, bool eeg, bool agent,
                                        std::vector<Variable> variables,
                                        Recording::Every every) {
  check_idle();
  for (int64_t e : {every.eeg, every.agent, every.variables})
    if (e < 1) throw py::value_error(format("every is 1 or more, not %lld", static_cast<long long>(e)));
  auto r = std::make_shared<Recording>(spikes, eeg, agent, std::move(variables), every);
  std::erase_if(recordings_, [](const std::weak_ptr<Recording>& w) { return w.expired(); });
  recordings_.push_back(r);
  return r;
}

// Clearing `active` marks the recording itself as ended, since Python may still hold it. Expired
// entries are removed in the same pass.
void Core::stop_recording(const std::shared_ptr<Recording>& r) {
  check_idle();
  r->active = false;
  std::erase_if(recordings_, [&r](const std::weak_ptr<Recording>& w) {
    auto held = w.lock();
    return !held || held == r;
  });
}

}  // namespace frognet::py_bind

namespace frognet::py_bind {

// The stream is started with the current generation and screen before it joins the list, so one
// whose start throws is never listed.
std::shared_ptr<GifStream> Core::record_gif(const std::string& path, int64_t every, int fps,
                                            int64_t max_mb) {
  check_idle();
  check_screen("a screen recording (gif=)");
  auto g = std::make_shared<GifStream>(path, record_settings(every, fps, max_mb));
  g->start(static_cast<int64_t>(sys_->Gen), scr_.framebuffer());
  std::erase_if(gifs_, [](const std::weak_ptr<GifStream>& w) { return w.expired(); });
  gifs_.push_back(g);
  return g;
}

// Taken off the list before stop(), so a failure reported by stop() does not leave the stream
// attached to later runs.
void Core::stop_gif(const std::shared_ptr<GifStream>& g) {
  check_idle();
  std::erase_if(gifs_, [&g](const std::weak_ptr<GifStream>& w) {
    auto held = w.lock();
    return !held || held == g;
  });
  const std::string error = g->stop();
  if (!error.empty()) os_error(error);
}

// `told` counts the messages already passed on, so each is returned once: with 3 said and 1 told,
// this call returns the last two and the next returns none.
std::vector<std::string> Core::gif_news() {
  std::vector<std::string> news;
  for (auto& w : gifs_)
    if (auto g = w.lock())
      for (; g->told < g->said.size(); ++g->told) news.push_back(g->said[g->told]);
  return news;
}

// A failed save does not stop the loop: the remaining streams are still saved and the messages are
// joined with "; ". An empty result means no failure.
std::string Core::save_gifs() {
  std::string errors;
  for (auto& w : gifs_) {
    auto g = w.lock();
    if (!g) continue;
    const std::string e = g->save();
    if (e.empty()) continue;
    if (!errors.empty()) errors += "; ";
    errors += e;
  }
  return errors;
}

}  // namespace frognet::py_bind
