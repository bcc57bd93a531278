// frognet: the interactive program in a window. It reads "struc01.zub" and "param01.zub"
// (or the names typed in its dialogs) from the working directory, or the two files named
// with --struc and --param.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "ui/driver.h"
#include "io/file_loading.h"
#include "programs/out_of_memory.h"
#include "io/scan.h"
#include "ui/screen.h"
#include "model/error.h"
#include "programs/command_line.h"
#include "platform/backend_sdl.h"

namespace {

// CLI11's generated usage line is not relied on: set_up_app receives this text together with the
// app.
const char* kSynopsis =
    "usage: frognet [--struc FILE --param FILE] [--speed N]\n"
    "       frognet --help | --version\n";

const char* kDescription =
    "Simulates a small nervous system steering a frog through a tiny world. By default the\n"
    "program asks for its structure file (struc01.zub) and parameter file (param01.zub) in\n"
    "dialogs that also let you type other names. It needs a display: without one, use\n"
    "frognet-batch (or xvfb-run -a frognet).";

const char* kFooter =
    "\nWith --struc and --param the two files load as frognet-batch loads them: their\n"
    "messages go to standard error.\n"
    "In the window F12 saves a screenshot (frognet-shot-N.png in the working directory);\n"
    "F11 starts a recording of the screen (frognet-rec-N.gif there) and ends it.";

// Exit statuses: 0 for help, version and a session that ended, 2 for refused arguments or files
// that cannot be loaded, 1 when the display could not be opened. Arguments are settled before the
// backend is made, so --help and --version work without a display.
int window_main(int argc, char** argv) {
  int speed = 100;
  std::string struc, param, speed_text;
  CLI::App app(kDescription, "frognet");
  frognet::set_up_app(app, kSynopsis);
  app.footer(kFooter);
  app.add_option("--struc", struc,
                 "the structure file, loaded without the dialogs (with --param)")
      ->type_name("FILE");
  app.add_option("--param", param, "the parameter file, loaded without the dialogs (with --struc)")->type_name("FILE");
  // The value is taken as text so that scan_int judges it whole: "50x" is refused because the scan
  // uses 2 of its 3 characters, and an empty text because it uses none. The upper limit also keeps
  // the value within an int for the cast below.
  app.add_option("--speed", speed_text,
                 "generations per second during a run (default 100; 0 runs unthrottled)")
      ->type_name("N")
      ->each([&speed](const std::string& text) {
        long long v = 0;
        const size_t used = frognet::scan_int(text, &v);
        if (used == 0 || used != text.size() || v < 0 || v > 1000000)
          throw frognet::ArgumentRefused{"--speed takes generations per second, 0 to 1000000"};
        speed = static_cast<int>(v);
      });
  CLI::Option* version = app.add_flag("--version")->description("print the version and exit");
  const frognet::ParsedCommandLine parsed = frognet::parse_command_line(app, argc, argv);
  if (parsed.outcome == frognet::ParsedCommandLine::Outcome::help) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  }
  if (parsed.outcome == frognet::ParsedCommandLine::Outcome::refused) {
    std::fprintf(stderr, "frognet: %s\n", parsed.message.c_str());
    return 2;
  }
  if (version->count() > 0) {
    std::printf("frognet %s\n", FROGNET_VERSION);
    return 0;
  }
  // One file name without the other is refused, since below a name in `struc` alone decides that
  // the dialogs are skipped.
  if (struc.empty() != param.empty()) {
    std::fprintf(stderr, "frognet: --struc and --param go together\n");
    return 2;
  }
  // The screen refers to the backend, so it is declared after it and destroyed before it.
  auto backend = std::make_unique<frognet::SdlBackend>(speed);
  auto system = std::make_unique<frognet::System>();
  frognet::Screen screen(*backend);
  try {
    if (!struc.empty()) {
      // The screen is opened first, then the files are loaded, then start-up is finished. A
      // FileError closes the window and gives status 2; a SessionEnd thrown here or in main_loop
      // passes this inner handler and reaches the outer one.
      frognet::open_and_cold_start(screen, *system);
      try {
        frognet::load_files("frognet", struc, param, *system);
      } catch (const frognet::FileError& e) {
        std::fprintf(stderr, "frognet: %s\n", e.what());
        screen.close();
        return 2;
      }
      frognet::finish_start_up(screen, *system);
      frognet::main_loop(screen, *system);
      return 0;
    }
    if (frognet::start_up(screen, *system) == 0) {
      frognet::main_loop(screen, *system);
      return 0;
    }
  } catch (const frognet::SessionEnd&) {
    // The window was closed, or never opened.
  }
  // A display that could not be opened has been reported; it is a failure.
  if (backend->open_failed()) return 1;
  // Reached when start_up returned nonzero or a SessionEnd was caught, with the display opened.
  // Both count as a normal end.
  screen.close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return frognet::run_guarding_memory("frognet", window_main, argc, argv);
}
