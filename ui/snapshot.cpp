#include "ui/snapshot.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "io/sha256.h"
#include "model/error.h"
#include "model/state_rules.h"
#include "io/console.h"
#include "ui/traces.h"

namespace frognet {

namespace {

constexpr const char* kMagic = "frognet snapshot\n";
constexpr uint32_t kFormatVersion = 2;  // 2: the state's digest before it

static_assert(std::is_trivially_copyable_v<System>, "snapshots copy System as bytes");

constexpr size_t kFramebufferPixels = static_cast<size_t>(SCREEN_W) * SCREEN_H;
constexpr size_t kFramebufferBytes = sizeof(int) * kFramebufferPixels;
constexpr size_t kCursorBytes = 4 * sizeof(int32_t);
constexpr size_t kTextBytes = TEXT_ROWS * TEXT_COLS;
constexpr size_t kStateBytes = sizeof(System) + kFramebufferBytes + kCursorBytes + kTextBytes;
constexpr size_t kDigestBytes = 64;  // SHA-256 in hex

void put_u32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

struct Reader {
  std::string_view in;
  size_t pos = 0;
  bool take(void* dst, size_t n) {
    if (in.size() - pos < n) return false;
    std::memcpy(dst, in.data() + pos, n);
    pos += n;
    return true;
  }
};

// Checks the header; leaves `r` at the digest.
bool read_header(Reader& r, std::string* error) {
  const size_t magic_len = std::strlen(kMagic);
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
  std::string id(r.in.substr(r.pos, id_len));
  r.pos += id_len;
  if (id != snapshot_build_identity()) {
    *error = "the snapshot comes from another build (" + id + "), this is " +
             snapshot_build_identity();
    return false;
  }
  return true;
}

// The first raw-only field that holds what this build never writes, named with the reason,
// or "". A bool is read as its byte: a bool holding another value may not even be read.
std::string raw_rule_broken(const System& s, int col, int row, int pending_scan) {
  unsigned char ready = 0;
  std::memcpy(&ready, &s.disp.eeg_ready, 1);
  if (ready > 1) return format("eeg_ready holds %u, which is no bool (0 or 1)", ready);
  // The trace memory is read only once the sweep is set up: the baselines it set then, and
  // the rows drawn since, each a baseline less twice a firing count.
  if (ready) {
    for (int w = 0; w < WAVES; ++w) {
      if (s.disp.wave_pos[w] != trace_baseline(w))
        return format("wave_pos[%d] is not the trace's baseline (%d)", w, trace_baseline(w));
      for (int t = 0; t < SWEEP_WIDTH; ++t)
        if (s.disp.eeg[t][w] < 0 || s.disp.eeg[t][w] >= SCREEN_H)
          return format("eeg[%d][%d] is off the screen (0-%d)", t, w, SCREEN_H - 1);
    }
  }
  // Any other letter is kept and shown as invalid; a byte above ASCII would make the state
  // dump's text invalid UTF-8, and a dump can hold none.
  if (static_cast<unsigned char>(s.disp.DispUp) > 127) return "DispUp is a byte above 127, which no state dump can hold";
  if (col < 1 || col > TEXT_COLS)
    return format("the screen's text cursor column is outside 1-%d", TEXT_COLS);
  if (row < 1 || row > TEXT_ROWS)
    return format("the screen's text cursor row is outside 1-%d", TEXT_ROWS);
  if (pending_scan < -1 || pending_scan > 255)
    return "the screen's waiting scan code is neither -1 (none) nor 0-255";
  return {};
}

}  // namespace

std::string snapshot_build_identity() {
  return format("frognet %s, %s, System %zu bytes, screen %zu+%zu bytes", FROGNET_VERSION,
                __VERSION__, sizeof(System), kFramebufferBytes, kTextBytes);
}

std::string encode_snapshot(const System& s, const Screen::Contents& screen) {
  std::string out = kMagic;
  const std::string id = snapshot_build_identity();
  out.reserve(out.size() + 8 + id.size() + kDigestBytes + kStateBytes);
  put_u32(out, kFormatVersion);
  put_u32(out, static_cast<uint32_t>(id.size()));
  out += id;
  const size_t digest_at = out.size();
  out.append(kDigestBytes, '0');  // filled in below, once the state is there
  const size_t state_at = out.size();
  out.append(reinterpret_cast<const char*>(&s), sizeof(System));
  // A framebuffer of another size (only one built by hand) is cut or padded with black.
  const size_t pixels = screen.fb.px.size() < kFramebufferPixels ? screen.fb.px.size() : kFramebufferPixels;
  out.append(reinterpret_cast<const char*>(screen.fb.px.data()), sizeof(int) * pixels);
  out.append(sizeof(int) * (kFramebufferPixels - pixels), '\0');
  const int32_t cursor[4] = {screen.colour, screen.col, screen.row, screen.pending_scan};
  out.append(reinterpret_cast<const char*>(cursor), sizeof cursor);
  out.append(reinterpret_cast<const char*>(&screen.text[0][0]), kTextBytes);
  out.replace(digest_at, kDigestBytes, sha256_of_bytes(out.data() + state_at, kStateBytes));
  return out;
}

// Checks the whole snapshot and takes its state into `state`; the pixels and the screen's
// cursor and text are left in `r` (the cursor taken into `cursor`). False with the reason in
// `error` for bytes that decode_snapshot refuses.
bool check_snapshot(std::string_view bytes, Reader& r, System& state, int32_t (&cursor)[4],
                    std::string* error) {
  if (!read_header(r, error)) return false;
  const size_t held = bytes.size() - r.pos;
  if (held != kDigestBytes + kStateBytes) {
    *error = held < kDigestBytes
                 ? std::string("the snapshot is cut short")
                 : format("the snapshot holds %zu bytes of state, this build expects %zu",
                          held - kDigestBytes, kStateBytes);
    return false;
  }
  const size_t digest_at = r.pos;
  r.pos += kDigestBytes;
  if (bytes.compare(digest_at, kDigestBytes, sha256_of_bytes(bytes.data() + r.pos, kStateBytes)) != 0) {
    *error = "snapshot damaged: the state's checksum does not match (the bytes were changed "
             "after the snapshot was taken)";
    return false;
  }
  r.take(&state, sizeof(System));
  const size_t pixels_at = r.pos;
  r.pos += kFramebufferBytes;
  r.take(cursor, sizeof cursor);
  std::string why = raw_rule_broken(state, cursor[1], cursor[2], cursor[3]);
  if (why.empty()) why = state_rule_broken(state);
  if (!why.empty()) {
    *error = "snapshot refused: " + why;
    return false;
  }
  r.pos = pixels_at;
  return true;
}

void decode_snapshot(std::string_view bytes, System* s, Screen::Contents* screen) {
  // Everything but the pixels (colour numbers of any value) is checked in a scratch copy
  // before anything is taken; the pixels are then copied straight into place.
  Reader r{bytes};
  auto tmp = std::make_unique<System>();
  int32_t cursor[4] = {};
  std::string error;
  if (!check_snapshot(bytes, r, *tmp, cursor, &error)) throw InputError(error);
  const char* pixels = bytes.data() + r.pos;
  r.pos += kFramebufferBytes + sizeof cursor;
  *s = *tmp;
  screen->fb.px.resize(kFramebufferPixels);
  std::memcpy(screen->fb.px.data(), pixels, kFramebufferBytes);
  screen->colour = cursor[0];
  screen->col = cursor[1];
  screen->row = cursor[2];
  screen->pending_scan = cursor[3];
  r.take(&screen->text[0][0], kTextBytes);
}

long long snapshot_generation(std::string_view bytes) {
  Reader r{bytes};
  auto s = std::make_unique<System>();
  int32_t cursor[4] = {};
  std::string error;
  if (!check_snapshot(bytes, r, *s, cursor, &error)) return -1;
  return s->Gen;
}

}  // namespace frognet
