#pragma once
// The headless backend: the framebuffer stays in memory, keys come from a key script,
// pauses take no time.
//
// Keys are typed ahead as on a real keyboard: a key poll (key_waiting) finds a key when the
// next script item is one, and leaves it for the read. {wait N} makes the next N polls find
// nothing; {wait} makes every poll find nothing until the program next blocks for a key. A
// blocking request ends either kind of wait and takes the next key. {shot F} and {state F}
// are carried out by the first key request, poll or blocking, that reaches them. Once the
// script is used up, the next key request ends the session (throws SessionEnd).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/screen.h"
#include "platform/keyscript.h"

namespace frognet {

class HeadlessBackend : public Backend {
 public:
  // No script: every poll finds no key and the first blocking request ends the session.
  HeadlessBackend();
  explicit HeadlessBackend(const std::vector<ScriptItem>& script);
  explicit HeadlessBackend(KeyScript script);

  // Writes the state dump for {state F} (a FileError when it cannot); without it a {state}
  // item is reported through on_error.
  std::function<void(const std::string& path)> on_state;
  // Starts ({rec F}) or ends ({rec}, an empty path) a recording of the screen; without it a
  // {rec} item is reported through on_error.
  std::function<void(const std::string& path, const Framebuffer& fb)> on_record;
  // Told at every blocking key request, after the script items in front of the key (also
  // at the one that ends the session).
  std::function<void(const Framebuffer& fb)> on_key_wait;
  // Told when a {shot} or {state} file or a save in the file dialog cannot be written
  // ("cannot write "F": REASON") or a {state} has no writer; when unset, the message goes to
  // standard error. The session goes on.
  std::function<void(const std::string& message)> on_error;

  int open() override { return 0; }
  void close() override {}
  KeyEvent wait_key(const Framebuffer& fb) override;
  bool key_waiting(const Framebuffer& fb) override;
  void pause(int, const Framebuffer&) override {}
  void bell() override { ++bells_; }
  void save_failed(const std::string& message) override { report(message); }

  int bells() const { return bells_; }
  // Script steps not yet reached (a key is one step).
  size_t items_left() const;

 private:
  // Carries out the waits, shots and dumps in front of the next key; false when the script is
  // used up. A blocking request (`blocking`) ends any wait it meets.
  bool advance(const Framebuffer& fb, bool blocking);
  void report(const std::string& message);

  KeyScript script_;
  bool scripted_ = false;
  size_t next_ = 0;  // position of the next step in script_
  int64_t polls_to_skip_ = 0;
  bool skip_until_blocking_ = false;
  int bells_ = 0;
};

}  // namespace frognet
