// The key-script parser on arbitrary bytes: it must end, and either give items a keyboard
// can produce or refuse the script with a message, leaving the items untouched.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/invariants.h"
#include "platform/keyscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace frognet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<ScriptItem> sentinel = {ScriptItem::typed('x')};
  std::vector<ScriptItem> items = sentinel;
  bool parsed = true;
  std::string error;
  try {
    items = parse_key_script_items(text);
  } catch (const InputError& e) {
    parsed = false;
    error = e.what();
  }
  if (parsed) {
    const std::string broken = invariants::script(items);
    if (!broken.empty()) {
      std::fprintf(stderr, "parsed script: %s\n", broken.c_str());
      std::abort();
    }
  } else {
    if (!(items == sentinel)) {
      std::fprintf(stderr, "refused script changed the items\n");
      std::abort();
    }
    if (error.find("at ") == std::string::npos) {
      std::fprintf(stderr, "refusal without a position: %s\n", error.c_str());
      std::abort();
    }
  }
  return 0;
}
