/*
 * Parses by recursive descent: value looks at the first character after blanks and fills the node
 * it is given, calling itself for members and items. One index into the text moves forward through
 * all these calls and is never set back, so on failure it marks where reading stopped. parse_json
 * clears the result first and accepts it only when nothing but blanks follows the value.
 */
#include "support/json.h"

#include <cstdlib>
#include <stdexcept>

namespace frognet::testing {

namespace {

struct Parser {
  const std::string& s;
  size_t i = 0;
  void ws() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
  }
  bool lit(const char* w) {
    size_t n = std::char_traits<char>::length(w);
    if (s.compare(i, n, w) != 0) return false;
    i += n;
    return true;
  }
  bool value(Json* v) {
    ws();
    if (i >= s.size()) return false;
    char c = s[i];
    if (c == '{') {
      v->kind = Json::Object;
      ++i;
      ws();
      // An empty object is accepted only here; after a comma the loop demands another key, so
      // {"a":1,} fails.
      if (i < s.size() && s[i] == '}') return ++i, true;
      for (;;) {
        Json key;
        ws();
        if (!string(&key)) return false;
        ws();
        if (i >= s.size() || s[i++] != ':') return false;
        if (!value(&v->fields[key.text])) return false;
        ws();
        if (i < s.size() && s[i] == ',') { ++i; continue; }
        if (i < s.size() && s[i] == '}') return ++i, true;
        return false;
      }
    }
    if (c == '[') {
      v->kind = Json::Array;
      ++i;
      ws();
      if (i < s.size() && s[i] == ']') return ++i, true;
      for (;;) {
        // The item is appended first and filled in place; nested values grow only their own lists,
        // so the pointer holds.
        v->items.emplace_back();
        if (!value(&v->items.back())) return false;
        ws();
        if (i < s.size() && s[i] == ',') { ++i; continue; }
        if (i < s.size() && s[i] == ']') return ++i, true;
        return false;
      }
    }
    if (c == '"') return string(v);
    if (lit("true")) { v->kind = Json::Bool; v->number = 1; return true; }
    if (lit("false")) { v->kind = Json::Bool; return true; }
    if (lit("null")) return true;
    const char* start = s.c_str() + i;
    char* end = nullptr;
    v->number = std::strtod(start, &end);
    if (end == start) return false;
    v->kind = Json::Number;
    v->text.assign(start, static_cast<size_t>(end - start));
    i += static_cast<size_t>(end - start);
    return true;
  }
  bool string(Json* v) {
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    v->kind = Json::String;
    while (i < s.size() && s[i] != '"') {
      // The character after a backslash is taken as it stands, so an escaped quote does not end
      // the string.
      if (s[i] == '\\' && i + 1 < s.size()) ++i;
      v->text += s[i++];
    }
    if (i >= s.size()) return false;
    ++i;
    return true;
  }
};

}  // namespace

const Json& Json::operator[](const std::string& key) const {
  auto it = fields.find(key);
  if (it == fields.end()) throw std::out_of_range("no field " + key);
  return it->second;
}

const Json& Json::operator[](size_t i) const {
  if (i >= items.size()) throw std::out_of_range("no item " + std::to_string(i));
  return items[i];
}

bool parse_json(const std::string& text, Json* out, std::string* error) {
  Parser p{text};
  *out = Json{};
  bool ok = p.value(out);
  p.ws();
  // For the text 1 2 the value ends at offset 1 and the blank at 2, short of the size 3, so the
  // error names offset 2.
  if (!ok || p.i != text.size()) {
    if (error) *error = "bad JSON at offset " + std::to_string(p.i);
    return false;
  }
  return true;
}

}  // namespace frognet::testing
