#pragma once
// Key scripts: the keyboard of a batch session written as text.
//
//   characters      stand for themselves ("B" is the key B, "}" is the key })
//   {ret} {esc} {bs} {tab} {up} {down} {left} {right} {home} {end} {pgup} {pgdn}
//   {ins} {del} {f1}..{f10}
//                   named keys (names in any case)
//   {{              the key {
//   {wait N}        the next N key polls find no key (N a whole number, 0 or more)
//   {wait}          every key poll finds no key until the program next waits for a key
//   {shot F.png}    a screenshot, taken when the program first asks for a key here
//   {state F.json}  a state dump, likewise
//   {rec F.gif}     starts recording the screen into F.gif (an animated GIF), likewise
//   {rec}           ends the recording and puts the file in place
//
// The script is UTF-8 text: a character beyond ASCII is typed as its code page 437 byte
// ("½" is 0xAB); one that code page 437 lacks is refused. Line breaks (LF, CR, CR LF) only
// lay the script out and stand for no key: RETURN is {ret}.
// A file name runs to the next "}", so it cannot hold "{" or "}".

#include <cstdint>
#include <string>
#include <vector>

#include "ui/screen.h"
#include "model/error.h"

namespace frognet {

struct ScriptItem {
  enum class Kind {
    Keys,        // the keys in `text` are typed, one after the other
    Wait,        // `count` polls find no key
    WaitForKey,  // polls find no key until a blocking key request
    Shot,        // screenshot to the file named by `text`
    State,       // state dump to the file named by `text`
    Record,      // recording into the file named by `text`; empty `text` ends it
  };
  Kind kind = Kind::Keys;
  int64_t count = 0;
  // Keys: a byte 1..255 is that character's key, a 0 byte and the byte after it are an
  // extended key and its scan code. A run of keys is one item, so that a long script costs
  // about a byte per key.
  std::string text;

  static ScriptItem typed(int code, int scan = 0) {
    ScriptItem it;
    append_key(&it.text, {code, scan});
    return it;
  }
  static void append_key(std::string* keys, KeyEvent key) {
    if (key.code != 0) {
      keys->push_back(static_cast<char>(key.code));
    } else {
      keys->push_back('\0');
      keys->push_back(static_cast<char>(key.scan));
    }
  }
  // The key at `*at` in a Keys item's text; `*at` moves past it.
  static KeyEvent key_at(const std::string& keys, size_t* at) {
    const unsigned char b = static_cast<unsigned char>(keys[*at]);
    if (b != 0 || *at + 1 >= keys.size()) {
      *at += 1;
      return {b, 0};
    }
    const unsigned char scan = static_cast<unsigned char>(keys[*at + 1]);
    *at += 2;
    return {0, scan};
  }
  friend bool operator==(const ScriptItem&, const ScriptItem&) = default;
};

// A parsed script held compactly, as the headless backend reads it: a byte per plain key,
// two per extended key, a few per wait and the file name of a shot or dump. Steps are read
// from a position, which step_at moves past the step.
class KeyScript {
 public:
  KeyScript() = default;
  explicit KeyScript(const std::vector<ScriptItem>& items);

  void add_key(KeyEvent key);
  void add(const ScriptItem& item);
  // Puts `item` in front of every step there is.
  void prepend(const ScriptItem& item);

  struct Step {
    ScriptItem::Kind kind = ScriptItem::Kind::Keys;
    KeyEvent key;       // Keys: one key
    int64_t count = 0;  // Wait
    std::string path;   // Shot, State, Record
  };
  bool at_end(size_t pos) const { return pos >= code_.size(); }
  Step step_at(size_t* pos) const;
  // The steps as items, runs of keys joined.
  std::vector<ScriptItem> items() const;
  size_t bytes() const { return code_.size(); }

 private:
  std::string code_;
};

// Parses a whole script into the compact form. A malformed script throws InputError naming
// what is wrong and where, e.g.
//   key script: unknown key name "{foo}" at column 3
KeyScript parse_key_script(const std::string& text);
// The same as items, runs of keys joined.
std::vector<ScriptItem> parse_key_script_items(const std::string& text);

}  // namespace frognet
