#pragma once
// When a recording takes its frames: the screen after every `every`-th generation from
// generation `from` to `to`, and the screen at every key the program waits for in between.
// Shared by every program; each one says where the frames come from.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "platform/gif.h"

namespace frognet {

struct RecordSettings {
  int64_t every = 5;  // a frame after generations from, from + every, from + 2 every, ...
  int64_t from = 0;
  int64_t to = std::numeric_limits<int64_t>::max();
  int fps = 20;         // frames per second when played (1 to 50)
  int64_t max_mb = 200;  // the file never grows past this many MiB (1 to 4096)

  int delay_cs() const { return (100 + fps / 2) / fps; }
  int64_t max_bytes() const { return max_mb << 20; }
};

// Why the settings cannot be used (e.g. --record-to before --record-from); empty when they
// can. `option` names the options in the message ("--record" gives "--record-every", ...).
std::string record_settings_problem(const RecordSettings& r, const std::string& option);
// The frames a run of `generations` generations from generation `gen` takes.
int64_t frames_planned(const RecordSettings& r, int64_t gen, int64_t generations);

class ScreenRecorder {
 public:
  explicit ScreenRecorder(RecordSettings settings = {}) : settings_(settings) {}

  // What the recording has to say: the expected size of a long run, a stop at the size
  // limit, a file that could not be written.
  std::function<void(const std::string& message)> say;
  // Told when a recording into a file cannot be written: its path and the reason.
  std::function<void(const std::string& path, const std::string& why)> on_failure;

  // Starts a recording into `path` with the screen as it is as its first frame. False
  // (see error()) when it cannot be written.
  bool start(const std::string& path, int64_t gen, const Framebuffer& fb);
  // The same kept in memory; `name` names it in what is said. whole() is the file so far.
  bool start_in_memory(const std::string& name, int64_t gen, const Framebuffer& fb);
  std::string whole() { return gif_.whole(); }
  // After a generation has been drawn.
  void generation(int64_t gen, const Framebuffer& fb);
  // When the program waits for a key.
  void key_wait(const Framebuffer& fb);
  // Ends the recording and puts the file in place; false (see error()) when it could not
  // be written. Nothing to do when none is going on.
  bool stop();

  // Told before a run of `generations` generations from `gen`: a long one hears how large
  // the file will be once the first frames show what a frame costs.
  void plan(int64_t gen, int64_t generations);

  bool recording() const { return gif_.is_open(); }
  const std::string& path() const { return path_; }
  const std::string& error() const { return gif_.error(); }
  const GifWriter& gif() const { return gif_; }
  const RecordSettings& settings() const { return settings_; }
  void set_settings(const RecordSettings& s) { settings_ = s; }

 private:
  void take(const Framebuffer& fb);
  bool begin(const std::string& name, bool in_memory, int64_t gen, const Framebuffer& fb);

  RecordSettings settings_;
  GifWriter gif_;
  std::string path_;
  int64_t gen_ = 0;
  // The frames a planned long run will take, told once a few of them are written.
  int64_t planned_frames_ = 0, planned_from_frame_ = 0;
  int64_t planned_from_bytes_ = 0;
};

}  // namespace frognet
