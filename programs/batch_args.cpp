/*
 * Turns the command line of the batch program into a BatchArgs: what to do and with which options,
 * or why it is refused. A leading --check is settled before CLI11 is set up. Everything else is
 * declared on a CLI::App, whose parse writes into the options directly or through callbacks that
 * check the value and throw ArgumentRefused for a bad one. Rules that span several options come
 * after the parse, so the key script has to be stored before combination_problem looks for it.
 */
#include "programs/batch_args.h"

#include <cstring>

#include "programs/command_line.h"
#include "ui/driver.h"
#include "io/console.h"
#include "io/scan.h"

namespace frognet {

namespace {

// This is fixed text: an option added in parse_batch_args appears in the help's option list by
// itself, but not here.
const char* kSynopsis =
    "usage: frognet-batch [--struc FILE --param FILE] [--seed K] [--resume STATE.json]\n"
    "                     [--generations N] [--keys SCRIPT | --keys-file FILE]\n"
    "                     [--state FILE.json] [--screenshot FILE.png]\n"
    "                     [--spikes FILE.csv] [--eeg FILE.csv] [--agent FILE.csv]\n"
    "                     [--summary FILE.json]\n"
    "                     [--weights FILE.csv [--weights-every N] [--weights-of WHICH]]\n"
    "                     [--record F.gif [--record-every N] [--record-from G]\n"
    "                      [--record-to G] [--record-fps R] [--record-max-mb M]]\n"
    "       frognet-batch --check FILE...\n"
    "       frognet-batch --help | --version\n";

const char* kDescription =
    "Runs frognet without a window. With --struc and --param the two files are loaded\n"
    "without dialogs (their messages go to standard error); without them the program starts\n"
    "as frognet does, with its file dialogs answered by the key script.";

const char* kFooter =
    "\n"
    "A key script drives the key menu: characters stand for themselves, {ret} {esc} {bs}\n"
    "{up} {down} {left} {right} {f1}..{f10} {tab} {home} {end} {pgup} {pgdn} {ins} {del}\n"
    "are keys, {{ is a brace, {wait N} lets N key polls find nothing, {wait} lets polls\n"
    "find nothing until the program waits for a key, {shot F.png} and {state F.json} save\n"
    "the screen and the state. When the script is used up the session ends and the outputs\n"
    "are written. --generations N with a key script runs the N generations first, then the\n"
    "script.\n"
    "Exit status 0 when done, 1 when an output (or standard output) could not be written,\n"
    "2 for bad arguments, files or scripts (nothing is run), 130 or 143 when stopped by\n"
    "SIGINT or SIGTERM.\n"
    "\n"
    "--weights F.csv exports the weights of the growing synapses (a used slot whose ACTIVE,\n"
    "for the cell's type and the synapse's type, is set), or with --weights-of all of\n"
    "every used synapse, chosen once when the run starts: the header gen,SynWei[c][k],...\n"
    "and a row after each generation that is a multiple of --weights-every N (default 1),\n"
    "as a Python recorder of the same synapses writes them. Without such synapses the\n"
    "file holds the header gen alone, and standard error says so.\n"
    "\n"
    "--check reads each structure or parameter file as a run would and lists, with its\n"
    "line, everything the reader passes over or reads only in part. Exit status 0 when\n"
    "nothing was found, 1 when something was, 2 when a file cannot be read.\n"
    "\n";

// A whole number in decimal digits from `min` to `max`, as the prompts read one.
long long whole_number(const char* option, const std::string& text, long long max,
                       long long min = 0) {
  long long v = 0;
  bool fits = false;
  const size_t used = scan_int(text, &v, &fits);
  // scan_int gives the number of characters it used, so "12x" stops after 2 of 3 and is refused,
  // as is text without a number. The throw passes out through CLI11's parse and is caught in
  // parse_command_line.
  if (used == 0 || used != text.size() || v < min || v > max)
    throw ArgumentRefused{format("%s takes a whole number from %lld to %lld, not \"%s\"",
                                 option, min, max, text.c_str())};
  return v;
}

// The rules between the options, in the order they are told.
std::string combination_problem(const BatchOptions& o) {
  // The two tests differ when just one file is named. Past this line struc.empty() speaks for both
  // files, so the rules below test struc alone.
  if (o.struc.empty() != o.param.empty()) return "--struc and --param go together";
  if (!o.resume.empty() && !o.struc.empty()) return "--resume takes the place of --struc and --param";
  if (!o.resume.empty() && o.seed) return "--seed goes with --struc and --param, not with --resume";
  // What counts is whether o.keys is set, not its text, so --keys "" is a script too.
  if (o.struc.empty() && o.resume.empty() && !o.keys)
    return "give --struc and --param, or a key script (see --help)";
  // A seed beside --resume was refused above, so this catches a seed given with only a key script.
  if (o.seed && o.struc.empty()) return "--seed goes with --struc and --param";
  if (o.generations > 0 && o.keys && o.struc.empty() && o.resume.empty())
    return "--generations with a key script needs --struc and --param: the generations run "
           "before the script, and the file dialogs would come first";
  return "";
}

}  // namespace

BatchArgs parse_batch_args(int argc, char** argv) {
  BatchArgs result;
  BatchOptions& o = result.options;
  // Returns a copy of result, so that each refusal below is a single return statement.
  auto refuse = [&result](const std::string& message) {
    result.outcome = BatchArgs::Outcome::refused;
    result.text = message;
    return result;
  };
  // Everything after a leading --check is a file name, whatever it looks like.
  if (argc > 1 && std::strcmp(argv[1], "--check") == 0) {
    // With argc 2 both ends of the range are equal, and the empty list is refused on the next
    // line.
    o.check.assign(argv + 2, argv + argc);
    if (o.check.empty()) return refuse("--check needs the files to check (see --help)");
    result.outcome = BatchArgs::Outcome::check;
    return result;
  }

  CLI::App app(kDescription, "frognet-batch");
  // Has to come before the first add_option: CLI11 copies the app's option defaults into each
  // option as it is added.
  set_up_app(app, kSynopsis);
  app.footer(std::string(kFooter) + kRecordUsage);
  // The numbers are taken as text, so that whole_number judges them and words the refusal. The app
  // refers to these strings, which therefore have to outlive the parse.
  std::string generations, seed, keys, keys_file;
  // Gives a misplaced --check somewhere to put its values; they are not used, as that case is
  // refused after the parse.
  std::vector<std::string> check;
  app.add_option("--struc", o.struc, "the structure file, loaded without dialogs (with --param)")
      ->type_name("FILE");
  app.add_option("--param", o.param, "the parameter file, loaded without dialogs (with --struc)")
      ->type_name("FILE");
  app.add_option("--seed", seed,
                 "with the files: a warm reset with the seed K (0 to 32767)")
      ->type_name("K")
      ->each([&o](const std::string& v) {
        // CLI11 hands over each value received in turn, so --seed 5 --seed 7 leaves 7. The range
        // check comes before the cast to int.
        o.seed = static_cast<int>(whole_number("--seed", v, MAX_SEED));
      });
  app.add_option("--resume", o.resume,
                 "go on from a dump of --state, in place of the files")
      ->type_name("STATE.json");
  app.add_option("--generations", generations, "run N generations, with all their drawing")
      ->type_name("N")
      ->each([&o](const std::string& v) {
        // The limit of 2^62 stays well below the long long maximum of 2^63 - 1. A count of 0 is
        // accepted and equals the default, so it reads the same as no --generations.
        o.generations = whole_number("--generations", v, 1LL << 62);
      });
  // The option pointers are kept for their count(), which tells --keys "" from no --keys at all;
  // the string alone could not.
  CLI::Option* keys_opt =
      app.add_option("--keys", keys, "drive the key menu with a key script (see below)")
          ->type_name("SCRIPT");
  CLI::Option* keys_file_opt =
      app.add_option("--keys-file", keys_file, "the key script, read from a file")
          ->type_name("FILE");
  app.add_option("--state", o.state, "write the state dump at the end")->type_name("FILE.json");
  app.add_option("--screenshot", o.screenshot, "write the screen as PNG at the end")
      ->type_name("FILE.png");
  app.add_option("--spikes", o.spikes, "export a row per spike as CSV")->type_name("FILE.csv");
  app.add_option("--eeg", o.eeg, "export the EEG counts, a row per generation")
      ->type_name("FILE.csv");
  app.add_option("--agent", o.agent, "export the frog's place and step, a row per generation")
      ->type_name("FILE.csv");
  app.add_option("--summary", o.summary,
                 "write the figures, inputs (SHA-256), seed, times as JSON")
      ->type_name("FILE.json");
  app.add_option("--weights", o.weights,
                 "export the growing synapses' weights as CSV (see below)")
      ->type_name("FILE.csv");
  std::string weights_every, weights_of;
  CLI::Option* weights_every_opt =
      app.add_option("--weights-every", weights_every,
                     "a weights row every N-th generation (default 1)")
          ->type_name("N")
          ->each([&o](const std::string& v) {
            // The minimum is 1, not 0, because rows are written at multiples of this number.
            o.weights_every = whole_number("--weights-every", v, 1LL << 62, 1);
          });
  CLI::Option* weights_of_opt =
      app.add_option("--weights-of", weights_of,
                     "whose weights: growing (default) or all used synapses")
          ->type_name("WHICH")
          ->each([&o](const std::string& v) {
            if (v != "growing" && v != "all")
              throw ArgumentRefused{
                  format("--weights-of takes \"growing\" or \"all\", not \"%s\"", v.c_str())};
            // Assigned for both words, so a later "growing" undoes an earlier "all".
            o.weights_of_all = v == "all";
          });
  // The recording options: their values are checked where they are described
  // (programs/recording.cpp).
  const struct {
    const char* name;
    const char* value;
    const char* what;
  } record_options[] = {
      {"--record", "F.gif", "record the screen as an animated GIF (see below)"},
      {"--record-every", "N", "a frame after every N-th generation (default 5)"},
      {"--record-from", "G", "the first generation recorded (default 0)"},
      {"--record-to", "G", "the last generation recorded"},
      {"--record-fps", "R", "frames per second when played (1 to 50, default 20)"},
      {"--record-max-mb", "M", "the recording's limit in MiB (default 200)"},
  };
  // All six recording options share this string. Its content does not matter, because each
  // callback passes its own value on.
  std::string record_value;
  for (const auto& r : record_options) {
    // The callback runs during the parse, when this loop is over, so it captures its own copy of
    // the name.
    const std::string name = r.name;
    app.add_option(name, record_value, r.what)
        ->type_name(r.value)
        ->each([&o, name](const std::string& v) {
          std::string error;
          // The value goes into o.record; a problem comes back as text in error and is thrown like
          // the other refusals.
          take_record_option(name, [&v] { return v.c_str(); }, &o.record, &error);
          if (!error.empty()) throw ArgumentRefused{error};
        });
  }
  // A leading --check never gets this far. The option is declared so that the help lists it and a
  // later --check gets its own message. Allowing zero values lets a bare --check at the end reach
  // that message instead of "needs a value".
  CLI::Option* check_opt =
      app.add_option("--check", check, "list what a run passes over in each file (see below)")
          ->type_name("FILE")
          ->expected(0, -1);
  CLI::Option* version_opt = app.add_flag("--version")->description("print the version and exit");

  const ParsedCommandLine parsed = parse_command_line(app, argc, argv);
  if (parsed.outcome == ParsedCommandLine::Outcome::help) {
    result.outcome = BatchArgs::Outcome::help;
    result.text = app.help();
    return result;
  }
  if (parsed.outcome == ParsedCommandLine::Outcome::refused) return refuse(parsed.message);
  // Comes before the rules between options, so --version with --struc alone still gives the
  // version. An unknown argument beside it has already been refused.
  if (version_opt->count() > 0) {
    result.outcome = BatchArgs::Outcome::version;
    return result;
  }
  if (check_opt->count() > 0)
    return refuse("--check goes first and takes only file names: frognet-batch --check FILE...");
  // count() is the number of times an option was given, so --keys twice is refused as well,
  // although for other options the last one counts.
  if (keys_opt->count() + keys_file_opt->count() > 1)
    return refuse("give the key script once, with --keys or --keys-file");
  if (keys_opt->count() > 0) o.keys = keys;
  if (keys_file_opt->count() > 0) {
    o.keys_file = keys_file;
    // Marks a script as present, so that the rules in combination_problem hold for --keys-file
    // too. The file itself is not opened here.
    o.keys = std::string();
  }
  const std::string problem = combination_problem(o);
  if (!problem.empty()) return refuse(problem);
  // Looks at the counts because the settings have defaults: --weights-every 1 leaves the same
  // value as not giving it. With both options present the message names --weights-every.
  if (o.weights.empty() && weights_every_opt->count() + weights_of_opt->count() > 0)
    return refuse(format("%s goes with --weights FILE.csv",
                         weights_every_opt->count() > 0 ? "--weights-every" : "--weights-of"));
  // The outcome is still run, its initial value.
  return result;
}

}  // namespace frognet
