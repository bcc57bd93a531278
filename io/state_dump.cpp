#include "io/state_dump.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "io/console.h"
#include "io/safe_write.h"
#include "model/world_map.h"

namespace frognet {

namespace {

class JsonOut {
 public:
  std::string s;
  void raw(const std::string& t) { s += t; }
  void key(const char* k) {
    comma();
    s += '"';
    s += k;
    s += "\":";
    fresh_ = true;
  }
  void open(char c) {
    comma();
    s += c;
    fresh_ = true;
  }
  void close(char c) {
    s += c;
    fresh_ = false;
  }
  void number(long long v) {
    comma();
    s += std::to_string(v);
  }
  void real(double v, int digits) {
    comma();
    if (std::isnan(v)) s += std::signbit(v) ? "\"-nan\"" : "\"nan\"";
    else if (std::isinf(v)) s += v > 0 ? "\"inf\"" : "\"-inf\"";
    else s += format("%.*g", digits, v);
  }
  void f32(float v) { real(v, 9); }
  void f64(double v) { real(v, 17); }
  void string(const std::string& v) {
    comma();
    s += '"';
    for (char c : v) {
      // A control character must be escaped to stay JSON (a letter of a damaged dump).
      if (static_cast<unsigned char>(c) < 0x20) {
        s += format("\\u%04x", static_cast<unsigned>(c));
        continue;
      }
      if (c == '"' || c == '\\') s += '\\';
      s += c;
    }
    s += '"';
  }
  void newline() { s += '\n'; }

 private:
  void comma() {
    if (!fresh_) s += ',';
    fresh_ = false;
  }
  bool fresh_ = true;
};

template <typename T, size_t N>
void ints(JsonOut& j, const T (&a)[N]) {
  j.open('[');
  for (size_t i = 0; i < N; ++i) j.number(a[i]);
  j.close(']');
}

template <size_t N>
void f32s(JsonOut& j, const float (&a)[N], size_t n = N) {
  j.open('[');
  for (size_t i = 0; i < n; ++i) j.f32(a[i]);
  j.close(']');
}

template <size_t N>
void f64s(JsonOut& j, const double (&a)[N]) {
  j.open('[');
  for (size_t i = 0; i < N; ++i) j.f64(a[i]);
  j.close(']');
}

template <typename T, size_t R, size_t C>
void int_matrix(JsonOut& j, const T (&a)[R][C]) {
  j.open('[');
  for (size_t r = 0; r < R; ++r) ints(j, a[r]);
  j.close(']');
}

template <size_t R, size_t C>
void f64_matrix(JsonOut& j, const double (&a)[R][C]) {
  j.open('[');
  for (size_t r = 0; r < R; ++r) f64s(j, a[r]);
  j.close(']');
}

void cells(JsonOut& j, const Network& n) {
  j.key("cells");
  j.open('[');
  for (int c = 0; c < N_C; ++c) {
    j.newline();
    j.open('{');
    j.key("Type"); j.number(n.Type[c]);
    j.key("State"); j.number(n.State[c]);
    j.key("LastTir"); j.number(n.LastTir[c]);
    j.key("SynNum"); j.number(n.SynNum[c]);
    j.key("AuxInp"); j.f32(n.AuxInp[c]);
    j.key("NtInp1"); f32s(j, n.NtInp1[c]);
    j.key("NtInp2"); f32s(j, n.NtInp2[c]);
    j.key("SynEq"); f32s(j, n.SynEq[c]);
    j.key("syn");
    j.open('[');
    int used = n.SynNum[c] < 0 ? 0 : n.SynNum[c] > MAX_SYN ? MAX_SYN : n.SynNum[c];
    for (int k = 0; k < used; ++k) {
      j.open('{');
      j.key("SynType"); j.number(n.SynType[c][k]);
      j.key("src"); j.number(n.Syn[c][k]);
      j.key("SynWei"); j.f32(n.SynWei[c][k]);
      j.key("SyNt1"); j.f32(n.SyNt1[c][k]);
      j.key("SyNt2"); j.f32(n.SyNt2[c][k]);
      j.close('}');
    }
    j.close(']');
    j.close('}');
  }
  j.close(']');
}

void params(JsonOut& j, const Params& p) {
  j.key("params");
  j.open('{');
  j.newline(); j.key("HL_PRI"); ints(j, p.HL_PRI);
  j.newline(); j.key("HL_TRA"); ints(j, p.HL_TRA);
  j.newline(); j.key("HL_SEC"); ints(j, p.HL_SEC);
  j.newline(); j.key("HL_AUX"); j.number(p.HL_AUX);
  j.newline(); j.key("HL_P"); f64s(j, p.HL_P);
  j.newline(); j.key("HL_T"); f64s(j, p.HL_T);
  j.newline(); j.key("HL_S"); f64s(j, p.HL_S);
  j.newline(); j.key("HL_A"); j.f64(p.HL_A);
  j.newline(); j.key("NT_TH"); f64s(j, p.NT_TH);
  j.newline(); j.key("NT_PO"); f64s(j, p.NT_PO);
  j.newline(); j.key("FOR"); f64_matrix(j, p.FOR);
  j.newline(); j.key("ACTIVE"); int_matrix(j, p.ACTIVE);
  j.newline(); j.key("CAT"); f64_matrix(j, p.CAT);
  j.newline(); j.key("ATP"); j.f64(p.ATP);
  j.newline(); j.key("LAC"); j.f64(p.LAC);
  j.newline(); j.key("STI"); j.f64(p.STI);
  j.newline(); j.key("MOTOR_TH"); j.f64(p.MOTOR_TH);
  j.newline(); j.key("REF_PERn"); f64_matrix(j, p.REF_PERn);
  j.newline(); j.key("REF_PERc"); f64_matrix(j, p.REF_PERc);
  j.newline();
  j.close('}');
}

}  // namespace

std::string dump_state(const System& s) {
  JsonOut j;
  j.open('{');
  j.key("Gen"); j.number(s.Gen);
  j.key("SEED"); j.number(s.gen.SEED);
  j.key("RndVec"); ints(j, s.gen.RndVec);
  j.newline();
  j.key("Pox"); j.number(s.world.Pox);
  j.key("Poy"); j.number(s.world.Poy);
  j.key("Direc"); j.string(std::string(1, s.world.Direc));
  j.key("Left"); j.f64(s.world.Left);
  j.key("Move"); j.f64(s.world.Move);
  j.key("Right"); j.f64(s.world.Right);
  j.key("pause"); j.number(s.world.pause);
  j.key("TimePos"); j.number(s.disp.TimePos);
  j.newline();
  j.key("World");
  j.open('[');
  for (int y = 0; y < WO_SZ_Y; ++y) {
    std::string row;
    for (int x = 0; x < WO_SZ_X; ++x) row += static_cast<char>('0' + s.world.World[y][x]);
    j.string(row);
  }
  j.close(']');
  j.newline();
  // The map's characters, from which every reset rebuilds World.
  j.key("WorldModel");
  j.open('[');
  for (int y = 0; y < WO_SZ_Y; ++y) {
    std::string row;
    for (int x = 0; x < WO_SZ_X; ++x) row += map_character(s.world.world_model[y][x]);
    j.string(row);
  }
  j.close(']');
  j.newline();
  cells(j, s.net);
  j.newline();
  params(j, s.params);
  j.newline();
  j.key("SCR"); j.number(s.disp.SCR);
  j.key("DispUp"); j.string(std::string(1, s.disp.DispUp));
  j.key("EegB"); ints(j, s.disp.EegB);
  j.key("EegE"); ints(j, s.disp.EegE);
  j.key("PLEAb"); j.number(s.world.PLEAb);
  j.key("PLEAe"); j.number(s.world.PLEAe);
  j.key("PAINb"); j.number(s.world.PAINb);
  j.key("PAINe"); j.number(s.world.PAINe);
  j.newline();
  j.key("GREY"); int_matrix(j, s.disp.GREY);
  j.key("NtCol"); int_matrix(j, s.disp.NtCol);
  j.newline();
  j.close('}');
  j.newline();
  return j.s;
}

bool write_state(const std::string& path, const System& s, std::string* error) {
  return write_file_safely(path, dump_state(s), error);
}

}  // namespace frognet
