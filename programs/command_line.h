#pragma once
// The programs' command lines through CLI11, in the programs' own words: a refusal is one
// line ("--seed needs a value (see --help)", "unknown argument \"-x\" (see --help)"), the
// help opens with the program's synopsis, and an option's value is the next argument
// whatever it looks like ("--keys -x" is the script "-x").

#include <CLI/CLI.hpp>
#include <string>

namespace frognet {

// Thrown from an option's check with the message the program prints for it.
struct ArgumentRefused {
  std::string message;
};

// The help: the synopsis, the description, the options, the footer.
class SynopsisFormatter : public CLI::Formatter {
 public:
  explicit SynopsisFormatter(std::string synopsis) : synopsis_(std::move(synopsis)) {
    column_width(28);
  }
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;

 private:
  std::string synopsis_;
};

// An app that takes each option once or more (the last one counts), lists what it does not
// know instead of refusing it at once, and prints its help through SynopsisFormatter.
void set_up_app(CLI::App& app, const std::string& synopsis);

struct ParsedCommandLine {
  enum class Outcome { run, help, refused } outcome = Outcome::run;
  std::string message;  // the refusal, without the program's name
};

// Parses argv into `app`'s options. CLI11's refusals become the programs' messages; an
// argument no option takes is refused as unknown.
ParsedCommandLine parse_command_line(CLI::App& app, int argc, char** argv);

}  // namespace frognet
