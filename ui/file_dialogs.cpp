#include "ui/file_dialogs.h"

#include <string>
#include <utility>

#include "io/param_file.h"
#include "io/struc_file.h"
#include "io/text_reader.h"
#include "ui/file_name.h"
#include "ui/screen.h"
#include "ui/screen_console.h"
#include "ui/text_lines.h"

namespace frognet {

namespace {

// Asks for a file name on the screen. RETURN keeps the default, "q" or "Q" quits (false),
// any other key asks for a typed name. The save dialog asks on a cleared line 1.
bool choose_name(Screen& scr, const char* question, bool on_line_1, std::string* name) {
  *name = DEFAULT_PARAM_FILE;
  if (on_line_1) clean_line(scr, 1);
  scr.print(question, name->c_str());
  scr.write("  [any letter]->type a file name ");
  scr.key_request(KeyRequest::FileChoice);
  const int key = scr.wait_key();
  if (key == 0) scr.wait_key();  // the scan code of an extended key: any other key
  if (key == 'q' || key == 'Q') return false;
  if (key != KEY_RETURN) {
    if (on_line_1) {
      clean_line(scr, 1);
      scr.write("please type [file name] [RETURN]  ");
    } else {
      scr.write("\n\nplease type [file name] [RETURN]  ");
    }
    scr.key_request(KeyRequest::Name);
    *name = scr.read_word();  // at most 255 characters; the screen takes no more
  }
  return true;
}

int load_dialog(Screen& scr, System& s) {
  TextReader in;
  std::string name;
  for (;;) {
    if (!choose_name(scr, "\n\n[RETURN]->load %s   [q]->quit ", false, &name)) return 1;
    // Opened for reading only: a read-only file loads like any other.
    if (auto text = TextReader::load_file_if_readable(file_name_from_screen(name))) {
      in = std::move(*text);
      break;
    }
    scr.print("\n\ncan't find data file \"%s\"", name.c_str());
  }
  ScreenConsole con(scr);
  return read_params(in, s.params, con);
}

int save_dialog(Screen& scr, System& s) {
  std::string name;
  for (;;) {
    if (!choose_name(scr, "[RETURN]->save as %s   [q]->quit ", true, &name)) return 1;
    // A name that cannot be written is an answer the dialog handles, without exceptions (the
    // web page runs it).
    const std::string path = file_name_from_screen(name);
    std::string why;
    if (save_params_if_writable(path, s.params, &why)) break;
    scr.backend().save_failed("cannot write \"" + path + "\": " + why);
    clean_line(scr, 1);
    scr.print("can't save file \"%s\"", name.c_str());
    scr.pause(2000);
  }
  menu_line(scr, s.disp.DispUp);
  return 0;
}

}  // namespace

int struc_file(Screen& scr, System& s) {
  TextReader in;
  for (;;) {
    std::string name = DEFAULT_STRUC_FILE;
    scr.print("\n\n[RETURN]->load %s   [q]->quit", name.c_str());
    scr.write("  [any letter]->type a file name ");
    scr.key_request(KeyRequest::FileChoice);
    const int key = scr.wait_key();
    if (key == 0) scr.wait_key();  // the scan code of an extended key: any other key
    if (key == 'q') return 1;
    if (key != KEY_RETURN) {
      scr.write("\n\nplease type [file name] [RETURN]  ");
      scr.key_request(KeyRequest::Name);
      name = scr.read_word();  // at most 255 characters; the screen takes no more
    }
    // Opened for reading only: nothing is ever written to it, and a read-only file loads.
    if (auto text = TextReader::load_file_if_readable(file_name_from_screen(name))) {
      in = std::move(*text);
      break;
    }
    scr.print("\n\ncan't find data file \"%s\"", name.c_str());
  }
  ScreenConsole con(scr);
  return read_structure(in, s, con);
}

int params_file(Screen& scr, System& s, int load) {
  scr.place_cursor(1, 1);
  return load ? load_dialog(scr, s) : save_dialog(scr, s);
}

}  // namespace frognet
