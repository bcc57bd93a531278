#include "ui/screen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "io/console.h"
#include "io/scan.h"
#include "ui/font.h"

namespace frognet {

const uint32_t kPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

int Screen::open() {
  std::fill(fb_.px.begin(), fb_.px.end(), 0);
  for (auto& row : text_) std::fill(std::begin(row), std::end(row), 0);
  col_ = row_ = 1;
  pending_scan_ = -1;
  return backend_.open();
}

void Screen::close() { backend_.close(); }

Screen::Contents Screen::contents() const {
  Contents c;
  c.fb = fb_;
  c.colour = colour_;
  c.col = col_;
  c.row = row_;
  c.pending_scan = pending_scan_;
  std::copy(&text_[0][0], &text_[0][0] + TEXT_ROWS * TEXT_COLS, &c.text[0][0]);
  return c;
}

void Screen::set_contents(const Contents& c) {
  fb_ = c.fb;
  fb_.px.resize(static_cast<size_t>(SCREEN_W) * SCREEN_H, 0);
  colour_ = c.colour;
  col_ = c.col;
  row_ = c.row;
  pending_scan_ = c.pending_scan;
  std::copy(&c.text[0][0], &c.text[0][0] + TEXT_ROWS * TEXT_COLS, &text_[0][0]);
}

namespace {

__extension__ using Wide = __int128;  // products of two 33-bit differences

// round(k * minor / major) for 0 <= k <= major and 0 <= minor <= major, halves away from 0.
long long minor_offset(long long k, long long minor, long long major) {
  if (major < (1LL << 30)) return (2 * k * minor + major) / (2 * major);
  return static_cast<long long>((2 * Wide(k) * minor + major) / (2 * Wide(major)));
}

// minor_offset for k = first, first + 1, ...: the quotient and remainder carried from one
// point to the next, one addition each instead of a division (minor <= major, so the
// remainder passes 2 major at most once a step).
class MinorOffsets {
 public:
  MinorOffsets(long long first, long long minor, long long major)
      : step_(2 * minor), divisor_(2 * major) {
    if (first == 0) {  // the usual case: the line starts on the screen
      q_ = 0;
      r_ = major;
      return;
    }
    q_ = minor_offset(first, minor, major);
    // The remainder of (2 first minor + major) / (2 major), from the quotient.
    r_ = static_cast<long long>(2 * Wide(first) * minor + major - Wide(q_) * divisor_);
  }
  long long value() const { return q_; }
  void next() {
    r_ += step_;
    if (r_ >= divisor_) {
      r_ -= divisor_;
      ++q_;
    }
  }

 private:
  long long step_, divisor_, q_ = 0, r_ = 0;
};

}  // namespace

void Screen::line(int x1, int y1, int x2, int y2) {
  // The points of the classic integer line walked from its left end (its upper end when
  // vertical), each computed from the end points rather than stepped to: so a line and its
  // reverse cover the same pixels, a black line drawn over a coloured one erases it, and
  // only the part on the screen is walked, however far off it the end points lie.
  if (x1 > x2 || (x1 == x2 && y1 > y2)) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  // The walk below keeps the points it visits on the screen in its major direction and
  // tests the minor one; so the pixels are written without set_pixel's tests, through
  // locals that the text bytes' writes cannot be taken to change.
  int* const px = fb_.px.data();
  const int colour = colour_;
  auto put = [&](long long x, long long y) {  // x, y on the screen, so >= 0
    const auto ux = static_cast<unsigned long long>(x), uy = static_cast<unsigned long long>(y);
    px[uy * SCREEN_W + ux] = colour;
    text_[uy / 16][ux / 8] = 0;
  };
  const long long dx = static_cast<long long>(x2) - x1;
  const long long ady = std::llabs(static_cast<long long>(y2) - y1);
  const int sy = y1 < y2 ? 1 : -1;
  if (dx >= ady) {
    const long long first = std::max(0LL, -static_cast<long long>(x1));
    const long long last = std::min(dx, static_cast<long long>(SCREEN_W - 1) - x1);
    if (dx == 0) {
      if (first <= last && y1 >= 0 && y1 < SCREEN_H) set_pixel(x1, y1, colour_);
      return;
    }
    MinorOffsets offset(first, ady, dx);
    for (long long k = first; k <= last; ++k, offset.next()) {
      long long y = y1 + sy * offset.value();
      if (y >= 0 && y < SCREEN_H) put(x1 + k, y);
    }
  } else {
    // k counts the steps along y from y1 toward y2; only those inside rows 0..479.
    const long long first = std::max(0LL, sy > 0 ? -static_cast<long long>(y1) : y1 - (SCREEN_H - 1LL));
    const long long last = std::min(ady, sy > 0 ? SCREEN_H - 1LL - y1 : static_cast<long long>(y1));
    MinorOffsets offset(first, dx, ady);
    for (long long k = first; k <= last; ++k, offset.next()) {
      long long x = x1 + offset.value();
      if (x >= 0 && x < SCREEN_W) put(x, y1 + sy * k);
    }
  }
}

void Screen::place_cursor(int col, int row) {
  if (col < 1 || col > TEXT_COLS || row < 1 || row > 25) return;
  col_ = col;
  row_ = row;
}

void Screen::scroll_up() {
  // Text passing the last row moves the whole screen up by one text row.
  std::copy(fb_.px.begin() + 16 * SCREEN_W, fb_.px.end(), fb_.px.begin());
  std::fill(fb_.px.end() - 16 * SCREEN_W, fb_.px.end(), 0);
  for (int r = 0; r + 1 < TEXT_ROWS; ++r) std::copy(std::begin(text_[r + 1]), std::end(text_[r + 1]), text_[r]);
  std::fill(std::begin(text_[TEXT_ROWS - 1]), std::end(text_[TEXT_ROWS - 1]), 0);
}

void Screen::newline() {
  col_ = 1;
  if (row_ < TEXT_ROWS) {
    ++row_;
  } else {
    scroll_up();
  }
}

namespace {

// The four pixels of each half of a glyph row, its high bit leftmost: a row is two copies.
struct NibblePixels {
  int px[16][4] = {};
  constexpr NibblePixels() {
    for (int bits = 0; bits < 16; ++bits)
      for (int dx = 0; dx < 4; ++dx) px[bits][dx] = (bits & (8 >> dx)) ? TEXT_COLOUR : 0;
  }
};
constexpr NibblePixels kNibblePixels;

}  // namespace

void Screen::draw_cell(int col, int row, unsigned char ch) {
  // The glyph replaces the whole cell, its background black.
  int x0 = (col - 1) * 8, y0 = (row - 1) * 16;
  const uint8_t* g = kFont8x16[ch];
  int* px = fb_.px.data() + static_cast<size_t>(y0) * SCREEN_W + x0;
  for (int dy = 0; dy < 16; ++dy, px += SCREEN_W) {
    std::memcpy(px, kNibblePixels.px[g[dy] >> 4], sizeof kNibblePixels.px[0]);
    std::memcpy(px + 4, kNibblePixels.px[g[dy] & 15], sizeof kNibblePixels.px[0]);
  }
  text_[row - 1][col - 1] = ch;
}

void Screen::write(const std::string& bytes) {
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    unsigned char ch = static_cast<unsigned char>(bytes[i]);
    if (ch == '\n') {
      newline();
      ++i;
    } else if (ch == '\a') {
      backend_.bell();
      ++i;
    } else if (ch == '\r') {
      col_ = 1;
      ++i;
    } else {
      // A run of glyphs up to the row's end, the column kept in a register. A cell that
      // already shows its byte holds exactly its pixels: every pixel write into a cell
      // clears its byte, and scrolling moves bytes and pixels together. Byte 0 stands also
      // for "graphics", so it is always drawn.
      const unsigned char* shown = text_[row_ - 1];
      int col = col_;
      do {
        if (ch == 0 || shown[col - 1] != ch) draw_cell(col, row_, ch);
        ++col;
        if (++i == n) break;
        ch = static_cast<unsigned char>(bytes[i]);
      } while (col <= TEXT_COLS && ch != '\n' && ch != '\a' && ch != '\r');
      col_ = col;
      if (col_ > TEXT_COLS) newline();
    }
  }
}

void Screen::print(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  write(vformat(fmt, ap));
  va_end(ap);
}

unsigned char Screen::text_at(int col, int row) const {
  if (col < 1 || col > TEXT_COLS || row < 1 || row > TEXT_ROWS) return 0;
  return text_[row - 1][col - 1];
}

std::string Screen::text_row(int row) const {
  std::string s;
  for (int c = 1; c <= TEXT_COLS; ++c) {
    unsigned char ch = text_at(c, row);
    s += ch ? static_cast<char>(ch) : ' ';
  }
  return s;
}

int Screen::wait_key() {
  if (pending_scan_ >= 0) {
    int s = pending_scan_;
    pending_scan_ = -1;
    return s;
  }
  KeyEvent k = backend_.wait_key(fb_);
  if (k.code == 0) {
    pending_scan_ = k.scan;
    return 0;
  }
  return k.code;
}

bool Screen::key_waiting() { return pending_scan_ >= 0 || backend_.key_waiting(fb_); }

std::string Screen::read_line(int n, bool leading_blanks_free) {
  std::string line;
  size_t leading = 0;  // blanks before the first other character, when they are free
  for (;;) {
    int k = wait_key();
    if (k == 0) {
      wait_key();  // an extended key has no place in a typed line
      continue;
    }
    if (k == KEY_RETURN) return line;
    if (k == KEY_BACKSPACE) {
      if (line.empty()) continue;
      line.pop_back();
      if (leading > line.size()) leading = line.size();
      if (col_ > 1) {
        --col_;
      } else if (row_ > 1) {
        --row_;
        col_ = TEXT_COLS;
      }
      draw_cell(col_, row_, ' ');
      continue;
    }
    if (k == KEY_TAB) k = ' ';  // a Tab is a blank, so an answer of Tabs alone reads as 0
    if (k < 32 || k == 127) continue;
    if (static_cast<int>(line.size() - leading) < n - 1) {
      if (leading_blanks_free && leading == line.size() && is_space(static_cast<char>(k)))
        ++leading;
      line += static_cast<char>(k);
      write(std::string(1, static_cast<char>(k)));
    }
  }
}

std::string Screen::read_word() {
  // Like scanf("%s") on the console: lines holding only blanks are passed over, and the
  // blanks before the word do not count toward its 255 characters.
  for (;;) {
    std::string line = read_line(256, true);
    size_t i = 0;
    while (i < line.size() && is_space(line[i])) ++i;
    if (i == line.size()) continue;
    size_t j = i;
    while (j < line.size() && !is_space(line[j]) && j - i < 255) ++j;
    return line.substr(i, j - i);
  }
}

int Screen::read_int(bool* ok) {
  // Like scanf("%d") on the console: lines holding only blanks are passed over, and the
  // blanks before the number do not count toward the line's 255 characters.
  for (;;) {
    std::string line = read_line(256, true);
    size_t i = 0;
    while (i < line.size() && is_space(line[i])) ++i;
    if (i == line.size()) continue;
    long long v = 0;
    bool fits = false;
    size_t used = scan_int(line, &v, &fits);
    if (ok) *ok = used > 0;
    if (used == 0) return 0;
    if (v > 2147483647LL) return 2147483647;
    if (v < -2147483647LL - 1) return -2147483647 - 1;
    return static_cast<int>(v);
  }
}

void Screen::pause(int ms) { backend_.pause(ms, fb_); }
void Screen::bell() { backend_.bell(); }

}  // namespace frognet
