#pragma once
// Errors: library code throws an exception of this small hierarchy when it cannot do what was
// asked, and reports errors no other way: no exit(), no message printed, no status code. The
// programs' main functions (frognet, frognet-batch, the Python module's bindings) alone turn
// an Error into a message and an exit status, or a Python exception; what() is the message.
// - FileError: a file could not be opened, read or written: its path and the system's reason.
// - InputError: what was given cannot be used (an argument, a key script, a state dump).
// - Interrupted: a key or a signal ended a run after a whole generation. Only what watches a
//   run throws it, and only the callers of a run catch it (before they catch Error).
// Outcomes that are no errors stay return values: a user quitting a file dialog or typing a
// name there that cannot be read (the dialog asks again; the web page runs without
// exceptions), a reader passing over a line (its findings), a key script used up.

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

class Interrupted : public Error {
 public:
  // `signal`: the signal that ended the run, or 0 for a key (Ctrl-C in Python).
  explicit Interrupted(int signal = 0)
      : Error(signal ? "stopped by a signal" : "interrupted"), signal_(signal) {}
  int signal() const { return signal_; }

 private:
  int signal_;
};

}  // namespace frognet
