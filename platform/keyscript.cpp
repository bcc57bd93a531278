/*
 * Turns the text of a key script into a compact byte string and reads that back step by step.
 * Parser goes through the text once, keeping line and column for its messages, and appends each
 * key or braced item to a KeyScript, which parse_key_script returns, or throws InputError.
 * KeyScript::add writes the steps and step_at decodes them, so the two must agree byte for byte.
 * items rebuilds the list form by calling step_at from the first step to the last.
 */
#include "platform/keyscript.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "io/console.h"
#include "ui/font.h"

namespace frognet {

namespace {

struct NamedKey {
  const char* name;
  KeyEvent key;
};

// The names are in lower case because brace lowers what the script says before item looks it up.
// The function keys count up from SCAN_F1, so f10 is 9 above it.
constexpr NamedKey kNamedKeys[] = {
    {"ret", {KEY_RETURN, 0}},   {"esc", {KEY_ESC, 0}},      {"bs", {KEY_BACKSPACE, 0}},
    {"tab", {KEY_TAB, 0}},      {"up", {0, SCAN_UP}},       {"down", {0, SCAN_DOWN}},
    {"left", {0, SCAN_LEFT}},   {"right", {0, SCAN_RIGHT}}, {"home", {0, SCAN_HOME}},
    {"end", {0, SCAN_END}},     {"pgup", {0, SCAN_PGUP}},   {"pgdn", {0, SCAN_PGDN}},
    {"ins", {0, SCAN_INS}},     {"del", {0, SCAN_DEL}},     {"f1", {0, SCAN_F1}},
    {"f2", {0, SCAN_F1 + 1}},   {"f3", {0, SCAN_F1 + 2}},   {"f4", {0, SCAN_F1 + 3}},
    {"f5", {0, SCAN_F1 + 4}},   {"f6", {0, SCAN_F1 + 5}},   {"f7", {0, SCAN_F1 + 6}},
    {"f8", {0, SCAN_F1 + 7}},   {"f9", {0, SCAN_F1 + 8}},   {"f10", {0, SCAN_F1 + 9}},
};

bool is_line_break(char c) { return c == '\n' || c == '\r'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Changes ASCII letters only, so the bytes of longer UTF-8 characters pass through unharmed and
// the locale plays no part.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Decodes the UTF-8 character at s[i]; returns its length, 0 when malformed.
size_t utf8_at(const std::string& s, size_t i, uint32_t* cp) {
  // The caller must keep i inside the string; the loop in run does so.
  unsigned char b = static_cast<unsigned char>(s[i]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  // For C3 A9 the mask is 0x1F, so v starts at 3 and becomes 3 << 6 | 0x29, which is U+00E9.
  uint32_t v = len == 1 ? b : b & (0x7Fu >> len);
  for (size_t k = 1; k < len; ++k) {
    unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    v = v << 6 | (c & 0x3Fu);
  }
  *cp = v;
  return len;
}

// Good for one run, which moves out_ away. It keeps a reference to the text, so the text must
// outlive it. On an error i_, line_ and col_ still stand at the start of the character or item at
// fault, which is the place the message names.
class Parser {
 public:
  explicit Parser(const std::string& text) : s_(text) {
    // Positions are given as a column alone when the script is one line.
    size_t end = s_.size();
    while (end > 0 && is_line_break(s_[end - 1])) --end;
    multi_line_ = s_.find_first_of("\r\n") < end;
  }

  // The script is filled in only on success and the error only on failure.
  bool run(KeyScript* script, std::string* error) {
    while (i_ < s_.size()) {
      char c = s_[i_];
      // A line break in the text types nothing and only moves the position; RETURN has to be
      // written as {ret}.
      if (is_line_break(c)) {
        // CR LF, a lone CR and a lone LF each end one line.
        i_ += (c == '\r' && i_ + 1 < s_.size() && s_[i_ + 1] == '\n') ? 2 : 1;
        ++line_;
        col_ = 1;
      } else if (c == '{') {
        if (!brace(error)) return false;
      } else if (!character(error)) {
        return false;
      }
    }
    *script = std::move(out_);
    return true;
  }

 private:
  std::string where() const {
    return multi_line_ ? format("at line %d, column %d", line_, col_)
                       : format("at column %d", col_);
  }

  bool fail(std::string* error, const std::string& what) const {
    *error = what + " " + where();
    return false;
  }

  bool character(std::string* error) {
    uint32_t cp = 0;
    size_t len = utf8_at(s_, i_, &cp);
    if (len == 0) return fail(error, "a byte that is not UTF-8 text");
    // ASCII is taken as it stands, control characters included, so a tab in the text is the same
    // key as {tab}. Only the rest needs the code page lookup.
    int code = cp < 0x80 ? static_cast<int>(cp) : cp437_from_unicode(cp);
    // A 0 with scan code 0 introduces the steps that are not keys in the packed code, so it cannot
    // be a key itself.
    if (code == 0) return fail(error, "a NUL character");
    if (code < 0) return fail(error, format("the character U+%04X, which code page 437 lacks,", cp));
    key({code, 0});
    i_ += len;
    ++col_;
    return true;
  }

  bool brace(std::string* error) {
    if (i_ + 1 < s_.size() && s_[i_ + 1] == '{') {
      key({'{', 0});
      i_ += 2;
      col_ += 2;
      return true;
    }
    size_t close = i_ + 1;
    // Stopping at a second brace or a line break puts the error at the brace left open: "{wait
    // {up}" is reported at its first column, not at the end of the script.
    while (close < s_.size() && s_[close] != '}' && s_[close] != '{' && !is_line_break(s_[close]))
      ++close;
    if (close == s_.size() || s_[close] != '}')
      return fail(error, "a \"{\" that is not closed (\"{{\" is the key {)");
    const std::string whole = s_.substr(i_, close + 1 - i_);
    const std::string body = s_.substr(i_ + 1, close - i_ - 1);
    size_t name_end = 0;
    while (name_end < body.size() && !is_blank(body[name_end])) ++name_end;
    // Only the name is lowered; the argument keeps its case for file names. A blank straight after
    // the brace leaves the name empty, which item refuses.
    const std::string name = lower(body.substr(0, name_end));
    size_t arg_begin = name_end, arg_end = body.size();
    while (arg_begin < arg_end && is_blank(body[arg_begin])) ++arg_begin;
    while (arg_end > arg_begin && is_blank(body[arg_end - 1])) --arg_end;
    // Blanks are cut at both ends but kept inside, so a file name may contain spaces. "{wait 12 }"
    // gives the name "wait" and the argument "12".
    const std::string arg = body.substr(arg_begin, arg_end - arg_begin);

    if (!item(name, arg, whole, error)) return false;
    // Continuation bytes are left out, so the column counts characters and not bytes. This comes
    // after item, whose errors need the column of the opening brace.
    for (size_t k = i_; k <= close; ++k)
      if ((static_cast<unsigned char>(s_[k]) & 0xC0) != 0x80) ++col_;
    i_ = close + 1;
    return true;
  }

  // A braced item as a message quotes it: control characters written as \xNN, so that the
  // message holds no NUL (which would end it before its position) and nothing that steers
  // a terminal.
  static std::string shown(const std::string& whole) {
    std::string out;
    for (char c : whole) {
      const auto u = static_cast<unsigned char>(c);
      // A tab, for example, is shown as \x09. Bytes from 128 up stay as they are, which keeps
      // UTF-8 names readable.
      if (u < 32 || u == 127) out += format("\\x%02X", u);
      else out += c;
    }
    return out;
  }

  static std::string name_quoted(const std::string& whole) {
    std::string q = "\"";
    // Keeps what stands before the first NUL; an item with a NUL after "{shot a" is quoted as
    // "{shot a...}".
    q.append(whole, 0, whole.find('\0'));
    q += "...}\"";
    return q;
  }

  bool item(const std::string& name, const std::string& arg, const std::string& whole,
            std::string* error) {
    std::string quoted = "\"";  // appended, not "+": GCC 12 warns falsely on "\"" + temporary
    quoted += shown(whole);
    quoted += '"';
    if (name.empty()) return fail(error, "a key name missing in " + quoted);
    if (name == "wait") {
      if (arg.empty()) {
        out_.add({ScriptItem::Kind::WaitForKey, 0, {}});
        return true;
      }
      int64_t n = 0;
      for (char d : arg) {
        if (d < '0' || d > '9')
          return fail(error, quoted + ": {wait N} takes a whole number 0 or more, or nothing,");
        // Tests before multiplying, so n cannot overflow. With n at 922337203685477580 a further 7
        // gives exactly the largest int64_t and passes, while an 8 is refused.
        if (n > (std::numeric_limits<int64_t>::max() - (d - '0')) / 10)
          return fail(error, quoted + ": the number is too large");
        n = n * 10 + (d - '0');
      }
      out_.add({ScriptItem::Kind::Wait, n, {}});
      return true;
    }
    if (name == "shot" || name == "state") {
      if (arg.empty()) return fail(error, quoted + " needs a file name");
      // No file system takes a NUL in a name; the name would end there.
      if (arg.find('\0') != std::string::npos)
        return fail(error, "a NUL character in the file name of " + name_quoted(whole));
      auto kind = name == "shot" ? ScriptItem::Kind::Shot : ScriptItem::Kind::State;
      out_.add({kind, 0, arg});
      return true;
    }
    if (name == "rec") {
      if (arg.find('\0') != std::string::npos)
        return fail(error, "a NUL character in the file name of " + name_quoted(whole));
      // Unlike a shot or a state, a recording may have an empty name, which ends the one running.
      out_.add({ScriptItem::Kind::Record, 0, arg});
      return true;
    }
    for (const NamedKey& k : kNamedKeys) {
      if (name != k.name) continue;
      if (!arg.empty()) return fail(error, quoted + ": a key name takes nothing after it");
      key(k.key);
      return true;
    }
    return fail(error, "unknown key name " + quoted);
  }

  void key(KeyEvent k) { out_.add_key(k); }

  const std::string& s_;
  size_t i_ = 0;
  int line_ = 1, col_ = 1;
  bool multi_line_ = false;
  KeyScript out_;
};

}  // namespace

// The code: a byte 1..255 is that key; 0 and a scan code 1..255 an extended key; 0, 0 and
// a letter the other steps: 'W' and the count (7 bits a byte, lowest first, the top bit set
// in all bytes but the last), 'F' a wait for a key request, 'S' or 'T' and the file name
// of a shot or a state dump, 'R' and the file name of a recording (none to end it), ended
// by a 0.
namespace {
constexpr char OP_WAIT = 'W', OP_WAIT_FOR_KEY = 'F', OP_SHOT = 'S', OP_STATE = 'T',
               OP_RECORD = 'R';
}

KeyScript::KeyScript(const std::vector<ScriptItem>& items) {
  for (const ScriptItem& it : items) add(it);
}

void KeyScript::add_key(KeyEvent key) { ScriptItem::append_key(&code_, key); }

void KeyScript::add(const ScriptItem& item) {
  using Kind = ScriptItem::Kind;
  if (item.kind == Kind::Keys) {
    // The text of a Keys item is already in the packed form, so it is appended unchanged.
    code_ += item.text;
    return;
  }
  code_ += std::string(2, '\0');
  switch (item.kind) {
    case Kind::Wait: {
      code_ += OP_WAIT;
      // A negative count is stored as 0. The loop body runs at least once, so that even 0 writes a
      // byte for step_at to read.
      uint64_t n = item.count > 0 ? static_cast<uint64_t>(item.count) : 0;
      do {
        const unsigned char low = n & 0x7F;
        n >>= 7;
        // The top bit says that more follows: 300 is written as 0xAC (44 with the top bit) and
        // then 0x02.
        code_ += static_cast<char>(n ? low | 0x80 : low);
      } while (n);
      break;
    }
    case Kind::WaitForKey:
      code_ += OP_WAIT_FOR_KEY;
      break;
    case Kind::Shot:
    case Kind::State:
    case Kind::Record:
      code_ += item.kind == Kind::Shot ? OP_SHOT : item.kind == Kind::State ? OP_STATE : OP_RECORD;
      code_ += item.text;
      // The 0 marks the end of the name, so the name must hold none itself, or the rest of it
      // would be read as further steps.
      code_ += '\0';
      break;
    case Kind::Keys:
      break;
  }
}

void KeyScript::prepend(const ScriptItem& item) {
  KeyScript front;
  front.add(item);
  // Inserting at the front shifts the whole code, so positions taken from step_at before this no
  // longer fit.
  code_.insert(0, front.code_);
}

// The position must be at the start of a step; it is moved to the start of the next one.
KeyScript::Step KeyScript::step_at(size_t* pos) const {
  using Kind = ScriptItem::Kind;
  Step st;
  size_t p = *pos;
  // Reads as 0 beyond the end, so looking ahead by one or two bytes needs no check of its own.
  const auto byte = [&](size_t i) { return i < code_.size() ? static_cast<unsigned char>(code_[i]) : 0; };
  if (byte(p) != 0 || byte(p + 1) != 0) {
    st.key = ScriptItem::key_at(code_, &p);
    *pos = p;
    return st;
  }
  const char op = static_cast<char>(byte(p + 2));
  p += 3;
  if (op == OP_WAIT) {
    st.kind = Kind::Wait;
    uint64_t n = 0;
    // Undoes the packing in add: 0xAC gives 44, then 0x02 shifted by 7 adds 256, which makes 300.
    for (int shift = 0; p < code_.size(); shift += 7) {
      const unsigned char b = byte(p++);
      n |= static_cast<uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    st.count = static_cast<int64_t>(n);
  } else if (op == OP_WAIT_FOR_KEY) {
    st.kind = Kind::WaitForKey;
  } else {
    // Any other code is taken as a recording, so a new kind of step needs its own branch here as
    // well as in add.
    st.kind = op == OP_SHOT ? Kind::Shot : op == OP_STATE ? Kind::State : Kind::Record;
    // If no 0 follows, find gives npos and the name runs to the end of the code.
    const size_t end = std::min(code_.find('\0', p), code_.size());
    st.path = code_.substr(p, end - p);
    p = end + 1;
  }
  *pos = p;
  return st;
}

std::vector<ScriptItem> KeyScript::items() const {
  std::vector<ScriptItem> out;
  for (size_t pos = 0; !at_end(pos);) {
    Step st = step_at(&pos);
    if (st.kind == ScriptItem::Kind::Keys) {
      // Keys in a row are gathered into one Keys item, and any other step between them starts a
      // new one.
      if (out.empty() || out.back().kind != ScriptItem::Kind::Keys) out.emplace_back();
      ScriptItem::append_key(&out.back().text, st.key);
    } else {
      out.push_back({st.kind, st.count, std::move(st.path)});
    }
  }
  return out;
}

KeyScript parse_key_script(const std::string& text) {
  KeyScript script;
  std::string error;
  if (!Parser(text).run(&script, &error)) throw InputError("key script: " + error);
  return script;
}

std::vector<ScriptItem> parse_key_script_items(const std::string& text) {
  return parse_key_script(text).items();
}

}  // namespace frognet
