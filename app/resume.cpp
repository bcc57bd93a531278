/*
 * Rebuilds a System from a JSON state dump and redraws the screen from it. read_state_dump repairs
 * negative zeros in the text, parses it and lets read_dump fill a fresh System section by section.
 * The small readers at the top check presence, type, length and range, and throw BadField with the
 * path of the offending value, such as "cells[3].syn[0].src". The caller's System is replaced only
 * once every check has passed. draw_resumed_screen is a separate step for after a successful read.
 */
#include "app/resume.h"

#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/driver.h"
#include "app/state_rules.h"
#include "core/console.h"
#include "core/reset.h"
#include "display/screen.h"
#include "world/world_map.h"

namespace frognet {

namespace {

using nlohmann::json;

// A field that is missing or holds the wrong kind of value.
struct BadField : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// `where` is the path of the enclosing object with its trailing dot, or empty at the top level, so
// the message names the full path.
const json& field(const json& obj, const char* name, const std::string& where) {
  if (!obj.is_object() || !obj.contains(name))
    throw BadField(where + name + " is missing");
  return obj.at(name);
}

// Converts to T only after a range check, so no value is silently cut down. The parser stores
// non-negative whole numbers as unsigned and negative ones as signed, hence the two branches:
// 3000000000 read as a 32-bit int exceeds 2147483647 and is refused. A number written with a
// fraction, even 1.0, is refused too.
template <typename T>
T whole(const json& v, const std::string& what) {
  if (!v.is_number_integer()) throw BadField(what + " is not a whole number");
  if (v.is_number_unsigned()) {
    auto u = v.get<unsigned long long>();
    if (u > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
      throw BadField(what + " is out of range");
    return static_cast<T>(u);
  }
  auto i = v.get<long long>();
  if (i < static_cast<long long>(std::numeric_limits<T>::min()) ||
      i > static_cast<long long>(std::numeric_limits<T>::max()))
    throw BadField(what + " is out of range");
  return static_cast<T>(i);
}

// JSON has no literals for infinities and NaN, so they are accepted as the four strings below; any
// other string is an error.
double real(const json& v, const std::string& what) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    const std::string& t = v.get_ref<const std::string&>();
    if (t == "inf") return std::numeric_limits<double>::infinity();
    if (t == "-inf") return -std::numeric_limits<double>::infinity();
    if (t == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (t == "-nan") return -std::numeric_limits<double>::quiet_NaN();
  }
  throw BadField(what + " is not a number");
}

// Floats are dumped with 9 significant digits, so the nearest float is the stored one.
float f32(const json& v, const std::string& what) {
  double d = real(v, what);
  // Converting a finite double beyond the float range is undefined behaviour, so it is refused
  // first. Infinities and NaN pass and keep their meaning as floats.
  if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
    throw BadField(what + " is too large for a float");
  return static_cast<float>(d);
}

// The length must match exactly, which lets callers index the result without further checks.
const json& list(const json& v, size_t n, const std::string& what) {
  if (!v.is_array() || v.size() != n)
    throw BadField(what + " is not a list of " + std::to_string(n) + " values");
  return v;
}

// N is deduced from the destination array, so changing an array's size also changes the list
// length a dump must have.
template <typename T, size_t N>
void ints(const json& obj, const char* name, T (&a)[N], const std::string& where = "") {
  const json& v = list(field(obj, name, where), N, where + name);
  for (size_t i = 0; i < N; ++i) a[i] = whole<T>(v[i], where + name + "[" + std::to_string(i) + "]");
}

template <size_t N>
void f32s(const json& obj, const char* name, float (&a)[N], const std::string& where) {
  const json& v = list(field(obj, name, where), N, where + name);
  for (size_t i = 0; i < N; ++i) a[i] = f32(v[i], where + name + "[" + std::to_string(i) + "]");
}

// Takes the list itself instead of its parent object, so that f64_matrix can pass single rows,
// which have no name of their own.
template <size_t N>
void f64s(const json& v, double (&a)[N], const std::string& what) {
  list(v, N, what);
  for (size_t i = 0; i < N; ++i) a[i] = real(v[i], what + "[" + std::to_string(i) + "]");
}

template <size_t R, size_t C>
void f64_matrix(const json& obj, const char* name, double (&a)[R][C], const std::string& where) {
  const json& v = list(field(obj, name, where), R, where + name);
  for (size_t r = 0; r < R; ++r) f64s(v[r], a[r], where + name + "[" + std::to_string(r) + "]");
}

// Each row is checked for its length before its elements are read, so a ragged matrix is refused
// with the number of the bad row.
template <typename T, size_t R, size_t C>
void int_matrix(const json& obj, const char* name, T (&a)[R][C], const std::string& where = "") {
  const json& v = list(field(obj, name, where), R, where + name);
  for (size_t r = 0; r < R; ++r) {
    const std::string row = where + name + "[" + std::to_string(r) + "]";
    list(v[r], C, row);
    for (size_t c = 0; c < C; ++c) a[r][c] = whole<T>(v[r][c], row + "[" + std::to_string(c) + "]");
  }
}

// A letter the dump writes as a one-byte string: one ASCII character (the program's keys
// and headings are ASCII; a byte above 127 would be no UTF-8, so no dump holds one).
char letter(const json& obj, const char* name) {
  const json& v = field(obj, name, "");
  if (!v.is_string()) throw BadField(std::string(name) + " is not a single character");
  const std::string& text = v.get_ref<const std::string&>();
  // The parser took only UTF-8: a lead byte and its continuation bytes are one character.
  size_t characters = 0;
  // Counts the bytes that are not UTF-8 continuation bytes, which gives the number of characters.
  // "é" has two bytes but counts as 1, so it gets past this test and receives the more exact
  // message about ASCII below; an empty string counts as 0 and is refused here.
  for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
  if (characters != 1) throw BadField(std::string(name) + " is not a single character");
  if (text.size() != 1)
    throw BadField(format("%s holds \"%s\", which is no ASCII character: %s is one of the "
                          "ASCII characters (codes 0 to 127)", name, text.c_str(), name));
  return text[0];
}

// Fills the network cell by cell. A cell's synapse list holds just the slots in use, so the
// remaining slots are given fixed values, and NeiSta is derived from the synapses instead of being
// read.
void read_cells(const json& dump, Network& n) {
  const json& cells = list(field(dump, "cells", ""), N_C, "cells");
  for (int c = 0; c < N_C; ++c) {
    const json& cell = cells[c];
    const std::string where = "cells[" + std::to_string(c) + "].";
    n.Type[c] = whole<int>(field(cell, "Type", where), where + "Type");
    n.State[c] = whole<int32_t>(field(cell, "State", where), where + "State");
    n.LastTir[c] = whole<int32_t>(field(cell, "LastTir", where), where + "LastTir");
    n.SynNum[c] = whole<int>(field(cell, "SynNum", where), where + "SynNum");
    n.AuxInp[c] = f32(field(cell, "AuxInp", where), where + "AuxInp");
    f32s(cell, "NtInp1", n.NtInp1[c], where);
    f32s(cell, "NtInp2", n.NtInp2[c], where);
    f32s(cell, "SynEq", n.SynEq[c], where);
    // SynNum itself is stored as dumped, but the number of slots read is held between 0 and
    // MAX_SYN, so the loops stay inside the arrays. The syn list must have exactly this many
    // entries: none for a negative SynNum, MAX_SYN for a larger one.
    const int used = n.SynNum[c] < 0 ? 0 : n.SynNum[c] > MAX_SYN ? MAX_SYN : n.SynNum[c];
    const json& syn = list(field(cell, "syn", where), static_cast<size_t>(used), where + "syn");
    // Resets the whole row first, so slots beyond `used` have no source (-1) and weight 1.
    for (int k = 0; k < MAX_SYN; ++k) {
      n.SynType[c][k] = 0;
      n.Syn[c][k] = -1;
      n.SynWei[c][k] = 1.0f;
      n.SyNt1[c][k] = n.SyNt2[c][k] = 0.0f;
    }
    for (int k = 0; k < used; ++k) {
      const std::string at = where + "syn[" + std::to_string(k) + "].";
      n.SynType[c][k] = whole<int>(field(syn[k], "SynType", at), at + "SynType");
      n.Syn[c][k] = whole<int>(field(syn[k], "src", at), at + "src");
      n.SynWei[c][k] = f32(field(syn[k], "SynWei", at), at + "SynWei");
      n.SyNt1[c][k] = f32(field(syn[k], "SyNt1", at), at + "SyNt1");
      n.SyNt2[c][k] = f32(field(syn[k], "SyNt2", at), at + "SyNt2");
      const int src = n.Syn[c][k];
      // Rebuilds the entry for this source cell from the low byte of SynType. The range test keeps
      // a source such as -1 from writing outside the array. If two synapses share a source, the
      // later one decides; entries without a synapse keep what cold_start left.
      if (src >= 0 && src < N_C) n.NeiSta[c][src] = static_cast<signed char>(n.SynType[c][k] & 0xff);
    }
  }
}

// Each parameter is required, so a dump lacking one is refused instead of falling back on
// cold_start's value. The prefix w only serves the error messages.
void read_params_section(const json& dump, Params& p) {
  const json& j = field(dump, "params", "");
  const std::string w = "params.";
  ints(j, "HL_PRI", p.HL_PRI, w);
  ints(j, "HL_TRA", p.HL_TRA, w);
  ints(j, "HL_SEC", p.HL_SEC, w);
  p.HL_AUX = whole<int>(field(j, "HL_AUX", w), w + "HL_AUX");
  f64s(field(j, "HL_P", w), p.HL_P, w + "HL_P");
  f64s(field(j, "HL_T", w), p.HL_T, w + "HL_T");
  f64s(field(j, "HL_S", w), p.HL_S, w + "HL_S");
  p.HL_A = real(field(j, "HL_A", w), w + "HL_A");
  f64s(field(j, "NT_TH", w), p.NT_TH, w + "NT_TH");
  f64s(field(j, "NT_PO", w), p.NT_PO, w + "NT_PO");
  f64_matrix(j, "FOR", p.FOR, w);
  int_matrix(j, "ACTIVE", p.ACTIVE, w);
  f64_matrix(j, "CAT", p.CAT, w);
  p.ATP = real(field(j, "ATP", w), w + "ATP");
  p.LAC = real(field(j, "LAC", w), w + "LAC");
  p.STI = real(field(j, "STI", w), w + "STI");
  p.MOTOR_TH = real(field(j, "MOTOR_TH", w), w + "MOTOR_TH");
  f64_matrix(j, "REF_PERn", p.REF_PERn, w);
  f64_matrix(j, "REF_PERc", p.REF_PERc, w);
}

// Row y of a list of 20 map rows, each a string of 20 characters.
const std::string& map_row(const json& rows, int y, const std::string& what, const char* of) {
  // Relies on the caller having checked that `rows` has WO_SZ_Y entries; the length test here
  // makes row[x] valid for each x.
  if (!rows[y].is_string() || rows[y].get_ref<const std::string&>().size() != WO_SZ_X)
    throw BadField(what + " is not a row of 20 " + of);
  return rows[y].get_ref<const std::string&>();
}

// Each square comes from one digit: '3' - '0' gives 3. The same characters first fill world_model
// and are replaced if the dump has its own map.
void read_world(const json& dump, WorldState& w) {
  const json& rows = list(field(dump, "World", ""), WO_SZ_Y, "World");
  for (int y = 0; y < WO_SZ_Y; ++y) {
    const std::string what = "World[" + std::to_string(y) + "]";
    const std::string& row = map_row(rows, y, what, "digits");
    for (int x = 0; x < WO_SZ_X; ++x) {
      w.World[y][x] = static_cast<char>(row[x] - '0');  // squares outside 0-7: refused below
      w.world_model[y][x] = row[x];  // a dump without the map: the squares stand for it
    }
  }
  // WorldModel is the one optional part of the dump; without it the digits copied above remain.
  if (!dump.contains("WorldModel")) return;
  const json& model = list(dump.at("WorldModel"), WO_SZ_Y, "WorldModel");
  for (int y = 0; y < WO_SZ_Y; ++y) {
    const std::string what = "WorldModel[" + std::to_string(y) + "]";
    const std::string& row = map_row(model, y, what, "map characters");
    for (int x = 0; x < WO_SZ_X; ++x) {
      // A character is accepted only if map_character returns it unchanged.
      if (map_character(row[x]) != row[x])
        throw BadField(what + " holds \"" + row[x] + "\", which is no map character");
      w.world_model[y][x] = row[x];
    }
  }
}

// Starts from cold_start and then overwrites the fields the dump holds. The rules are checked
// last, since they need the complete state; any failure leaves by BadField, with s half filled, so
// the caller must pass a System it can throw away.
void read_dump(const json& d, System& s) {
  cold_start(s.params, s.net);
  s.Gen = whole<int64_t>(field(d, "Gen", ""), "Gen");
  s.gen.SEED = whole<int>(field(d, "SEED", ""), "SEED");
  ints(d, "RndVec", s.gen.RndVec);
  s.world.Pox = whole<int>(field(d, "Pox", ""), "Pox");
  s.world.Poy = whole<int>(field(d, "Poy", ""), "Poy");
  s.world.Direc = letter(d, "Direc");
  s.world.Left = real(field(d, "Left", ""), "Left");
  s.world.Move = real(field(d, "Move", ""), "Move");
  s.world.Right = real(field(d, "Right", ""), "Right");
  s.world.pause = whole<int>(field(d, "pause", ""), "pause");
  s.disp.TimePos = whole<int>(field(d, "TimePos", ""), "TimePos");
  read_world(d, s.world);
  read_cells(d, s.net);
  read_params_section(d, s.params);
  s.disp.SCR = whole<int>(field(d, "SCR", ""), "SCR");
  s.disp.DispUp = letter(d, "DispUp");
  ints(d, "EegB", s.disp.EegB);
  ints(d, "EegE", s.disp.EegE);
  s.world.PLEAb = whole<int>(field(d, "PLEAb", ""), "PLEAb");
  s.world.PLEAe = whole<int>(field(d, "PLEAe", ""), "PLEAe");
  s.world.PAINb = whole<int>(field(d, "PAINb", ""), "PAINb");
  s.world.PAINe = whole<int>(field(d, "PAINe", ""), "PAINe");
  int_matrix(d, "GREY", s.disp.GREY);
  int_matrix(d, "NtCol", s.disp.NtCol);
  s.disp.eeg_ready = false;  // the sweep starts again from its baselines
  // The agent's place and heading, the squares and the generator's slot are checked as a
  // snapshot's are.
  if (std::string why = state_rule_broken(s); !why.empty()) throw BadField(why);
}

// The dump writes a negative zero as "-0", which a JSON reader takes for the integer 0 and so
// loses its sign: such a number is read as "-0.0". Only reals can be -0 (whole numbers are
// written without a sign for 0), and no string of the dump holds one.
std::string with_signed_zeros(const std::string& text) {
  // Adds ".0" after a 0 when "-" stands before it, a list or field separator stands before that,
  // and the number ends there. "[-0,1]" becomes "[-0.0,1]", while "-0.5" and the exponent in
  // "1e-0" stay as they are.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '0' && i >= 1 && text[i - 1] == '-' && i >= 2 &&
        (text[i - 2] == '[' || text[i - 2] == ',' || text[i - 2] == ':') &&
        (i + 1 == text.size() || text[i + 1] == ',' || text[i + 1] == ']' ||
         text[i + 1] == '}' || text[i + 1] == '\n'))
      out += ".0";
  }
  return out;
}

}  // namespace

// On failure it returns false with a reason in `error`, which may be null, and leaves `s`
// untouched.
bool read_state_dump(const std::string& text, System& s, std::string* error) {
  json d;
  try {
    d = json::parse(with_signed_zeros(text));
  } catch (const json::exception& e) {  // a syntax error, or a number beyond a double
    if (error) *error = std::string("not JSON: ") + e.what();
    return false;
  }
  // Read into a separate System, so a dump that fails halfway cannot leave the caller with a
  // mixture of old and new state. It is put on the heap instead of the stack.
  auto fresh = std::make_unique<System>();
  try {
    read_dump(d, *fresh);
  } catch (const BadField& e) {
    if (error) *error = e.what();
    return false;
  }
  s = *fresh;
  return true;
}

// The screen must be open before the world is drawn on it.
void draw_resumed_screen(Screen& scr, const System& s) {
  scr.open();
  redraw_world(scr, s);
}

}  // namespace frognet
