#include "ui/prompts.h"

#include <cmath>
#include <string>

#include "io/scan.h"
#include "ui/screen.h"
#include "ui/text_lines.h"

namespace frognet {

namespace {

// The answer buffer holds 40 characters with its terminator. Keys typed past the 39th
// character are not taken (and not echoed), so a longer answer is read as its first 39
// characters.
constexpr int ANSWER_BUFFER = 40;

constexpr long long INT16_LOW = -32768;
constexpr long long INT16_HIGH = 32767;

}  // namespace

double ask_double(Screen& scr, char DispUp, const char* message, double old) {
  double tempd = 0.0;
  clean_line(scr, 1);
  scr.print("%s %lf -> ", message, old);
  scr.key_request(KeyRequest::Number);
  std::string line = scr.read_line(ANSWER_BUFFER);
  if (line.empty()) {
    menu_line(scr, DispUp);
    return old;
  }
  double parsed = 0.0;
  bool finite = true;
  // Decimal reals only, so "0x10" is 0 followed by text that does not count; "inf", "nan"
  // and numbers too large for a double are unreadable (0): every value that reaches the
  // parameters and the arrays stays a finite number.
  if (scan_double(line, &parsed, &finite) > 0 && finite) tempd = parsed;
  menu_line(scr, DispUp);
  return tempd;
}

int ask_int(Screen& scr, char DispUp, const char* message, int old) {
  int tempi = 0;
  clean_line(scr, 1);
  scr.print("%s ", message);
  if (old != -1) scr.print("%d  new value? ", old);
  scr.key_request(KeyRequest::Number);
  std::string line = scr.read_line(ANSWER_BUFFER);
  if (line.empty()) {
    menu_line(scr, DispUp);
    return old;
  }
  long long parsed = 0;
  if (scan_int(line, &parsed) > 0) {
    // The answer is a 16-bit integer: a number beyond that range is held at its nearest
    // end, -32768 or 32767.
    if (parsed < INT16_LOW) parsed = INT16_LOW;
    if (parsed > INT16_HIGH) parsed = INT16_HIGH;
    tempi = static_cast<int>(parsed);
  }
  menu_line(scr, DispUp);
  return tempi;
}

}  // namespace frognet
