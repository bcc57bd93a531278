#include "platform/headless.h"

#include <cstdio>
#include <utility>

#include "platform/png.h"

namespace frognet {

HeadlessBackend::HeadlessBackend() = default;

HeadlessBackend::HeadlessBackend(std::vector<ScriptItem> script)
    : script_(std::move(script)), scripted_(true) {}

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
  while (next_ < script_.size()) {
    const ScriptItem& it = script_[next_];
    switch (it.kind) {
      case ScriptItem::Kind::Keys:
        if (key_offset_ < it.text.size()) return true;
        key_offset_ = 0;
        break;
      case ScriptItem::Kind::Wait:
        if (!blocking) polls_to_skip_ = it.count;
        break;
      case ScriptItem::Kind::WaitForKey:
        if (!blocking) skip_until_blocking_ = true;
        break;
      case ScriptItem::Kind::Shot: {
        std::string error;
        if (!write_png(it.text, fb, &error))
          report("cannot write \"" + it.text + "\": " + error);
        break;
      }
      case ScriptItem::Kind::State:
        if (on_state) {
          on_state(it.text);
        } else {
          report("no state dump can be written here: \"" + it.text + "\" skipped");
        }
        break;
    }
    ++next_;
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
  if (polls_to_skip_ > 0) {
    --polls_to_skip_;
    return false;
  }
  return true;
}

KeyEvent HeadlessBackend::wait_key(const Framebuffer& fb) {
  if (!advance(fb, true)) throw SessionEnd{};
  const std::string& keys = script_[next_].text;
  const KeyEvent key = ScriptItem::key_at(keys, &key_offset_);
  if (key_offset_ >= keys.size()) {
    ++next_;
    key_offset_ = 0;
  }
  return key;
}

}  // namespace frognet
