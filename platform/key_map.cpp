/*
 * Translates key presses from three sources, named keys, typed text and browser key names, into
 * the KeyEvent pairs of character and scan code. keys_from_dom first decides whether the browser
 * sent a single character or a name. Characters then go through control_key or text_keys, and
 * names through the table to key_event.
 */
#include "platform/key_map.h"

#include "ui/font.h"

namespace frognet {

namespace {

// Decodes one UTF-8 character; returns its length, 0 at the end or when malformed.
size_t utf8_next(std::string_view s, size_t i, uint32_t* cp) {
  if (i >= s.size()) return 0;
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  // The top bits of the first byte give the length: 0xE2 >> 4 is 14, so three bytes. A
  // continuation byte such as 0x82 fits no pattern and gives 0.
  const size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  // The mask strips the length bits. For E2 82 AC it is 0x0F, so v starts at 2, becomes 0x82 and
  // ends as 0x20AC.
  uint32_t v = len == 1 ? b : b & (0x7Fu >> len);
  for (size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    v = v << 6 | (byte(i + k) & 0x3Fu);
  }
  *cp = v;
  return len;
}

struct DomName {
  std::string_view name;
  NamedKey key;
};

// Compared whole and with case, so a name not listed here, such as F11, gives no key.
constexpr DomName kDomNames[] = {
    {"Enter", NamedKey::Return},    {"Escape", NamedKey::Esc},      {"Backspace", NamedKey::Backspace},
    {"Tab", NamedKey::Tab},         {"ArrowUp", NamedKey::Up},      {"ArrowDown", NamedKey::Down},
    {"ArrowLeft", NamedKey::Left},  {"ArrowRight", NamedKey::Right}, {"Home", NamedKey::Home},
    {"End", NamedKey::End},         {"PageUp", NamedKey::PageUp},   {"PageDown", NamedKey::PageDown},
    {"Insert", NamedKey::Insert},   {"Delete", NamedKey::Delete},   {"F1", NamedKey::F1},
    {"F2", NamedKey::F2},           {"F3", NamedKey::F3},           {"F4", NamedKey::F4},
    {"F5", NamedKey::F5},           {"F6", NamedKey::F6},           {"F7", NamedKey::F7},
    {"F8", NamedKey::F8},           {"F9", NamedKey::F9},           {"F10", NamedKey::F10},
};

}  // namespace

KeyEvent key_event(NamedKey k) {
  switch (k) {
    case NamedKey::Return: return {KEY_RETURN, 0};
    case NamedKey::Esc: return {KEY_ESC, 0};
    case NamedKey::Backspace: return {KEY_BACKSPACE, 0};
    case NamedKey::Tab: return {KEY_TAB, 0};
    case NamedKey::Up: return {0, SCAN_UP};
    case NamedKey::Down: return {0, SCAN_DOWN};
    case NamedKey::Left: return {0, SCAN_LEFT};
    case NamedKey::Right: return {0, SCAN_RIGHT};
    case NamedKey::Home: return {0, SCAN_HOME};
    case NamedKey::End: return {0, SCAN_END};
    case NamedKey::PageUp: return {0, SCAN_PGUP};
    case NamedKey::PageDown: return {0, SCAN_PGDN};
    case NamedKey::Insert: return {0, SCAN_INS};
    case NamedKey::Delete: return {0, SCAN_DEL};
    default:
      // Relies on F1 to F10 standing together, in order and last in the enum: F3 gives SCAN_F1 +
      // 2. A key added to the enum needs its own case above.
      return {0, SCAN_F1 + (static_cast<int>(k) - static_cast<int>(NamedKey::F1))};
  }
}

std::optional<KeyEvent> control_key(uint32_t character) {
  // Ctrl with c gives 'c' - 'a' + 1 = 3, and the line below gives the same for C.
  if (character >= 'a' && character <= 'z') return KeyEvent{static_cast<int>(character - 'a') + 1, 0};
  if (character >= 'A' && character <= 'Z') return KeyEvent{static_cast<int>(character - 'A') + 1, 0};
  return std::nullopt;
}

std::vector<KeyEvent> text_keys(std::string_view utf8) {
  std::vector<KeyEvent> keys;
  uint32_t cp = 0;
  size_t i = 0;
  // A length of 0 ends the loop, both at the end of the text and at a malformed byte; the keys
  // read before it are kept.
  while (size_t len = utf8_next(utf8, i, &cp)) {
    const int byte = cp437_from_unicode(cp);
    if (byte > 0) keys.push_back({byte, 0});
    i += len;
  }
  return keys;
}

std::vector<KeyEvent> keys_from_dom(std::string_view key, bool ctrl, bool alt, bool meta) {
  uint32_t cp = 0;
  // True only when the one character decoded fills the whole string. "a" passes, while "Enter"
  // decodes to E with length 1 out of 5 and goes on to the names.
  if (!key.empty() && utf8_next(key, 0, &cp) == key.size()) {
    if (meta) return {};
    if (ctrl && !alt) {
      if (auto k = control_key(cp)) return {*k};
      // Ctrl with a character other than a letter gives nothing, rather than typing the character.
      return {};
    }
    return text_keys(key);
  }
  for (const DomName& n : kDomNames)
    if (n.name == key) return {key_event(n.key)};
  return {};
}

}  // namespace frognet
