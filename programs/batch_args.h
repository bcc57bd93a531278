#pragma once
// frognet-batch's command line: its options, their rules, and its help.

#include <optional>
#include <string>
#include <vector>

#include "programs/recording.h"

namespace frognet {

struct BatchOptions {
  std::string struc, param, state, screenshot, spikes, eeg, agent, summary, resume;
  std::optional<std::string> keys;
  std::string keys_file;  // read once the outputs are checked
  std::vector<std::string> check;
  long long generations = 0;
  std::optional<int> seed;
  bool answered = false;  // --help or --version: said, nothing more to do
  BatchRecording record;  // --record and its settings (programs/recording.h)
  // --weights: the weights of the growing synapses (or, --weights-of all, of every used
  // one), chosen at the start, in generations that are multiples of --weights-every.
  std::string weights;
  long long weights_every = 1;
  bool weights_of_all = false;
};

struct BatchArgs {
  enum class Outcome { run, check, help, version, refused } outcome = Outcome::run;
  BatchOptions options;
  std::string text;  // the help for `help`, the message (without the program's name) for `refused`
};

// Nothing is printed and nothing is opened: the caller says what comes back.
BatchArgs parse_batch_args(int argc, char** argv);

}  // namespace frognet
