// frognet in a web page: the interactive program with the page's canvas and keyboard. The
// sample files (and the files the user loads into the page) lie in the working folder, where
// the file dialogs read them.
//
//   arguments: [--speed N]   generations per second during a run (default 100; 0 unthrottled)

#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "ui/driver.h"
#include "io/state_dump.h"
#include "io/scan.h"
#include "ui/screen.h"
#include "platform/backend_web.h"

namespace {

// Kept beyond the end of main, so that the page can still read the state after Esc.
std::unique_ptr<frognet::WebBackend> backend;
std::unique_ptr<frognet::System> system_state;
std::string last_dump;
char key_text[64];

// Modifier bits of frognet_key, as the page passes them.
constexpr int kCtrl = 1, kAlt = 2, kMeta = 4;

// The folder the sample files are built into; the page puts the user's files there too.
constexpr const char* kFolder = "/frognet";

EM_JS(void, page_started_up, (), { Module.frognetPage.startedUp(); });

}  // namespace

extern "C" {

// Where the page writes KeyboardEvent.key (UTF-8, NUL-terminated) before frognet_key.
EMSCRIPTEN_KEEPALIVE char* frognet_key_text() { return key_text; }

// A key press of the page; 1 when the program takes it.
EMSCRIPTEN_KEEPALIVE int frognet_key(int modifiers) {
  if (!backend) return 0;
  key_text[sizeof key_text - 1] = '\0';
  return backend->key_pressed(key_text, modifiers & kCtrl, modifiers & kAlt, modifiers & kMeta) ? 1 : 0;
}

// The state dump (the same JSON as frognet-batch --state); valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* frognet_state() {
  last_dump = system_state ? frognet::dump_state(*system_state) : std::string("null");
  return last_dump.c_str();
}

// The record button (web/record.js): 1 when a recording started, 0 when one ended and its
// GIF is ready (frognet_record_data, frognet_record_size, then frognet_record_done), -1 when
// none could start.
std::string record_news;
EMSCRIPTEN_KEEPALIVE int frognet_record() { return backend ? backend->toggle_recording() : -1; }
EMSCRIPTEN_KEEPALIVE const char* frognet_record_data() { return backend ? backend->recording().data() : nullptr; }
EMSCRIPTEN_KEEPALIVE int frognet_record_size() {
  return backend ? static_cast<int>(backend->recording().size()) : 0;
}
EMSCRIPTEN_KEEPALIVE void frognet_record_done() {
  if (backend) backend->drop_recording();
}
// What the recording has to say (it stopped at its size limit); "" for nothing.
EMSCRIPTEN_KEEPALIVE const char* frognet_record_news() {
  record_news = backend ? backend->recording_news() : std::string();
  return record_news.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
  int speed = 100;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    long long v = 0;
    if (a == "--speed" && i + 1 < argc) {
      const char* text = argv[++i];
      const size_t used = frognet::scan_int(text, &v);
      if (used != 0 && used == std::strlen(text) && v >= 0 && v <= 1000000) {
        speed = static_cast<int>(v);
        continue;
      }
    }
    std::fprintf(stderr, "frognet: argument \"%s\" not understood (--speed N, 0 to 1000000)\n",
                 a.c_str());
  }
  backend = std::make_unique<frognet::WebBackend>(speed);
  system_state = std::make_unique<frognet::System>();
  // Emscripten's C library starts with the file mask 0777, which would make every new file
  // (a parameter file saved under a new name) unreadable, even for its download.
  umask(022);
  if (chdir(kFolder) != 0) std::fprintf(stderr, "frognet: the folder %s is missing\n", kFolder);
  frognet::Screen screen(*backend);
  if (frognet::start_up(screen, *system_state) == 0) {
    page_started_up();
    frognet::main_loop(screen, *system_state);
  }
  screen.close();
  return 0;
}
