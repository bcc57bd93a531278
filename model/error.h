#pragma once
// Errors: library code throws an exception of this small hierarchy when it cannot do what was
// asked, and reports errors no other way: no exit(), no message printed, no status code. The
// programs' main functions (frognet, frognet-batch, the Python module's bindings) alone turn
// an Error into a message and an exit status, or a Python exception; what() is the message.
// - FileError: a file could not be opened, read or written: its path and the system's reason
//   ("cannot write "F": No space left on device").
// - InputError: what was given cannot be used (an argument, a key script, a state dump, a
//   snapshot).
// Outcomes that are no errors stay return values: a user quitting a file dialog or typing a
// name there that cannot be read or written (the dialog asks again), a reader passing over a
// line (its findings), a key script used up, and the end of a run: a key, or a stop signal
// or Ctrl-C that the run's observer answers with stop_requested(), after a whole generation
// (run() and run_model() return how the run ended; only they end a run).
// The web page is built without exceptions (a throw aborts there): what it runs takes the
// variants that return the reason instead (TextReader::load_file_if_readable,
// write_file_if_writable, save_params_if_writable).

#include <stdexcept>
#include <string>
#include <utility>

namespace frognet {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "cannot open structure file "s.zub": No such file or directory": `what_failed` says what
// could not be done with which kind of file ("cannot open structure file").
class FileError : public Error {
 public:
  FileError(const std::string& what_failed, std::string path, std::string reason)
      : Error(what_failed + " \"" + path + "\": " + reason),
        path_(std::move(path)),
        reason_(std::move(reason)) {}
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string path_, reason_;
};

class InputError : public Error {
 public:
  using Error::Error;
};

}  // namespace frognet
