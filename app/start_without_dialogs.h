#pragma once
// Start-up without dialogs, as frognet-batch --struc --param [--seed] does it, for every
// front end that has the two files' contents at hand (the batch program, the Python module).

#include <functional>
#include <optional>
#include <string>

#include "core/console.h"
#include "core/state.h"
#include "files/text_reader.h"

namespace frognet {

class Screen;

// Takes what a reader shows the user as whole lines: the echo is dropped, alerts are split
// at their line breaks, bells and leading blanks removed, empty lines left out, and every
// line handed on with nothing waited for.
class LineConsole : public Console {
 public:
  explicit LineConsole(std::function<void(const std::string& line)> on_line)
      : on_line_(std::move(on_line)) {}
  ~LineConsole() override { flush_line(); }
  void text(const std::string&) override {}
  void alert(const std::string& s) override;
  void wait_key() override { flush_line(); }
  void clean_line(int) override {}

 private:
  void flush_line();
  std::function<void(const std::string&)> on_line_;
  std::string line_;
};

// One reader message and the name of the file it is about.
using ReaderMessageSink = std::function<void(const std::string& file, const std::string& line)>;

// The cold start, both files read from their contents, the start-up's reset and drawing,
// and with a seed the warm reset with that seed. `struc_name` and `param_name` only name
// the files in the messages.
void start_without_dialogs(Screen& scr, System& s, const std::string& struc_name,
                           TextReader& struc, const std::string& param_name,
                           TextReader& param, std::optional<int> seed,
                           const ReaderMessageSink& on_message);

}  // namespace frognet
