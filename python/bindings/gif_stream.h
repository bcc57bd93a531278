#pragma once
// The screen recording of a recorder (Simulation.record(gif=...)): an animated GIF kept in
// memory and written whole, through the safe writer, after every run() and keys(), so that
// the file always holds everything recorded so far.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/recorder.h"

namespace frognet::py_bind {

class GifStream {
 public:
  GifStream(std::string path, const RecordSettings& settings);

  const std::string& path() const { return path_; }
  bool active = true;
  // What the recording said (its size limit reached, a generation range never reached).
  std::vector<std::string> said;
  size_t told = 0;  // of them, those passed on as warnings

  void start(int64_t gen, const Framebuffer& fb);
  void generation(int64_t gen, const Framebuffer& fb) { if (active) rec_.generation(gen, fb); }
  void key_wait(const Framebuffer& fb) { if (active) rec_.key_wait(fb); }
  // Writes the file as it stands; the reason when it cannot be written, else "".
  std::string save();
  // Ends the recording and writes the file a last time.
  std::string stop();
  int64_t frames() const { return rec_.gif().frames(); }
  int64_t bytes() const { return rec_.gif().bytes(); }

 private:
  std::string path_;
  ScreenRecorder rec_;
  bool finished_ = false;
};

// frognet._frognet.GifStream, and the check of the settings (ValueError).
void bind_gif_stream(pybind11::module_& m);
RecordSettings record_settings(int64_t every, int fps, int64_t max_mb);

}  // namespace frognet::py_bind
