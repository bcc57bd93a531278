#pragma once
// State dumps and summaries read back in tests, with nlohmann-json.

#include <nlohmann/json.hpp>
#include <string>

namespace frognet::testing {

// False (with the parser's words, and where it stopped, in `error`) when the text is not one
// JSON value.
inline bool parse_json(const std::string& text, nlohmann::json* out, std::string* error) {
  try {
    *out = nlohmann::json::parse(text);
    return true;
  } catch (const nlohmann::json::parse_error& e) {
    *error = e.what();
    return false;
  }
}

}  // namespace frognet::testing
