/*
 * Plays a key script to the program in place of a keyboard. key_waiting and wait_key both call
 * advance, which carries out the items in front of the next key and leaves next_ on that key; only
 * wait_key moves past it. The two wait fields carry an unfinished wait from one poll to the next,
 * and a blocking request clears them.
 */
#include "platform/headless.h"

#include <cstdio>
#include <utility>

#include "model/error.h"
#include "platform/png.h"

namespace frognet {

HeadlessBackend::HeadlessBackend() = default;

HeadlessBackend::HeadlessBackend(const std::vector<ScriptItem>& script)
    : script_(script), scripted_(true) {}

HeadlessBackend::HeadlessBackend(KeyScript script) : script_(std::move(script)), scripted_(true) {}

size_t HeadlessBackend::items_left() const {
  // Walks a copy of the position, so counting neither runs an item nor moves next_.
  size_t n = 0;
  for (size_t pos = next_; !script_.at_end(pos); ++n) script_.step_at(&pos);
  return n;
}

void HeadlessBackend::report(const std::string& message) {
  if (on_error) {
    on_error(message);
  } else {
    std::fprintf(stderr, "frognet-batch: %s\n", message.c_str());
  }
}

bool HeadlessBackend::advance(const Framebuffer& fb, bool blocking) {
  if (blocking) {
    polls_to_skip_ = 0;
    skip_until_blocking_ = false;
  }
  while (!script_.at_end(next_)) {
    size_t after = next_;
    const KeyScript::Step it = script_.step_at(&after);
    switch (it.kind) {
      case ScriptItem::Kind::Keys:
        return true;
      case ScriptItem::Kind::Wait:
        // A blocking request steps over a wait without storing it, since it would end it at once.
        if (!blocking) polls_to_skip_ = it.count;
        break;
      case ScriptItem::Kind::WaitForKey:
        if (!blocking) skip_until_blocking_ = true;
        break;
      // A file that cannot be written is told, and the session goes on.
      case ScriptItem::Kind::Shot:
        try {
          write_png(it.path, fb);
        } catch (const FileError& e) {
          report(e.what());
        }
        break;
      case ScriptItem::Kind::State:
        if (on_state) {
          try {
            on_state(it.path);
          } catch (const FileError& e) {
            report(e.what());
          }
        } else {
          report("no state dump can be written here: \"" + it.path + "\" skipped");
        }
        break;
      case ScriptItem::Kind::Record:
        if (on_record) {
          on_record(it.path, fb);
        } else {
          report("no recording can be made here: {rec" + (it.path.empty() ? "" : " " + it.path) +
                 "} skipped");
        }
        break;
    }
    // Moved only after the item is done. A key returns above, before this line, and so stays in
    // place for wait_key.
    next_ = after;
    // A wait stops here, so that what lies behind it is reached only when the wait is over.
    if (polls_to_skip_ > 0 || skip_until_blocking_) return true;
  }
  return false;
}

bool HeadlessBackend::key_waiting(const Framebuffer& fb) {
  if (!scripted_) return false;
  if (skip_until_blocking_) return false;
  if (polls_to_skip_ > 0) {
    --polls_to_skip_;
    return false;
  }
  if (!advance(fb, false)) throw SessionEnd{};
  if (skip_until_blocking_) return false;
  // The poll that reaches a wait counts as its first: with {wait 2} this poll and the next find
  // nothing, and the third finds the key.
  if (polls_to_skip_ > 0) {
    --polls_to_skip_;
    return false;
  }
  return true;
}

KeyEvent HeadlessBackend::wait_key(const Framebuffer& fb) {
  const bool more = advance(fb, true);
  // The screen the session ends on is waited on too.
  if (on_key_wait) on_key_wait(fb);
  if (!more) throw SessionEnd{};
  // A blocking advance returns true only at a key, so this step is one; reading it moves next_ on.
  return script_.step_at(&next_).key;
}

}  // namespace frognet
