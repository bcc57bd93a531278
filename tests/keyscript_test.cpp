/*
 * Checks the key script parser: what a script turns into, how runs of keys are packed, and how
 * malformed scripts are refused. The parser gathers neighbouring keys into one Keys item, so
 * parse_ok takes the runs apart again to let the tables name single keys. refusal returns the
 * error text without its prefix, or an empty string if the script parses. The packing test looks
 * at the joined items directly and sends them through KeyScript and back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/keyscript.h"

namespace frognet {
namespace {

using Kind = ScriptItem::Kind;

// The parsed script with every run of keys taken apart into one item per key, so that the
// cases below name the keys one by one.
std::vector<ScriptItem> keys_apart(const std::vector<ScriptItem>& items) {
  std::vector<ScriptItem> out;
  for (const ScriptItem& it : items) {
    // Waits, shots, states and recordings pass through whole and in their place; the text field
    // holds keys in Keys items alone.
    if (it.kind != ScriptItem::Kind::Keys) {
      out.push_back(it);
      continue;
    }
    // The loop has no step of its own: key_at advances `at`, by one byte for a plain key and by
    // two for an extended one.
    for (size_t at = 0; at < it.text.size();) {
      const KeyEvent k = ScriptItem::key_at(it.text, &at);
      out.push_back(ScriptItem::typed(k.code, k.scan));
    }
  }
  return out;
}

std::vector<ScriptItem> parse_ok(const std::string& text) {
  std::vector<ScriptItem> items;
  try {
    items = parse_key_script_items(text);
  } catch (const InputError& e) {
    // The failure is recorded and an empty list returned, so the remaining cases of a table still
    // run.
    ADD_FAILURE() << text << ": " << e.what();
  }
  return keys_apart(items);
}

// What a malformed script is refused with, without "key script: " ("" when it parses);
// `items` is left as it was when it is refused.
std::string refusal(const std::string& text, std::vector<ScriptItem>* items) {
  // A throw from the parser comes before the assignment, which is why the caller's items keep
  // their old content on refusal.
  try {
    *items = parse_key_script_items(text);
  } catch (const InputError& e) {
    const std::string what = e.what();
    // Searching backwards from position 0 can match at the very start alone, so this tests for the
    // prefix.
    EXPECT_EQ(what.rfind("key script: ", 0), 0u) << what;
    return what.substr(std::string("key script: ").size());
  }
  return "";
}

ScriptItem ext(int scan) { return ScriptItem::typed(0, scan); }
ScriptItem item(Kind kind, int64_t count, std::string path = {}) {
  return {kind, count, std::move(path)};
}

TEST(KeyScript, EveryNamedKey) {
  struct Case {
    const char* text;
    ScriptItem key;
  };
  // Names are accepted in either case, as {RET} and {F10} show.
  const Case cases[] = {
      {"{ret}", ScriptItem::typed(13)},  {"{esc}", ScriptItem::typed(27)},
      {"{bs}", ScriptItem::typed(8)},    {"{tab}", ScriptItem::typed(9)},
      {"{up}", ext(72)},                 {"{down}", ext(80)},
      {"{left}", ext(75)},               {"{right}", ext(77)},
      {"{home}", ext(71)},               {"{end}", ext(79)},
      {"{pgup}", ext(73)},               {"{pgdn}", ext(81)},
      {"{ins}", ext(82)},                {"{del}", ext(83)},
      {"{f1}", ext(59)},                 {"{f2}", ext(60)},
      {"{f3}", ext(61)},                 {"{f4}", ext(62)},
      {"{f5}", ext(63)},                 {"{f6}", ext(64)},
      {"{f7}", ext(65)},                 {"{f8}", ext(66)},
      {"{f9}", ext(67)},                 {"{f10}", ext(68)},
      {"{RET}", ScriptItem::typed(13)},  {"{F10}", ext(68)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_ok(c.text), std::vector<ScriptItem>{c.key}) << c.text;
  }
}

TEST(KeyScript, CharactersWaitsShotsAndStates) {
  struct Case {
    const char* text;
    std::vector<ScriptItem> items;
  };
  // "{{" is a literal brace, so "{{ret}" is five plain characters, and a lone "}" stands for
  // itself. {wait} and {wait 0} are different kinds although both count 0. Spaces around a file
  // name are dropped, those inside it kept; {rec} without a name gives an empty path. Line ends
  // yield no key, so a script can be broken over lines, but a tab is the key 9.
  const Case cases[] = {
      {"", {}},
      {"aB 2", {ScriptItem::typed('a'), ScriptItem::typed('B'), ScriptItem::typed(' '),
                ScriptItem::typed('2')}},
      {"{{", {ScriptItem::typed('{')}},
      {"{{ret}", {ScriptItem::typed('{'), ScriptItem::typed('r'), ScriptItem::typed('e'),
                  ScriptItem::typed('t'), ScriptItem::typed('}')}},
      {"}", {ScriptItem::typed('}')}},
      {"{wait}", {item(Kind::WaitForKey, 0)}},
      {"{wait 3}", {item(Kind::Wait, 3)}},
      {"{wait  0 }", {item(Kind::Wait, 0)}},
      {"2{wait}{esc}", {ScriptItem::typed('2'), item(Kind::WaitForKey, 0), ScriptItem::typed(27)}},
      {"{shot out/a b.png}", {item(Kind::Shot, 0, "out/a b.png")}},
      {"{state s.json}", {item(Kind::State, 0, "s.json")}},
      {"{rec out/a b.gif}1{rec}", {item(Kind::Record, 0, "out/a b.gif"), ScriptItem::typed('1'),
                                   item(Kind::Record, 0, "")}},
      {"{REC  r.gif }{rec   }", {item(Kind::Record, 0, "r.gif"), item(Kind::Record, 0, "")}},
      {"a\nb\r\nc\r", {ScriptItem::typed('a'), ScriptItem::typed('b'), ScriptItem::typed('c')}},
      {"\t", {ScriptItem::typed(9)}},
      {"\xc2\xbd\xc2\xab\xc2\xb7", {ScriptItem::typed(0xAB), ScriptItem::typed(0xAE),
                                    ScriptItem::typed(0xFA)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_ok(c.text), c.items) << c.text;
  }
}

// A run of keys is one item; the compact form costs a byte per plain key and gives back
// the same items, whatever the steps between the keys.
TEST(KeyScript, RunsOfKeysAreOneItemAndTheCompactFormKeepsEveryStep) {
  std::vector<ScriptItem> items;
  ASSERT_EQ(refusal("ab{up}{ret}c{wait}de{wait 9223372036854775807}{wait 0}{shot a.png}f",
                    &items), "");
  // {up} is packed as a zero byte and its scan 72, which is 'H', and {ret} as '\r'. The length 6
  // is given because the zero byte would otherwise end the string after "ab".
  const std::vector<ScriptItem> expected = {
      {Kind::Keys, 0, std::string("ab\0H\rc", 6)}, item(Kind::WaitForKey, 0),
      {Kind::Keys, 0, "de"},                         item(Kind::Wait, INT64_MAX),
      item(Kind::Wait, 0),                           item(Kind::Shot, 0, "a.png"),
      {Kind::Keys, 0, "f"}};
  EXPECT_EQ(items, expected);
  // Packing and unpacking must give back equal items, including the largest 64-bit wait and the
  // wait of 0 right after it.
  EXPECT_EQ(KeyScript(expected).items(), expected);

  const KeyScript big = parse_key_script(std::string(1 << 20, 'x') + "{up}");
  // 1048576 plain keys take a byte apiece and the arrow two, 1048578 in total.
  EXPECT_EQ(big.bytes(), (size_t{1} << 20) + 2);
  ASSERT_EQ(big.items().size(), 1u);
}

TEST(KeyScript, MalformedScriptsAreRefusedWithWhatAndWhere) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The position is that of the opening brace or the offending character, and the line is named
  // once the script contains a line break. Columns count characters, not bytes: the two-byte
  // character before {x} puts it at column 2.
  const Case cases[] = {
      {"ab{foo}", "unknown key name \"{foo}\" at column 3"},
      {"{}", "a key name missing in \"{}\" at column 1"},
      {"{ ret}", "a key name missing in \"{ ret}\" at column 1"},
      {"x{ret", "a \"{\" that is not closed (\"{{\" is the key {) at column 2"},
      {"{ret{esc}", "a \"{\" that is not closed (\"{{\" is the key {) at column 1"},
      {"{ret\n}", "a \"{\" that is not closed (\"{{\" is the key {) at line 1, column 1"},
      {"{wait x}", "\"{wait x}\": {wait N} takes a whole number 0 or more, or nothing, at column 1"},
      {"{wait -1}", "\"{wait -1}\": {wait N} takes a whole number 0 or more, or nothing, at column 1"},
      {"{wait 99999999999999999999}", "\"{wait 99999999999999999999}\": the number is too large at column 1"},
      {"{shot}", "\"{shot}\" needs a file name at column 1"},
      {"{state  }", "\"{state  }\" needs a file name at column 1"},
      {"{ret 2}", "\"{ret 2}\": a key name takes nothing after it at column 1"},
      {"\xc2\xbd{x}", "unknown key name \"{x}\" at column 2"},
      {"ab\n{wait 2}c\n  {nope}", "unknown key name \"{nope}\" at line 3, column 3"},
      {"ab\xff", "a byte that is not UTF-8 text at column 3"},
      {"\xe2\x82\xac", "the character U+20AC, which code page 437 lacks, at column 1"},
  };
  for (const Case& c : cases) {
    // A recognisable item is put in first, so that a refused script which cleared or extended the
    // list would be noticed.
    std::vector<ScriptItem> items = {ScriptItem::typed('q')};
    EXPECT_EQ(refusal(c.text, &items), c.error) << c.text;
    EXPECT_EQ(items, std::vector<ScriptItem>{ScriptItem::typed('q')}) << "items untouched";
  }
  std::vector<ScriptItem> items;
  // Scripts with a NUL stand outside the table, whose plain C strings would end there; the
  // explicit length carries the NUL into the parser.
  EXPECT_EQ(refusal(std::string("a\0b", 3), &items), "a NUL character at column 2");
  EXPECT_EQ(refusal(std::string("{shot c\0d.png}", 14), &items),
            "a NUL character in the file name of \"{shot c...}\" at column 1");
  // Control characters in a braced item are shown, not copied: a NUL in the message ended
  // it before its position (found by fuzz_keyscript), an escape would steer the terminal.
  EXPECT_EQ(refusal(std::string("ab{f\0o}", 8), &items),
            "unknown key name \"{f\\x00o}\" at column 3");
  // The message spells the escape byte out as \x1B, in four printable characters, and keeps the
  // rest of the name as written.
  EXPECT_EQ(refusal("{\x1b[2J}", &items), "unknown key name \"{\\x1B[2J}\" at column 1");
  EXPECT_EQ(refusal("{wait \x7f}", &items),
            "\"{wait \\x7F}\": {wait N} takes a whole number 0 or more, or nothing, at column 1");
}

}  // namespace
}  // namespace frognet
