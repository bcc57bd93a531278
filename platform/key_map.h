#pragma once
// The keyboard as the program reads it: keys without a character (RETURN, Esc, the arrows,
// the function keys, ...) as their key codes, typed characters as code page 437 bytes, Ctrl
// and a letter as the PC's control codes. The window and the web page turn their own key
// events into these by the same rules.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/screen.h"

namespace frognet {

enum class NamedKey {
  Return, Esc, Backspace, Tab,
  Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10,
};

// RETURN 13, Esc 27, Backspace 8, Tab 9; the others 0 and their scan code.
KeyEvent key_event(NamedKey k);

// Ctrl and a letter of either case: the control code 1..26. Nothing for other characters.
std::optional<KeyEvent> control_key(uint32_t character);

// The keys typed as `utf8` text, one per character that code page 437 has; characters it
// lacks (and control characters, which are keys) give none. Malformed text ends the reading.
std::vector<KeyEvent> text_keys(std::string_view utf8);

// A web page's key press: `key` as KeyboardEvent.key gives it ("a", "Enter", "ArrowUp",
// "F5", ...) with the modifiers held. Mapped as the window maps the same key: a character
// typed (Ctrl with Alt is AltGr and types one), Ctrl and a letter, or a named key whatever
// modifiers are held. Empty for keys that mean nothing to the program (Shift alone, F11,
// dead keys) and for characters typed with the Meta key, which belong to the browser.
std::vector<KeyEvent> keys_from_dom(std::string_view key, bool ctrl, bool alt, bool meta);

}  // namespace frognet
