/*
 * Wraps CLI11 so that parsing ends in a ParsedCommandLine, not an exception, for CLI11's errors
 * and ArgumentRefused alike. An app goes through set_up_app first, then gets its options, then
 * goes to parse_command_line.
 */
#include "programs/command_line.h"

namespace frognet {

// The name is left unused, since the synopsis already holds it; CLI11's own usage line is not
// printed.
std::string SynopsisFormatter::make_help(const CLI::App* app, std::string,
                                         CLI::AppFormatMode mode) const {
  return synopsis_ + "\n" + make_description(app) + make_groups(app, mode) + make_footer(app);
}

void set_up_app(CLI::App& app, const std::string& synopsis) {
  // Without this CLI11 refuses a single-value option that is given twice.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.allow_extras();
  app.formatter(std::make_shared<SynopsisFormatter>(synopsis));
  app.set_help_flag("-h,--help", "print this help and exit");
}

ParsedCommandLine parse_command_line(CLI::App& app, int argc, char** argv) {
  ParsedCommandLine result;
  try {
    // CallForHelp and ArgumentMismatch derive from CLI::Error, so their handlers have to stand
    // before the general one.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    result.outcome = ParsedCommandLine::Outcome::help;
    return result;
  } catch (const CLI::ArgumentMismatch& e) {
    // "--seed: 1 required K missing": an option given last, without its value.
    const std::string what = e.what();
    result.outcome = ParsedCommandLine::Outcome::refused;
    // Without a colon find gives npos, and substr then keeps the whole text.
    result.message = what.substr(0, what.find(':')) + " needs a value (see --help)";
    return result;
  } catch (const CLI::Error& e) {
    result.outcome = ParsedCommandLine::Outcome::refused;
    result.message = std::string(e.what()) + " (see --help)";
    return result;
  } catch (const ArgumentRefused& e) {
    result.outcome = ParsedCommandLine::Outcome::refused;
    result.message = e.message;
    return result;
  }
  // Filled because of allow_extras; only the first leftover is named.
  const std::vector<std::string> extra = app.remaining();
  if (!extra.empty()) {
    result.outcome = ParsedCommandLine::Outcome::refused;
    result.message = "unknown argument \"" + extra.front() + "\" (see --help)";
  }
  return result;
}

}  // namespace frognet
