/*
 * Checks a recorder's settings and holds one screen recording in memory, replacing its file whole
 * at each save. start() comes first and refuses a path that cannot be written before any frame is
 * taken. save() may then be repeated, and stop() writes a last time, after which both return ""
 * and leave the file alone.
 */
#include "gif_stream.h"

#include "io/output_check.h"
#include "io/safe_write.h"
#include "model/format.h"
#include "params_access.h"

namespace py = pybind11;

namespace frognet::py_bind {

RecordSettings record_settings(int64_t every, int fps, int64_t max_mb) {
  RecordSettings s;
  s.every = every;
  s.fps = fps;
  s.max_mb = max_mb;
  std::string problem = record_settings_problem(s, "gif");
  if (!problem.empty()) {
    // The options' names as the keywords of record().
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"gif-every", "every"},
                                   {"gif-fps", "fps"},
                                   {"gif-max-mb", "max_mb"}}) {
      const size_t at = problem.find(from);
      if (at != std::string::npos) problem.replace(at, from.size(), to);
    }
    throw py::value_error(problem);
  }
  return s;
}

GifStream::GifStream(std::string path, const RecordSettings& settings)
    : path_(std::move(path)), rec_(settings) {
  // The callback keeps this object's address, so a GifStream must not be moved or copied once
  // built; Python holds it through a shared_ptr.
  rec_.say = [this](const std::string& m) { said.push_back(m); };
}

void GifStream::start(int64_t gen, const Framebuffer& fb) {
  const std::string problem = output_problem(path_);
  if (!problem.empty()) raise_os_error(format("cannot write \"%s\": %s", path_.c_str(), problem.c_str()));
  rec_.start_in_memory(path_, gen, fb);
}

std::string GifStream::save() {
  if (finished_) return "";
  std::string error;
  if (!write_file_if_writable(path_, rec_.whole(), &error))
    return format("cannot write \"%s\": %s", path_.c_str(), error.c_str());
  return "";
}

std::string GifStream::stop() {
  if (finished_) return "";
  active = false;
  rec_.stop();
  const std::string error = save();
  // Set after save(), which returns at once when finished_ is true; set earlier, the last write
  // would be skipped.
  finished_ = true;
  return error;
}

void bind_gif_stream(py::module_& m) {
  py::class_<GifStream, std::shared_ptr<GifStream>>(m, "GifStream")
      .def_property_readonly("path", &GifStream::path)
      .def_property_readonly("frames", &GifStream::frames)
      .def_property_readonly("bytes", &GifStream::bytes)
      .def_readonly("said", &GifStream::said);
}

}  // namespace frognet::py_bind
