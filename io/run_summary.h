#pragma once
// The summary file of a batch run: what ran (version, command line, the inputs and their
// SHA-256), how it went (seed, generations asked and done, start, end, why it ended) and
// every figure of the run, as one JSON object.

#include <string>
#include <vector>

#include "model/run_stats.h"
#include "model/state.h"

namespace frognet {

struct SummaryInput {
  std::string role;  // "structure", "parameters", "key script"
  std::string path;  // empty for a script given on the command line
  std::string sha256;
  int findings = 0;  // what the file checker would list for it
};

struct RunSummary {
  std::vector<std::string> command_line;
  std::vector<SummaryInput> inputs;
  int seed = 0;
  long long generations_asked = 0;
  std::string start_time, end_time;  // UTC, ISO 8601
  double seconds = 0;
  std::string exit_reason;
};

// The time now in UTC as "2026-12-22T06:33:42Z".
std::string utc_now();
std::string summary_json(const RunSummary& run, const RunStats& stats, const System& s);

}  // namespace frognet
