#pragma once
// The C++ side of frognet.Simulation: one System with its headless screen, driven through
// the same library functions as the programs.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/run_stats.h"
#include "model/state.h"
#include "io/text_reader.h"
#include "ui/screen.h"
#include "platform/headless.h"
#include "recording.h"
#include "gif_stream.h"

namespace frognet {
struct Field;
}

namespace frognet::py_bind {

// The screen's backend: a scriptless headless backend, or for a key session the session's
// own one.
class SwitchBackend : public Backend {
 public:
  int open() override { return now().open(); }
  void close() override { now().close(); }
  KeyEvent wait_key(const Framebuffer& fb) override { return now().wait_key(fb); }
  bool key_waiting(const Framebuffer& fb) override { return now().key_waiting(fb); }
  void pause(int ms, const Framebuffer& fb) override { now().pause(ms, fb); }
  void bell() override { now().bell(); }
  void generation_done(const Framebuffer& fb) override { now().generation_done(fb); }
  void save_failed(const std::string& message) override { now().save_failed(message); }
  void use(Backend* b) { session_ = b; }

 private:
  Backend& now() { return session_ ? *session_ : idle_; }
  HeadlessBackend idle_;
  Backend* session_ = nullptr;
};

class Core {
 public:
  // A cold-started system with an open, black screen (filled by a load, restore or resume);
  // without `screen` nothing is ever drawn, and runs take only the model's steps.
  explicit Core(bool screen = true);
  static std::unique_ptr<Core> from_texts(const std::string& struc_text,
                                          const std::string& param_text,
                                          std::optional<int> seed, const std::string& struc_name,
                                          const std::string& param_name, bool screen = true);
  static std::unique_ptr<Core> from_files(const std::string& struc, const std::string& param,
                                          std::optional<int> seed, bool screen = true);
  static std::unique_ptr<Core> from_json(const std::string& text, bool screen = true);
  // The same from a file, read as --resume reads it: a regular file of at most 64 MiB
  // (OSError otherwise, at once for a FIFO or device).
  static std::unique_ptr<Core> from_json_file(const std::string& path, bool screen = true);

  void run(int64_t n, bool progress);
  // The same, calling `hook(self)` after every `every` generations of the run, as in an
  // edit (begin_edit ... end_edit); the loop between the calls stays here.
  void run_with_hook(int64_t n, bool progress, int64_t every, pybind11::object hook,
                     pybind11::handle self);
  void keys(const std::string& script);
  void warm_reset(std::optional<int> seed);

  bool has_screen() const { return drawn_; }
  int64_t gen() const { return sys_->Gen; }
  int seed() const { return sys_->gen.SEED; }
  pybind11::dict summary() const;
  void reset_summary();
  std::string to_json() const;
  void screenshot(const std::string& path) const;
  void save_params(const std::string& path) const;
  pybind11::array screen() const;

  pybind11::bytes snapshot() const;
  void restore(std::string_view bytes);

  // Live views of the state, kept alive by `self` (this object's Python handle).
  pybind11::array view(const std::string& name, pybind11::handle self);
  pybind11::dict agent() const;
  void set_cell(int cell, const pybind11::dict& fields);
  // (cell, slot) of the growing synapses, or of every used one (model/synapse_sets.h).
  std::vector<std::pair<int, int>> synapses(bool growing) const;

  // An edit of the state (state_edit.cpp): between begin_edit and end_edit the views are
  // writable views of a draft of the state, taken at the first view; end_edit(true) checks
  // the draft's whole-number fields as a state dump's reader does (ValueError naming the
  // element, and the state stays as it was), rebuilds NeiSta and SynEq where the synapses
  // changed, and stores it. end_edit(false) drops the draft. The views handed out in the
  // edit are made read-only at its end.
  void begin_edit();
  void end_edit(bool store);
  bool editing() const { return editing_; }
  void set_agent(const std::string& name, pybind11::handle value);

  Params& params() { return sys_->params; }
  const Display& display() const { return sys_->disp; }
  void check_idle() const;

  std::shared_ptr<Recording> record(bool spikes, bool eeg, bool agent,
                                    std::vector<Variable> variables, Recording::Every every);
  void stop_recording(const std::shared_ptr<Recording>& r);

  // Screen recordings (gif_stream.h): a frame after the generations they ask for and at
  // every key a key script waits on; each file is written after every run and key session.
  std::shared_ptr<GifStream> record_gif(const std::string& path, int64_t every, int fps,
                                        int64_t max_mb);
  void stop_gif(const std::shared_ptr<GifStream>& g);
  // What the screen recordings said since the last call.
  std::vector<std::string> gif_news();

  // (file, line) of every reader message of the load.
  std::vector<std::pair<std::string, std::string>> messages;

 private:
  friend class RunWatcher;
  // Start-up without dialogs from the two files' contents, the readers' messages kept.
  static std::unique_ptr<Core> started(const std::string& struc_name, TextReader& struc,
                                       const std::string& param_name, TextReader& param,
                                       std::optional<int> seed, bool screen);
  // ValueError for a seed the warm reset refuses.
  static void check_seed(std::optional<int> seed);
  // Runs `body` without the GIL, with Ctrl-C ending it after the generation in progress.
  template <typename Body>
  void without_gil(Body body, int64_t planned, bool progress);
  // RuntimeError naming `what` on a simulation without a screen.
  void check_screen(const char* what) const;
  // RuntimeError for `what` (a run, a restore, ...) while an edit is open.
  void check_not_editing(const char* what) const;
  // The state the views and the cell inspector work on: the draft in an edit.
  System& target();
  // Calls a run's hook as an edit.
  void call_hook(const pybind11::object& hook, pybind11::handle self);
  // A writable view of field `f` of the draft.
  pybind11::array edit_view(const Field& f, pybind11::handle self);
  // The draft checked; the first element that breaks a rule, named, or "".
  std::string draft_refused() const;

  bool drawn_ = true;
  std::unique_ptr<System> sys_ = std::make_unique<System>();
  // The screen a restore reads into, kept so that restores in a row reuse its pixels' room.
  Screen::Contents restored_;
  SwitchBackend backend_;
  Screen scr_{backend_};
  RunStats stats_;
  // Held weakly: a recorder that Python no longer holds stops recording and is freed (it
  // would otherwise go on growing, unreachable, with every generation run).
  std::vector<std::weak_ptr<Recording>> recordings_;
  std::vector<std::weak_ptr<GifStream>> gifs_;
  // Writes every screen recording as it stands; the reasons of those that failed.
  std::string save_gifs();
  std::atomic<bool> busy_{false};
  // The edit in progress (and a run's hook, which is one).
  bool editing_ = false;
  bool drafted_ = false;
  bool in_hook_ = false;
  std::unique_ptr<System> draft_;
  std::vector<pybind11::object> edit_views_;
};

}  // namespace frognet::py_bind
