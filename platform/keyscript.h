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
//
// The script is UTF-8 text: a character beyond ASCII is typed as its code page 437 byte
// ("½" is 0xAB); one that code page 437 lacks is refused. Line breaks (LF, CR, CR LF) only
// lay the script out and stand for no key: RETURN is {ret}.
// A file name runs to the next "}", so it cannot hold "{" or "}".

#include <cstdint>
#include <string>
#include <vector>

#include "display/screen.h"

namespace frognet {

struct ScriptItem {
  enum class Kind {
    Key,         // `key` is typed
    Wait,        // `count` polls find no key
    WaitForKey,  // polls find no key until a blocking key request
    Shot,        // screenshot to `path`
    State,       // state dump to `path`
  };
  Kind kind = Kind::Key;
  KeyEvent key;
  int64_t count = 0;
  std::string path;

  static ScriptItem typed(int code, int scan = 0) { return {Kind::Key, {code, scan}, 0, {}}; }
  friend bool operator==(const ScriptItem&, const ScriptItem&) = default;
};

// Parses a whole script. On a malformed script returns false with `items` untouched and
// `error` naming what is wrong and where, e.g.
//   unknown key name "{foo}" at column 3
bool parse_key_script(const std::string& text, std::vector<ScriptItem>* items,
                      std::string* error);

}  // namespace frognet
