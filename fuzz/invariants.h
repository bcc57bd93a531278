#pragma once
// What must hold after any input, however malformed: every table entry the readers can set
// stays in the range the rest of the program indexes with. Shared by the fuzz targets and
// the regression tests. Each check returns a description of the first broken rule, or an
// empty string.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "io/console.h"
#include "model/random.h"
#include "model/state.h"
#include "model/fields.h"
#include "platform/keyscript.h"

// The checks walk whole tables; the fuzzer has nothing to learn from their branches.
#if defined(__clang__)
#define FROGNET_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define FROGNET_UNTRACED
#endif

namespace frognet::invariants {

inline bool cell_range_usable(int first, int last) {
  return first > last || (first >= 0 && last < N_C);
}

// The structure, the map and the display ranges after read_structure.
FROGNET_UNTRACED inline std::string structure(const System& s) {
  const Network& n = s.net;
  for (int c = 0; c < N_C; ++c) {
    if (n.Type[c] != 0 && (n.Type[c] < 2 || n.Type[c] >= MNT))
      return format("Type[%d] = %d", c, n.Type[c]);
    if (n.SynNum[c] < 0 || n.SynNum[c] > MAX_SYN)
      return format("SynNum[%d] = %d", c, n.SynNum[c]);
    for (int k = 0; k < MAX_SYN; ++k) {
      const bool used = k < n.SynNum[c];
      if (used && (n.Syn[c][k] < 0 || n.Syn[c][k] >= N_C))
        return format("Syn[%d][%d] = %d", c, k, n.Syn[c][k]);
      if (!used && n.Syn[c][k] != -1)
        return format("unused slot Syn[%d][%d] = %d", c, k, n.Syn[c][k]);
      if (n.SynType[c][k] < 0 || n.SynType[c][k] >= MNT)
        return format("SynType[%d][%d] = %d", c, k, n.SynType[c][k]);
    }
    for (int p = 0; p < N_C; ++p) {
      const int mark = n.NeiSta[c][p];
      if (mark != 99 && (mark < 0 || mark >= MNT))
        return format("NeiSta[%d][%d] = %d", c, p, mark);
    }
  }
  // EEG ranges may reach outside the network: the traces count only the cells inside.
  if (!cell_range_usable(s.world.PLEAb, s.world.PLEAe))
    return format("pleasure cells %d %d", s.world.PLEAb, s.world.PLEAe);
  if (!cell_range_usable(s.world.PAINb, s.world.PAINe))
    return format("pain cells %d %d", s.world.PAINb, s.world.PAINe);
  for (int y = 0; y < WO_SZ_Y; ++y)
    for (int x = 0; x < WO_SZ_X; ++x)
      if (s.world.World[y][x] < 0 || s.world.World[y][x] > 7)
        return format("World[%d][%d] = %d", y, x, s.world.World[y][x]);
  if (s.gen.RndVec[0] < 0 || s.gen.RndVec[0] > 7) return "RndVec[0] out of 0..7";
  for (int i = 1; i < 8; ++i)
    if (s.gen.RndVec[i] < 0 || s.gen.RndVec[i] > 4000)
      return format("RndVec[%d] = %d", i, s.gen.RndVec[i]);
  return {};
}

// Two readings of one structure file: every field the reader fills, the same.
FROGNET_UNTRACED inline std::string same_structure(const System& a, const System& b) {
  for (const Field& f : all_fields())
    if (f.from_structure && std::memcmp(f.data(a), f.data(b), f.count() * f.element_size()) != 0)
      return std::string("another ") + f.name;
  return {};
}

// SynEq after setEqu: 1 for a kind the cell lacks, else 1 / count, so always in (0, 1].
FROGNET_UNTRACED inline std::string equipment(const Network& n) {
  for (int c = 0; c < N_C; ++c)
    for (int t = 0; t < MNT; ++t)
      if (!(n.SynEq[c][t] > 0.0f && n.SynEq[c][t] <= 1.0f))
        return format("SynEq[%d][%d] = %g", c, t, static_cast<double>(n.SynEq[c][t]));
  return {};
}

// The parameter set after read_params: every whole number within the 16 bits the file's
// reader takes, and every factor computed at loading following its half-life.
FROGNET_UNTRACED inline std::string params(const Params& p) {
  for (const Field& f : all_fields()) {
    if (f.part != Part::Param) continue;
    for (size_t k = 0; k < f.count(); ++k) {
      if (f.derive == Derive::AtLoad) {
        const int h = static_cast<const int*>(field_named(f.from).data(p))[k];
        const double v = static_cast<const double*>(f.data(p))[k];
        if (v != derived_factor(f, h))
          return format("%s[%zu] = %.17g does not follow %s = %d", f.name, k, v, f.from, h);
      }
      if (f.whole()) {
        const int v = static_cast<const int*>(f.data(p))[k];
        if (v < -32768 || v > 32767) return format("%s[%zu] = %d outside 16 bits", f.name, k, v);
      }
    }
  }
  return {};
}

// A saved value read back: equal, or within half a unit of the written decimals.
inline bool reads_back(double written, double read, double half_unit) {
  if (std::isnan(written)) return std::isnan(read);
  if (std::isinf(written)) return read == written;
  return std::fabs(written - read) <= half_unit * 1.000001 + std::fabs(written) * 1e-15;
}

// Saving `p` and loading the text into `q` gives every integer back and every real to the
// decimals it was written with (the factors are not saved).
FROGNET_UNTRACED inline std::string round_trip(const Params& p, const Params& q) {
  for (const Field& f : all_fields()) {
    if (f.part != Part::Param || f.edit == Edit::Derived) continue;
    for (size_t k = 0; k < f.count(); ++k) {
      if (f.whole()) {
        if (static_cast<const int*>(f.data(p))[k] != static_cast<const int*>(f.data(q))[k])
          return format("%s[%zu]: an integer did not survive saving and loading", f.name, k);
        continue;
      }
      const double half_unit = 0.5 * std::pow(10.0, -f.saved_decimals);
      if (!reads_back(static_cast<const double*>(f.data(p))[k],
                      static_cast<const double*>(f.data(q))[k], half_unit))
        return format("%s[%zu]: a real did not survive saving and loading", f.name, k);
    }
  }
  return {};
}

// A parsed key script: keys a keyboard can give, waits of 0 or more, file names that the
// script syntax can hold.
FROGNET_UNTRACED inline std::string script(const std::vector<ScriptItem>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    const ScriptItem& it = items[i];
    switch (it.kind) {
      case ScriptItem::Kind::Keys: {
        if (it.text.empty()) return format("item %zu: no keys", i);
        for (size_t at = 0; at < it.text.size();) {
          const bool extended = it.text[at] == 0;
          const KeyEvent key = ScriptItem::key_at(it.text, &at);
          if (extended && key.scan <= 0) return format("item %zu: extended key without scan code", i);
        }
        break;
      }
      case ScriptItem::Kind::Wait:
        if (it.count < 0) return format("item %zu: wait %lld", i, static_cast<long long>(it.count));
        break;
      case ScriptItem::Kind::WaitForKey: break;
      case ScriptItem::Kind::Shot:
      case ScriptItem::Kind::State:
        if (it.text.empty() ||
            it.text.find_first_of(std::string("{}\r\n\0", 5)) != std::string::npos)
          return format("item %zu: file name \"%s\"", i, it.text.c_str());
        break;
      case ScriptItem::Kind::Record:  // no file name ends the recording
        if (it.text.find_first_of(std::string("{}\r\n\0", 5)) != std::string::npos)
          return format("item %zu: file name \"%s\"", i, it.text.c_str());
        break;
    }
  }
  return {};
}

}  // namespace frognet::invariants
