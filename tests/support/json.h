#pragma once
// A small JSON reader for checking state dumps in tests.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace frognet::testing {

struct Json {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  double number = 0;
  std::string text;  // strings, and the literal text of numbers
  std::vector<Json> items;
  std::map<std::string, Json> fields;

  const Json& operator[](const std::string& key) const;
  const Json& operator[](size_t i) const;
  long long as_int() const { return static_cast<long long>(number); }
};

// False (with the offset in `error`) when the text is not one JSON value.
bool parse_json(const std::string& text, Json* out, std::string* error);

}  // namespace frognet::testing
