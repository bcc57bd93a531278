// Build-time tool: takes the 8 x 16 glyphs of the 256 code page 437 characters from a PSF
// console font with a Unicode table and writes them as a C++ initializer list.
//   fontgen [--verbose] FONT.psf.gz OUT.inc
// --verbose also lists the bytes the font has no glyph for (they are shown blank): a note
// for whoever maintains the font choice, not for everyone who builds the program.

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../ui/font.h"

namespace {

using Glyph = std::vector<uint8_t>;

bool read_gz(const char* path, std::vector<uint8_t>* out) {
  gzFile f = gzopen(path, "rb");
  if (!f) return false;
  uint8_t buf[4096];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out->insert(out->end(), buf, buf + n);
  bool ok = n == 0;
  gzclose(f);
  return ok;
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Decodes one UTF-8 character at p (bounded by end); returns its length, 0 when malformed.
int utf8(const uint8_t* p, const uint8_t* end, uint32_t* cp) {
  int len = *p < 0x80 ? 1 : (*p >> 5) == 6 ? 2 : (*p >> 4) == 14 ? 3 : (*p >> 3) == 30 ? 4 : 0;
  if (len == 0 || end - p < len) return 0;
  uint32_t v = len == 1 ? *p : *p & (0x7F >> len);
  for (int i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    v = v << 6 | (p[i] & 0x3F);
  }
  *cp = v;
  return len;
}

struct Font {
  size_t glyphs = 0, height = 0, offset = 0;
  std::map<uint32_t, size_t> by_char;  // Unicode character -> glyph index (first one wins)
};

// Reads the header and the Unicode table; returns an error text, empty when all is well.
std::string parse_psf(const std::vector<uint8_t>& d, Font* f) {
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {  // PSF1
    f->glyphs = (d[2] & 1) ? 512 : 256;
    f->height = d[3];
    f->offset = 4;
    if (!(d[2] & 2)) return "has no Unicode table";
    size_t p = f->offset + f->glyphs * f->height;
    for (size_t g = 0; g < f->glyphs && p + 1 < d.size(); ++g) {
      bool in_sequence = false;
      while (p + 1 < d.size()) {
        uint16_t u = static_cast<uint16_t>(d[p] | d[p + 1] << 8);
        p += 2;
        if (u == 0xFFFF) break;
        if (u == 0xFFFE) in_sequence = true;
        else if (!in_sequence) f->by_char.emplace(u, g);
      }
    }
  } else if (d.size() >= 32 && le32(&d[0]) == 0x864AB572) {  // PSF2
    f->offset = le32(&d[8]);
    uint32_t flags = le32(&d[12]);
    f->glyphs = le32(&d[16]);
    size_t charsize = le32(&d[20]);
    f->height = le32(&d[24]);
    if (le32(&d[28]) != 8 || charsize != f->height) return "is not an 8-pixel-wide font";
    if (!(flags & 1)) return "has no Unicode table";
    size_t p = f->offset + f->glyphs * charsize;
    for (size_t g = 0; g < f->glyphs && p < d.size(); ++g) {
      bool in_sequence = false;
      while (p < d.size() && d[p] != 0xFF) {
        if (d[p] == 0xFE) {
          in_sequence = true;
          ++p;
          continue;
        }
        uint32_t cp = 0;
        int len = utf8(&d[p], d.data() + d.size(), &cp);
        if (len == 0) return "has a malformed Unicode table";
        if (!in_sequence) f->by_char.emplace(cp, g);
        p += static_cast<size_t>(len);
      }
      ++p;
    }
  } else {
    return "is not a PSF font";
  }
  if (f->height != 16) return "is not an 8 x 16 font";
  if (f->offset > d.size() || f->glyphs * f->height > d.size() - f->offset)
    return "is truncated";
  return {};
}

// The block elements are pure geometry; console fonts made for Latin text often leave them
// out, so they are drawn here when the font has none.
bool block_element(int ch, Glyph* g) {
  for (int r = 0; r < 16; ++r) {
    uint8_t v;
    switch (ch) {
      case 0xB2: v = (r & 1) ? 0x77 : 0xDD; break;  // dark shade
      case 0xDC: v = r >= 8 ? 0xFF : 0x00; break;   // lower half
      case 0xDD: v = 0xF0; break;                   // left half
      case 0xDE: v = 0x0F; break;                   // right half
      case 0xDF: v = r < 8 ? 0xFF : 0x00; break;    // upper half
      default: return false;
    }
    (*g)[static_cast<size_t>(r)] = v;
  }
  return true;
}

// Characters the program itself writes: a font without them cannot serve.
bool needed(int ch) { return (ch > 0x20 && ch < 0x7F) || ch == 0xAB || ch == 0xAE || ch == 0xFA; }

}  // namespace

int main(int argc, char** argv) {
  const bool verbose = argc > 1 && std::string(argv[1]) == "--verbose";
  if (argc != 3 + verbose) {
    std::fprintf(stderr, "usage: fontgen [--verbose] FONT.psf.gz OUT.inc\n");
    return 2;
  }
  const char* font_path = argv[1 + verbose];
  const std::string out_path = argv[2 + verbose];
  std::vector<uint8_t> d;
  if (!read_gz(font_path, &d)) {
    std::fprintf(stderr, "fontgen: cannot read %s (install console-setup-linux)\n", font_path);
    return 1;
  }
  Font font;
  std::string error = parse_psf(d, &font);
  if (!error.empty()) {
    std::fprintf(stderr, "fontgen: %s %s\n", font_path, error.c_str());
    return 1;
  }

  std::vector<Glyph> glyphs(256, Glyph(16, 0));
  std::string missing, fatal;
  for (int ch = 1; ch < 256; ++ch) {
    auto it = font.by_char.find(frognet::kCp437Unicode[ch]);
    Glyph& g = glyphs[static_cast<size_t>(ch)];
    if (it != font.by_char.end()) {
      for (size_t r = 0; r < 16; ++r) g[r] = d[font.offset + it->second * font.height + r];
    } else if (!block_element(ch, &g)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, " %02X", ch);
      (needed(ch) ? fatal : missing) += hex;
    }
  }
  if (!fatal.empty()) {
    std::fprintf(stderr, "fontgen: %s lacks characters the program shows:%s\n", font_path,
                 fatal.c_str());
    return 1;
  }
  if (verbose && !missing.empty())
    std::fprintf(stderr, "fontgen: no glyph in %s for the bytes%s (shown blank)\n", font_path,
                 missing.c_str());

  // Written beside the target and renamed, so a failed run leaves no half file for the build
  // to take as up to date.
  const std::string tmp_path = out_path + ".tmp";
  FILE* out = std::fopen(tmp_path.c_str(), "w");
  if (!out) {
    std::perror(("fontgen: " + tmp_path).c_str());
    return 1;
  }
  std::fprintf(out, "// Generated by fontgen from %s: code page 437, 8 x 16.\n", font_path);
  for (const Glyph& g : glyphs) {
    std::fprintf(out, "{");
    for (size_t r = 0; r < 16; ++r) std::fprintf(out, "0x%02x%s", g[r], r < 15 ? "," : "");
    std::fprintf(out, "},\n");
  }
  bool ok = !std::ferror(out);
  ok = std::fclose(out) == 0 && ok;
  if (!ok || std::rename(tmp_path.c_str(), out_path.c_str()) != 0) {
    std::perror(("fontgen: " + out_path).c_str());
    std::remove(tmp_path.c_str());
    return 1;
  }
  return 0;
}
