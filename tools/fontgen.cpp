// Build-time tool: takes the 8 x 16 glyphs of the 256 code page 437 characters from a PSF
// console font with a Unicode table and writes them as a C++ initializer list.
//   fontgen FONT.psf.gz OUT.inc

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Code page 437 byte -> Unicode character.
const uint16_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20..0x7E are ASCII; 0x7F is the house.
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A,
    0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035,
    0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B,
    0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056,
    0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061,
    0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C,
    0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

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
  if (len == 0 || p + len > end) return 0;
  uint32_t v = len == 1 ? *p : *p & (0x7F >> len);
  for (int i = 1; i < len; ++i) v = v << 6 | (p[i] & 0x3F);
  *cp = v;
  return len;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fontgen FONT.psf.gz OUT.inc\n");
    return 2;
  }
  std::vector<uint8_t> d;
  if (!read_gz(argv[1], &d)) {
    std::fprintf(stderr, "fontgen: cannot read %s (install console-setup-linux)\n", argv[1]);
    return 1;
  }
  size_t glyphs = 0, height = 0, offset = 0;
  std::map<uint32_t, size_t> by_char;  // Unicode character -> glyph index (first one wins)
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {  // PSF1
    glyphs = (d[2] & 1) ? 512 : 256;
    height = d[3];
    offset = 4;
    if (!(d[2] & 2)) {
      std::fprintf(stderr, "fontgen: %s has no Unicode table\n", argv[1]);
      return 1;
    }
    size_t p = offset + glyphs * height;
    for (size_t g = 0; g < glyphs && p + 1 < d.size(); ++g) {
      bool in_sequence = false;
      for (;;) {
        if (p + 1 >= d.size()) break;
        uint16_t u = d[p] | d[p + 1] << 8;
        p += 2;
        if (u == 0xFFFF) break;
        if (u == 0xFFFE) in_sequence = true;
        else if (!in_sequence) by_char.emplace(u, g);
      }
    }
  } else if (d.size() >= 32 && le32(&d[0]) == 0x864AB572) {  // PSF2
    offset = le32(&d[8]);
    uint32_t flags = le32(&d[12]);
    glyphs = le32(&d[16]);
    size_t charsize = le32(&d[20]);
    height = le32(&d[24]);
    if (le32(&d[28]) != 8 || charsize != height || !(flags & 1)) {
      std::fprintf(stderr, "fontgen: %s is not an 8-pixel font with a Unicode table\n", argv[1]);
      return 1;
    }
    size_t p = offset + glyphs * charsize;
    for (size_t g = 0; g < glyphs && p < d.size(); ++g) {
      bool in_sequence = false;
      while (p < d.size() && d[p] != 0xFF) {
        if (d[p] == 0xFE) {
          in_sequence = true;
          ++p;
          continue;
        }
        uint32_t cp = 0;
        int len = utf8(&d[p], d.data() + d.size(), &cp);
        if (len == 0) return 1;
        if (!in_sequence) by_char.emplace(cp, g);
        p += static_cast<size_t>(len);
      }
      ++p;
    }
  } else {
    std::fprintf(stderr, "fontgen: %s is not a PSF font\n", argv[1]);
    return 1;
  }
  if (height != 16 || offset + glyphs * height > d.size()) {
    std::fprintf(stderr, "fontgen: %s is not an 8 x 16 font\n", argv[1]);
    return 1;
  }
  FILE* out = std::fopen(argv[2], "w");
  if (!out) return 1;
  std::fprintf(out, "// Generated by fontgen from %s: code page 437, 8 x 16.\n", argv[1]);
  int missing = 0;
  for (int ch = 0; ch < 256; ++ch) {
    auto it = by_char.find(kCp437[ch]);
    if (ch != 0 && it == by_char.end()) ++missing;
    std::fprintf(out, "{");
    for (size_t r = 0; r < 16; ++r) {
      unsigned v = (ch == 0 || it == by_char.end()) ? 0 : d[offset + it->second * height + r];
      std::fprintf(out, "0x%02x%s", v, r < 15 ? "," : "");
    }
    std::fprintf(out, "},\n");
  }
  if (std::fclose(out) != 0) return 1;
  if (missing) std::fprintf(stderr, "fontgen: %d characters have no glyph\n", missing);
  return 0;
}
