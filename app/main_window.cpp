// frognet: the interactive program in a window. It reads "struc01.zub" and "param01.zub"
// (or the names typed in its dialogs) from the working directory.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/driver.h"
#include "app/out_of_memory.h"
#include "core/scan.h"
#include "display/screen.h"
#include "platform/backend_sdl.h"

namespace {

const char* kUsage =
    "usage: frognet [--speed N] [--help] [--version]\n"
    "\n"
    "Simulates a small nervous system steering a frog through a tiny world. The program\n"
    "reads its structure file (struc01.zub) and parameter file (param01.zub) from the\n"
    "working directory, through dialogs that also let you type other names.\n"
    "\n"
    "  --speed N   generations per second during a run (default 100; 0 runs unthrottled)\n";

int window_main(int argc, char** argv) {
  int speed = 100;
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
    if (a == "--speed" && i + 1 < argc) {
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
    std::fprintf(stderr, "frognet: unknown argument \"%s\" (see --help)\n", a.c_str());
    return 2;
  }
  auto backend = std::make_unique<frognet::SdlBackend>(speed);
  auto system = std::make_unique<frognet::System>();
  frognet::Screen screen(*backend);
  try {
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
