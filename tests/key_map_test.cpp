/*
 * Checks how browser key names and typed text become the KeyEvents the program reads.
 * keys_from_dom takes one key name with its modifiers and gives one event or none; text_keys takes
 * UTF-8 text and gives a run of events. A further test holds the browser names against the key
 * script names, so that both routes into the program yield the same codes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_map.h"
#include "platform/keyscript.h"

namespace frognet {
namespace {

using Keys = std::vector<KeyEvent>;

// A character key carries its code with scan 0; an extended key carries code 0 with its scan.
KeyEvent ch(int code) { return {code, 0}; }
KeyEvent ext(int scan) { return {0, scan}; }

TEST(KeyMap, WebPageKeysAsTheProgramReadsThem) {
  struct Case {
    const char* key;
    bool ctrl, alt, meta;
    Keys want;
  };
  // Ctrl with a letter gives the letter's place in the alphabet in either case: c is 3, Z is 26.
  // Ctrl with a digit gives nothing, but Ctrl and Alt together leave the character as typed.
  // Function keys stop at F10, and names without a code give an empty list.
  const Case cases[] = {
      {"a", false, false, false, {ch('a')}},
      {"B", false, false, false, {ch('B')}},  // Shift+b arrives as "B"
      {" ", false, false, false, {ch(' ')}},
      {"}", false, false, false, {ch('}')}},
      {"\xC2\xBD", false, false, false, {ch(0xAB)}},  // ½ is its code page 437 byte
      {"\xC3\xA9", false, false, false, {ch(0x82)}},  // é
      {"\xE2\x82\xAC", false, false, false, {}},      // € is not in code page 437
      {"Enter", false, false, false, {ch(13)}},
      {"Escape", false, false, false, {ch(27)}},
      {"Backspace", false, false, false, {ch(8)}},
      {"Tab", false, false, false, {ch(9)}},
      {"ArrowUp", false, false, false, {ext(72)}},
      {"ArrowLeft", false, false, false, {ext(75)}},
      {"ArrowRight", false, false, false, {ext(77)}},
      {"ArrowDown", false, false, false, {ext(80)}},
      {"ArrowRight", true, false, false, {ext(77)}},  // named keys ignore the modifiers
      {"F1", false, false, false, {ext(59)}},
      {"F10", false, false, false, {ext(68)}},
      {"Delete", false, false, false, {ext(83)}},
      {"c", true, false, false, {ch(3)}},  // Ctrl+C
      {"Z", true, false, false, {ch(26)}},
      {"1", true, false, false, {}},
      {"@", true, true, false, {ch('@')}},  // AltGr types its character
      {"v", false, false, true, {}},        // Meta+v belongs to the browser
      {"F11", false, false, false, {}},
      {"Shift", false, false, false, {}},
      {"Dead", false, false, false, {}},
      {"Unidentified", false, false, false, {}},
      {"", false, false, false, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keys_from_dom(c.key, c.ctrl, c.alt, c.meta), c.want)
        << c.key << " ctrl " << c.ctrl << " alt " << c.alt << " meta " << c.meta;
}

// A key script names the same keys as the page: both give the same codes.
TEST(KeyMap, PageKeyNamesAgreeWithKeyScriptNames) {
  const std::pair<const char*, const char*> same[] = {
      {"{ret}", "Enter"},  {"{esc}", "Escape"},  {"{bs}", "Backspace"}, {"{tab}", "Tab"},
      {"{up}", "ArrowUp"}, {"{down}", "ArrowDown"}, {"{left}", "ArrowLeft"},
      {"{right}", "ArrowRight"}, {"{home}", "Home"}, {"{end}", "End"}, {"{pgup}", "PageUp"},
      {"{pgdn}", "PageDown"}, {"{ins}", "Insert"}, {"{del}", "Delete"}, {"{f1}", "F1"},
      {"{f2}", "F2"}, {"{f3}", "F3"}, {"{f4}", "F4"}, {"{f5}", "F5"}, {"{f6}", "F6"},
      {"{f7}", "F7"}, {"{f8}", "F8"}, {"{f9}", "F9"}, {"{f10}", "F10"},
  };
  for (const auto& [script, dom] : same) {
    const std::vector<ScriptItem> items = parse_key_script_items(script);
    ASSERT_EQ(items.size(), 1u);
    size_t at = 0;
    // key_at moves `at` past the key it read, so reaching the end of the text proves that the item
    // held a single key.
    const KeyEvent key = ScriptItem::key_at(items[0].text, &at);
    ASSERT_EQ(at, items[0].text.size()) << script << ": one key";
    EXPECT_EQ(keys_from_dom(dom, false, false, false), Keys{key}) << script;
  }
}

TEST(KeyMap, TypedTextGivesOneKeyPerCharacterCodePage437Has) {
  EXPECT_EQ(text_keys("ab\xC2\xBD"), (Keys{ch('a'), ch('b'), ch(0xAB)}));
  // The literal is split because a hex escape runs on over hex digits, and "b" is one: \xACb would
  // be read as one escape.
  EXPECT_EQ(text_keys("a\xE2\x82\xAC" "b"), (Keys{ch('a'), ch('b')}));  // € skipped
  EXPECT_EQ(text_keys("a\x01\x7F" "b"), (Keys{ch('a'), ch('b')}));     // control characters
  // Unlike a character that is merely skipped, a broken sequence ends the conversion: the valid
  // "b" behind it is lost, the keys before it are kept.
  EXPECT_EQ(text_keys("a\xC3" "b"), (Keys{ch('a')}));                    // malformed: stop
  EXPECT_EQ(text_keys("a\xE2\x82"), (Keys{ch('a')}));                    // cut short
  EXPECT_EQ(text_keys(""), Keys{});
}

}  // namespace
}  // namespace frognet
