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

// Two readings of one structure file: every table the reader fills, the same.
FROGNET_UNTRACED inline std::string same_structure(const System& a, const System& b) {
  auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  const Network &n = a.net, &m = b.net;
  if (!same(n.Type, m.Type) || !same(n.SynNum, m.SynNum) || !same(n.Syn, m.Syn) ||
      !same(n.SynType, m.SynType) || !same(n.NeiSta, m.NeiSta))
    return "another network";
  if (!same(a.disp.EegB, b.disp.EegB) || !same(a.disp.EegE, b.disp.EegE) ||
      !same(a.disp.GREY, b.disp.GREY) || !same(a.disp.NtCol, b.disp.NtCol))
    return "other display tables";
  if (a.world.PLEAb != b.world.PLEAb || a.world.PLEAe != b.world.PLEAe ||
      a.world.PAINb != b.world.PAINb || a.world.PAINe != b.world.PAINe ||
      !same(a.world.world_model, b.world.world_model) || !same(a.gen.RndVec, b.gen.RndVec))
    return "another world or generator";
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

// The parameter set after read_params.
FROGNET_UNTRACED inline std::string params(const Params& p) {
  if (p.HL_A != half_life(p.HL_AUX))
    return format("HL_A = %.17g does not follow HL_AUX = %d", p.HL_A, p.HL_AUX);
  auto int16 = [](int v) { return v >= -32768 && v <= 32767; };
  for (int t = 0; t < MNT; ++t) {
    if (!int16(p.HL_PRI[t]) || !int16(p.HL_TRA[t]) || !int16(p.HL_SEC[t]))
      return format("half-life of kind %d outside 16 bits", t);
    for (int u = 0; u < MNT; ++u)
      if (!int16(p.ACTIVE[t][u])) return format("ACTIVE[%d][%d] outside 16 bits", t, u);
  }
  return int16(p.HL_AUX) ? std::string() : "HL_AUX outside 16 bits";
}

// A saved value read back: equal, or within half a unit of the written decimals.
inline bool reads_back(double written, double read, double half_unit) {
  if (std::isnan(written)) return std::isnan(read);
  if (std::isinf(written)) return read == written;
  return std::fabs(written - read) <= half_unit * 1.000001 + std::fabs(written) * 1e-15;
}

// Saving `p` and loading the text into `q` gives every integer back and every real to the
// decimals it was written with.
FROGNET_UNTRACED inline std::string round_trip(const Params& p, const Params& q) {
  auto same_ints = [](const int* a, const int* b, int n) {
    for (int i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  };
  if (!same_ints(p.HL_PRI, q.HL_PRI, MNT) || !same_ints(p.HL_TRA, q.HL_TRA, MNT) ||
      !same_ints(p.HL_SEC, q.HL_SEC, MNT) || p.HL_AUX != q.HL_AUX ||
      !same_ints(&p.ACTIVE[0][0], &q.ACTIVE[0][0], MNT * MNT))
    return "an integer did not survive saving and loading";
  auto same_reals = [](const double* a, const double* b, int n, double half_unit) {
    for (int i = 0; i < n; ++i)
      if (!reads_back(a[i], b[i], half_unit)) return false;
    return true;
  };
  const double four = 0.5e-4, two = 0.5e-2;
  if (!same_reals(p.NT_TH, q.NT_TH, MNT, four) || !same_reals(p.NT_PO, q.NT_PO, MNT, four) ||
      !same_reals(&p.FOR[0][0], &q.FOR[0][0], MNT * MNT, four) ||
      !same_reals(&p.CAT[0][0], &q.CAT[0][0], MNT * MNT, four) ||
      !reads_back(p.ATP, q.ATP, four) || !reads_back(p.LAC, q.LAC, four) ||
      !reads_back(p.STI, q.STI, four) || !reads_back(p.MOTOR_TH, q.MOTOR_TH, four) ||
      !same_reals(&p.REF_PERn[0][0], &q.REF_PERn[0][0], MNT * R_P_SPAN, two) ||
      !same_reals(&p.REF_PERc[0][0], &q.REF_PERc[0][0], MNT * R_P_SPAN, two))
    return "a real did not survive saving and loading";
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
