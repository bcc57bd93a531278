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
#include "platform/backend_sdl.h"

namespace {

const char* kUsage =
    "usage: frognet [--struc FILE --param FILE] [--speed N]\n"
    "       frognet --help | --version\n"
    "\n"
    "Simulates a small nervous system steering a frog through a tiny world. By default the\n"
    "program asks for its structure file (struc01.zub) and parameter file (param01.zub) in\n"
    "dialogs that also let you type other names. It needs a display: without one, use\n"
    "frognet-batch (or xvfb-run -a frognet).\n"
    "\n"
    "  --struc FILE --param FILE\n"
    "              load these two files without the dialogs, as frognet-batch does (their\n"
    "              messages go to standard error)\n"
    "  --speed N   generations per second during a run (default 100; 0 runs unthrottled)\n"
    "\n"
    "In the window F12 saves a screenshot (frognet-shot-N.png in the working directory);\n"
    "F11 starts a recording of the screen (frognet-rec-N.gif there) and ends it.\n";

int window_main(int argc, char** argv) {
  int speed = 100;
  std::string struc, param;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("frognet %s\n", FROGNET_VERSION);
      return 0;
    }
    if ((a == "--speed" || a == "--struc" || a == "--param") && i + 1 >= argc) {
      std::fprintf(stderr, "frognet: %s needs a value (see --help)\n", a.c_str());
      return 2;
    }
    if (a == "--speed") {
      long long v = 0;
      const char* text = argv[++i];
      size_t used = frognet::scan_int(text, &v);
      if (used == 0 || used != std::strlen(text) || v < 0 || v > 1000000) {
        std::fprintf(stderr, "frognet: --speed takes generations per second, 0 to 1000000\n");
        return 2;
      }
      speed = static_cast<int>(v);
      continue;
    }
    if (a == "--struc" || a == "--param") {
      (a == "--struc" ? struc : param) = argv[++i];
      continue;
    }
    std::fprintf(stderr, "frognet: unknown argument \"%s\" (see --help)\n", a.c_str());
    return 2;
  }
  if (struc.empty() != param.empty()) {
    std::fprintf(stderr, "frognet: --struc and --param go together\n");
    return 2;
  }
  auto backend = std::make_unique<frognet::SdlBackend>(speed);
  auto system = std::make_unique<frognet::System>();
  frognet::Screen screen(*backend);
  try {
    if (!struc.empty()) {
      frognet::open_and_cold_start(screen, *system);
      frognet::LoadFindings found;
      std::string error;
      if (!frognet::load_files("frognet", struc, param, *system, &found, &error)) {
        std::fprintf(stderr, "frognet: %s\n", error.c_str());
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
  screen.close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return frognet::run_guarding_memory("frognet", window_main, argc, argv);
}
