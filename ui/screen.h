#pragma once
// The screen surface: a 640 x 480 buffer of colour numbers with an 80 x 30 text grid of
// 8 x 16 cells over the same pixels, and the keyboard. Program logic draws and reads keys
// only through Screen; a Backend shows the buffer and supplies keys.

#include <cstdint>
#include <string>
#include <vector>

namespace frognet {

constexpr int SCREEN_W = 640;
constexpr int SCREEN_H = 480;
constexpr int TEXT_COLS = 80;
constexpr int TEXT_ROWS = 30;
constexpr int TEXT_COLOUR = 15;  // glyphs are drawn white on black

// Key codes: a character code, or 0 followed by a scan code on the next read.
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_TAB = 9;
constexpr int KEY_RETURN = 13;
constexpr int KEY_ESC = 27;
constexpr int SCAN_F1 = 59;  // F1..F10 are 59..68
constexpr int SCAN_HOME = 71;
constexpr int SCAN_UP = 72;
constexpr int SCAN_PGUP = 73;
constexpr int SCAN_LEFT = 75;
constexpr int SCAN_RIGHT = 77;
constexpr int SCAN_END = 79;
constexpr int SCAN_DOWN = 80;
constexpr int SCAN_PGDN = 81;
constexpr int SCAN_INS = 82;
constexpr int SCAN_DEL = 83;

// The standard 16-colour PC palette, as 0xRRGGBB.
extern const uint32_t kPalette[16];
// A colour number as shown: numbers above 15 (the plots' marker 143) keep their low four
// bits, as the 16-colour hardware did.
inline uint32_t palette_rgb(int colour) { return kPalette[colour & 15]; }

struct Framebuffer {
  // Colour numbers as given, row-major; a number above 15 is kept so read_pixel returns it.
  std::vector<int> px = std::vector<int>(SCREEN_W * SCREEN_H, 0);
  int at(int x, int y) const { return px[static_cast<size_t>(y) * SCREEN_W + x]; }
};

// One key as a backend delivers it.
struct KeyEvent {
  int code = 0;  // character code 1..255, or 0 for an extended key
  int scan = 0;  // scan code of an extended key
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// What the program asks for with the keys it reads next, for a backend that shows it (a
// page's on-screen keys). Told before the keys are read; the program goes on the same
// whether a backend listens or not.
enum class KeyRequest {
  Menu,         // the key menu of the top line
  Number,       // a number typed and ended by RETURN; a blank answer keeps the value
  Seed,         // a number typed and ended by RETURN; blank lines are passed over
  Name,         // a file name typed and ended by RETURN; blank lines are passed over
  FileChoice,   // a file dialog: RETURN, q, or any other key to type a name
  ResetChoice,  // the reset's RETURN, SPACE or q
  AnyKey,       // any key goes on
  CellArrows,   // the cell inspector: the arrows, h to change a field, any other key leaves
  PlotArrows,   // the weight plot: the arrows, any other key leaves
  Running,      // a run, which any key ends
  Ended,        // the program has ended
};

// Thrown from a key request when the session is over: the window was closed, or a key
// script is used up. The program's main catches it and ends cleanly.
struct SessionEnd {};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int open() = 0;  // 0 on success, else an error code
  virtual void close() = 0;
  // Blocks until a key arrives; shows the framebuffer first.
  virtual KeyEvent wait_key(const Framebuffer& fb) = 0;
  // Never blocks and takes nothing: true when a key is waiting.
  virtual bool key_waiting(const Framebuffer& fb) = 0;
  virtual void pause(int ms, const Framebuffer& fb) = 0;
  virtual void bell() = 0;
  // Once per generation of a run, before its key test: pacing and presentation.
  virtual void generation_done(const Framebuffer& fb) { (void)fb; }
  // What the next keys read are for (see KeyRequest); most backends need not know.
  virtual void key_request(KeyRequest what) { (void)what; }
  // A save the user asked for could not be written ("cannot write "F": REASON"). The dialog
  // has said so on the screen and asks again; a session that nobody watches (a key script)
  // tells it where it reports, and ends with a failure status.
  virtual void save_failed(const std::string& message) { (void)message; }
};

class Screen {
 public:
  explicit Screen(Backend& backend) : backend_(backend) {}

  // open screen: 0 and an all-black screen, or the backend's error code.
  int open();
  void close();

  // Graphics.
  void set_colour(int colour) { colour_ = colour; }
  int colour() const { return colour_; }
  void line(int x1, int y1, int x2, int y2);  // both ends included, clipped
  // Inline: the per-generation plots set and read a few hundred single pixels.
  void set_pixel(int x, int y, int colour) {  // off-screen points are ignored
    if (x < 0 || y < 0 || x >= SCREEN_W || y >= SCREEN_H) return;
    fb_.px[static_cast<size_t>(y) * SCREEN_W + x] = colour;
    text_[y / 16][x / 8] = 0;
  }
  int read_pixel(int x, int y) const {  // 0 off the screen
    if (x < 0 || y < 0 || x >= SCREEN_W || y >= SCREEN_H) return 0;
    return fb_.at(x, y);
  }
  int bottom_row() const { return SCREEN_H - 1; }

  // Text. Columns 1..80, rows 1..30.
  void place_cursor(int col, int row);  // ignored outside columns 1-80, rows 1-25
  int cursor_col() const { return col_; }
  int cursor_row() const { return row_; }
  void write(const std::string& bytes);  // code page 437 bytes; "\n", "\a" as control
  void print(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // The byte now shown in a text cell (0 where graphics or nothing was written since).
  unsigned char text_at(int col, int row) const;
  // The bytes of a text row as last written (for tests and scripted checks).
  std::string text_row(int row) const;

  // Keyboard.
  int wait_key();      // a character code, or 0 and then the scan code on the next call
  bool key_waiting();  // never blocks
  // Echoed, with backspace; at most n - 1 characters, not counting the blanks before the
  // first other character when `leading_blanks_free`.
  std::string read_line(int n, bool leading_blanks_free = false);
  std::string read_word();       // skips blanks, one word of at most 255 characters
  int read_int(bool* ok = nullptr);  // like "%d" on a typed line; 0 when unreadable
  void pause(int ms);
  void bell();
  void generation_done() { backend_.generation_done(fb_); }
  void key_request(KeyRequest what) { backend_.key_request(what); }

  // Read-only: pixels change only through the operations above, which keep text_ true.
  const Framebuffer& framebuffer() const { return fb_; }
  Backend& backend() { return backend_; }

  // Everything the screen holds besides its backend: put back, the drawing goes on exactly
  // as if it had never been taken away (snapshots).
  struct Contents {
    Framebuffer fb;
    int colour = 15, col = 1, row = 1, pending_scan = -1;
    unsigned char text[TEXT_ROWS][TEXT_COLS] = {};
  };
  Contents contents() const;
  void set_contents(const Contents& c);

 private:
  void draw_cell(int col, int row, unsigned char ch);
  void newline();
  void scroll_up();

  Backend& backend_;
  Framebuffer fb_;
  int colour_ = 15;
  int col_ = 1, row_ = 1;
  int pending_scan_ = -1;
  unsigned char text_[TEXT_ROWS][TEXT_COLS] = {};
};

}  // namespace frognet
