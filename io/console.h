#pragma once
// Where the readers and builders send what they show the user. The interactive program
// puts both kinds of text on the screen and waits for real keys; the batch runner drops
// the echo, prints alerts on standard error and never waits.

#include <cstdarg>
#include <string>

#include "model/format.h"

namespace frognet {

class Console {
 public:
  virtual ~Console() = default;
  // Echo of what was read (section tags, values).
  virtual void text(const std::string& s) = 0;
  // A message the user must see (an error or a warning), in the program's own words,
  // including its "\n" and "\a" bytes.
  virtual void alert(const std::string& s) = 0;
  // Wait for one key; its value is not used.
  virtual void wait_key() = 0;
  // Blank text row `row` (the screen's clean_line).
  virtual void clean_line(int row) = 0;
  // Something a reader passed over or read only in part without a message of its own: an
  // unknown tag, a value it could not read, a missing section. Only the file checker and
  // the batch runner's count of such lines listen; `line` 0 stands for the whole file.
  virtual void passed_over(int line, const std::string& what) {
    (void)line;
    (void)what;
  }
  // True for the consoles that listen to passed_over; the readers spare the others the work
  // of naming what they passed over.
  virtual bool hears_passed_over() const { return false; }
  // Something a reader did in place of what a file said (it took carriage returns for line
  // ends, clipped a range to the cells that exist): shown as a message wherever the
  // reading shows its messages, and listed by the file checker at `line`.
  virtual void note(int line, const std::string& what) {
    (void)line;
    alert("\n" + what);
  }

  void textf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void alertf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
};

// A console without a screen: the alerts come out as whole message lines (the "\a" bytes
// and leading blanks dropped), each at its line break or at a key wait; no echo.
class MessageLineConsole : public Console {
 public:
  ~MessageLineConsole() override = default;
  void text(const std::string&) override {}
  void alert(const std::string& s) override;
  void wait_key() override { end_line(); }
  void clean_line(int) override {}

 protected:
  // Called once per message line. A subclass calls end_line() in its destructor.
  virtual void message_line(const std::string& line) = 0;
  // Called when a message line begins (where the reader stands is then known).
  virtual void line_begins() {}
  void end_line();

 private:
  std::string line_;
};

// A console that keeps everything, for tests and for the batch runner's summary.
class RecordingConsole : public Console {
 public:
  std::string texts, alerts;
  int keys_waited = 0;
  void text(const std::string& s) override { texts += s; }
  void alert(const std::string& s) override { alerts += s; }
  void wait_key() override { ++keys_waited; }
  void clean_line(int) override {}
};

}  // namespace frognet
