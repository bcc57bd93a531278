#pragma once
// frognet-batch's recording options: --record F.gif and the settings that go with it.

#include <functional>
#include <string>

#include "platform/recorder.h"

namespace frognet {

struct BatchRecording {
  std::string path;  // --record; empty when the run is not recorded from its start
  RecordSettings settings;
  bool settings_given = false;  // any of --record-every, -from, -to, -fps, -max-mb
};

// The usage lines of the options.
extern const char* const kRecordUsage;

// When `name` is one of the options, takes its value through `value` into `r` and returns
// true; `error` is then set when the value is bad. False for any other argument.
bool take_record_option(const std::string& name, const std::function<const char*()>& value,
                        BatchRecording* r, std::string* error);
// Why the options cannot go together; empty when they can. `script_records` tells whether
// the key script has a {rec F.gif} that the settings serve.
std::string record_options_problem(const BatchRecording& r, bool script_records);

}  // namespace frognet
