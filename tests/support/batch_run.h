#pragma once
// Runs the real frognet-batch program, for tests that drive the whole system.

#include <string>
#include <vector>

namespace frognet::testing {

struct BatchResult {
  int exit_code = -1;
  std::string out, err;
};

// Runs frognet-batch with `args` in directory `dir` (created when missing), with the
// variables `env` ("NAME=value") added to its environment.
BatchResult run_batch(const std::vector<std::string>& args, const std::string& dir,
                      const std::vector<std::string>& env = {});
// A fresh empty directory under the test's temporary area.
std::string fresh_dir(const std::string& name);
// Path of a bundled sample file.
std::string sample(const std::string& name);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

}  // namespace frognet::testing
