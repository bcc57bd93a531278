#include "io/run_summary.h"

#include <cmath>
#include <ctime>

#include "model/compute.h"
#include "io/console.h"

namespace frognet {

namespace {

// The summary is written here rather than through nlohmann-json, to keep its bytes as they
// are: seconds with 6 significant digits and figures with 17 (nlohmann-json writes a double
// in its shortest form), control characters as \u00XX (nlohmann-json writes \n, \t and a
// few others short), and its own layout, two spaces a level with each input on one line
// (nlohmann-json puts every value of an indented object on a line of its own).

// The length of the well-formed UTF-8 sequence at `at` (overlong forms, surrogates and code
// points above U+10FFFF are not), or 0.
size_t utf8_sequence(const std::string& v, size_t at) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(v[at + k]); };
  const size_t left = v.size() - at;
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  size_t n = 0;
  unsigned lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
  else return 0;
  if (left < n || b(1) < lo || b(1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (b(k) < 0x80 || b(k) > 0xBF) return 0;
  return n;
}

bool is_utf8(const std::string& v) {
  for (size_t i = 0; i < v.size();) {
    const size_t n = utf8_sequence(v, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// A JSON string. Names come from the file system and the command line, which hold bytes:
// well-formed UTF-8 is written as it is, and each byte that is no part of it as the
// character of the same number (\u0080 to \u00ff, its Latin-1 reading), so the summary is
// always valid JSON. Such a name is given byte for byte in "path_hex" too.
std::string quoted(const std::string& v) {
  std::string out = "\"";
  for (size_t i = 0; i < v.size();) {
    const char c = v[i];
    const auto u = static_cast<unsigned char>(c);
    const size_t n = utf8_sequence(v, i);
    if (n == 0) {
      out += format("\\u%04x", u);
      ++i;
    } else if (n > 1) {
      out.append(v, i, n);
      i += n;
    } else {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (u < 32) {
        out += format("\\u%04x", u);
      } else {
        out += c;
      }
      ++i;
    }
  }
  return out + '"';
}

std::string hex_of(const std::string& v) {
  std::string out;
  for (char c : v) out += format("%02x", static_cast<unsigned char>(c));
  return out;
}

// Seconds are a measurement: six digits say all there is.
std::string real(double v) {
  if (!std::isfinite(v)) return "null";
  return format("%.6g", v);
}

// The run's figures are results: 17 digits, so that they read back as the very doubles a
// sweep or Python's summary() gives for the same run.
std::string figure(double v) {
  if (!std::isfinite(v)) return "null";
  return format("%.17g", v);
}

}  // namespace

std::string utc_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string summary_json(const RunSummary& run, const RunStats& stats, const System& s) {
  std::string o = "{\n";
  o += format("  \"frognet_version\": %s,\n", quoted(FROGNET_VERSION).c_str());
  o += "  \"command_line\": [";
  for (size_t i = 0; i < run.command_line.size(); ++i)
    o += (i ? ", " : "") + quoted(run.command_line[i]);
  o += "],\n  \"inputs\": [";
  for (size_t i = 0; i < run.inputs.size(); ++i) {
    const SummaryInput& in = run.inputs[i];
    // A name that is not UTF-8 is also given byte for byte, as hex.
    const std::string path_hex =
        is_utf8(in.path) ? "" : format(", \"path_hex\": \"%s\"", hex_of(in.path).c_str());
    o += format("%s\n    {\"role\": %s, \"path\": %s%s, \"sha256\": %s, \"findings\": %d}",
                i ? "," : "", quoted(in.role).c_str(),
                in.path.empty() ? "null" : quoted(in.path).c_str(), path_hex.c_str(),
                quoted(in.sha256).c_str(), in.findings);
  }
  o += run.inputs.empty() ? "],\n" : "\n  ],\n";
  o += format("  \"seed\": %d,\n", run.seed);
  o += format("  \"generations_asked\": %lld,\n", run.generations_asked);
  o += format("  \"generations_done\": %lld,\n", stats.session_generations);
  o += format("  \"start_time\": %s,\n", quoted(run.start_time).c_str());
  o += format("  \"end_time\": %s,\n", quoted(run.end_time).c_str());
  o += format("  \"seconds\": %s,\n", real(run.seconds).c_str());
  // What the seconds were measured with; the results are the same on every instruction set.
  o += format("  \"instruction_set\": %s,\n", quoted(compute_target()).c_str());
  o += format("  \"exit_reason\": %s,\n", quoted(run.exit_reason).c_str());
  const RunCounts& c = s.counts;
  o += "  \"figures\": {\n";
  o += format("    \"generations\": %lld,\n", static_cast<long long>(c.generations));
  o += format("    \"fired_percent\": %s,\n", figure(fired_percent(c)).c_str());
  o += format("    \"moves\": %lld,\n", static_cast<long long>(c.moves));
  o += format("    \"left_turns\": %lld,\n", static_cast<long long>(c.left_turns));
  o += format("    \"right_turns\": %lld,\n", static_cast<long long>(c.right_turns));
  o += format("    \"collisions\": %lld,\n", static_cast<long long>(c.collisions));
  o += format("    \"rewards\": %lld,\n", static_cast<long long>(c.rewards));
  o += format("    \"squares_visited\": %d,\n", squares_visited(c));
  o += "    \"eeg_active_percent\": [";
  for (int k = 0; k < WAVES; ++k) o += (k ? ", " : "") + figure(eeg_active_percent(c, k));
  o += "],\n";
  o += format("    \"grown_synapses\": %d\n", grown_synapses(s.net));
  o += "  }\n}\n";
  return o;
}

}  // namespace frognet
