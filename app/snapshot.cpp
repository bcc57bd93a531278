/*
 * Saves and restores a running session as one string of raw bytes. The layout is a magic text, the
 * format version, the length and text of the build identity, then System, the framebuffer, four
 * cursor values and the text screen. Since the parts are plain memory images, a snapshot is
 * accepted only when its identity equals that of the running build.
 */
#include "app/snapshot.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "core/console.h"

namespace frognet {

namespace {

constexpr const char* kMagic = "frognet snapshot\n";
constexpr uint32_t kFormatVersion = 1;

// Copying through raw bytes is valid only for such types; a std::string or similar member added to
// System would stop the build here.
static_assert(std::is_trivially_copyable_v<System>, "snapshots copy System as bytes");

constexpr size_t kFramebufferBytes = sizeof(int) * SCREEN_W * SCREEN_H;
constexpr size_t kTextBytes = TEXT_ROWS * TEXT_COLS;

void put_u32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

// pos never passes the end of the input, so the subtraction in take cannot wrap around. A take
// that fails moves nothing. The input is held by reference and must outlive the reader.
struct Reader {
  const std::string& in;
  size_t pos = 0;
  bool take(void* dst, size_t n) {
    if (in.size() - pos < n) return false;
    std::memcpy(dst, in.data() + pos, n);
    pos += n;
    return true;
  }
};

// Checks the header; leaves `r` at the raw parts.
bool read_header(Reader& r, std::string* error) {
  const size_t magic_len = std::strlen(kMagic);
  // Input shorter than the magic text also compares unequal.
  if (r.in.compare(0, magic_len, kMagic) != 0) {
    *error = "not a frognet snapshot";
    return false;
  }
  r.pos = magic_len;
  uint32_t version = 0, id_len = 0;
  if (!r.take(&version, 4) || !r.take(&id_len, 4) || r.in.size() - r.pos < id_len) {
    *error = "the snapshot is cut short";
    return false;
  }
  if (version != kFormatVersion) {
    *error = format("snapshot format %u, this build reads format %u", version, kFormatVersion);
    return false;
  }
  std::string id = r.in.substr(r.pos, id_len);
  r.pos += id_len;
  if (id != snapshot_build_identity()) {
    *error = "the snapshot comes from another build (" + id + "), this is " +
             snapshot_build_identity();
    return false;
  }
  return true;
}

}  // namespace

// Any difference in this text makes older snapshots unreadable, so a changed System size, compiler
// or program version is refused.
std::string snapshot_build_identity() {
  return format("frognet %s, %s, System %zu bytes, screen %zu+%zu bytes", FROGNET_VERSION,
                __VERSION__, sizeof(System), kFramebufferBytes, kTextBytes);
}

std::string encode_snapshot(const System& s, const Screen::Contents& screen) {
  std::string out = kMagic;
  const std::string id = snapshot_build_identity();
  put_u32(out, kFormatVersion);
  put_u32(out, static_cast<uint32_t>(id.size()));
  out += id;
  out.append(reinterpret_cast<const char*>(&s), sizeof(System));
  out.append(reinterpret_cast<const char*>(screen.fb.px.data()), kFramebufferBytes);
  // This order must match the assignments from cursor in decode_snapshot.
  const int32_t cursor[4] = {screen.colour, screen.col, screen.row, screen.pending_scan};
  out.append(reinterpret_cast<const char*>(cursor), sizeof cursor);
  out.append(reinterpret_cast<const char*>(&screen.text[0][0]), kTextBytes);
  return out;
}

bool decode_snapshot(const std::string& bytes, System* s, Screen::Contents* screen,
                     std::string* error) {
  Reader r{bytes};
  if (!read_header(r, error)) return false;
  // The 16 is the size of the four cursor values. With an exact match, the takes below cannot run
  // short, so their results need no test.
  const size_t expected = sizeof(System) + kFramebufferBytes + 16 + kTextBytes;
  if (bytes.size() - r.pos != expected) {
    *error = format("the snapshot holds %zu bytes of state, this build expects %zu",
                    bytes.size() - r.pos, expected);
    return false;
  }
  // Everything is decoded into temporaries, and the outputs are set at the end.
  Screen::Contents c;
  int32_t cursor[4];
  auto tmp = std::make_unique<System>();
  r.take(tmp.get(), sizeof(System));
  r.take(c.fb.px.data(), kFramebufferBytes);
  r.take(cursor, sizeof cursor);
  r.take(&c.text[0][0], kTextBytes);
  c.colour = cursor[0];
  c.col = cursor[1];
  c.row = cursor[2];
  c.pending_scan = cursor[3];
  *s = *tmp;
  *screen = std::move(c);
  return true;
}

// Reads the generation without decoding the rest; -1 means a bad header or too few bytes for a
// System. memcpy is used because the field may be unaligned within the string.
long long snapshot_generation(const std::string& bytes) {
  Reader r{bytes};
  std::string error;
  if (!read_header(r, &error) || bytes.size() - r.pos < sizeof(System)) return -1;
  int64_t gen = 0;
  std::memcpy(&gen, bytes.data() + r.pos + offsetof(System, Gen), sizeof gen);
  return gen;
}

}  // namespace frognet
