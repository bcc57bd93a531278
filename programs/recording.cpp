/*
 * Turns command-line recording options into a BatchRecording and checks that they fit together.
 * take_record_option handles one argument at a time, with a table giving the range of each numeric
 * setting; record_options_problem is for the end, when the options and the key script are both
 * known. Errors are returned as text and nothing is thrown here.
 */
#include "programs/recording.h"

#include <cstring>

#include "io/scan.h"
#include "model/format.h"

namespace frognet {

const char* const kRecordUsage =
    "--record F.gif records the screen as an animated GIF: a frame after every N-th\n"
    "generation (--record-every N, default 5) from generation --record-from G (default 0)\n"
    "to --record-to G, and one at every key the program waits for, played at\n"
    "--record-fps R frames per second (1 to 50, default 20); the file never grows past\n"
    "--record-max-mb M MiB (default 200): at the limit the recording stops, whole.\n"
    "In a key script {rec F.gif} starts a recording with these settings and {rec} ends it.\n";

namespace {

// The scan must use the whole text, so "12x" is refused after 2 of 3 characters. `out` is written
// only on success, which leaves the caller's setting as it was.
bool whole(const std::string& name, const char* text, long long min, long long max,
           long long* out, std::string* error) {
  long long v = 0;
  const size_t used = scan_int(text, &v);
  if (used == 0 || used != std::strlen(text) || v < min || v > max) {
    *error = format("%s takes a whole number from %lld to %lld, not \"%s\"", name.c_str(), min,
                    max, text);
    return false;
  }
  *out = v;
  return true;
}

}  // namespace

// `value` is called only once the name has matched, so an argument that belongs to someone else
// does not lose its value here. A second --record still takes its value, but sets the error.
bool take_record_option(const std::string& name, const std::function<const char*()>& value,
                        BatchRecording* r, std::string* error) {
  constexpr long long kMaxGen = 1LL << 62;
  long long v = 0;
  RecordSettings& s = r->settings;
  if (name == "--record") {
    if (!r->path.empty()) *error = "give --record once (a key script may record more with {rec F.gif})";
    r->path = value();
    if (r->path.empty()) *error = "--record needs a file name";
    return true;
  }
  struct Setting {
    const char* name;
    long long min, max;
  };
  // A new row also needs its own branch in the chain below: the final `else` stores whatever is
  // left in max_mb.
  static const Setting kSettings[] = {{"--record-every", 1, kMaxGen},
                                      {"--record-from", 0, kMaxGen},
                                      {"--record-to", 0, kMaxGen},
                                      {"--record-fps", 1, 50},
                                      {"--record-max-mb", 1, 4096}};
  for (const Setting& k : kSettings) {
    if (name != k.name) continue;
    r->settings_given = true;
    if (!whole(name, value(), k.min, k.max, &v, error)) return true;
    if (name == "--record-every") s.every = v;
    else if (name == "--record-from") s.from = v;
    else if (name == "--record-to") s.to = v;
    else if (name == "--record-fps") s.fps = static_cast<int>(v);
    else s.max_mb = v;
    return true;
  }
  return false;
}

// Settings alone are pointless unless something records: the path given here or a {rec F.gif} in
// the script.
std::string record_options_problem(const BatchRecording& r, bool script_records) {
  if (r.settings_given && r.path.empty() && !script_records)
    return "the --record-... settings need --record F.gif or a {rec F.gif} in the key script";
  return record_settings_problem(r.settings, "--record");
}

}  // namespace frognet
