#include "io/resume.h"

#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "model/error.h"
#include "model/format.h"
#include "model/state_rules.h"
#include "model/reset.h"
#include "model/world_map.h"
#include "model/compute_steps.h"
#include "model/fields.h"

namespace frognet {

namespace {

using nlohmann::json;

// A field that is missing or holds the wrong kind of value.
struct BadField : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const json& field(const json& obj, const char* name, const std::string& where) {
  if (!obj.is_object() || !obj.contains(name))
    throw BadField(where + name + " is missing");
  return obj.at(name);
}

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

// Floats are dumped with 9 significant digits, so the nearest float is the stored one. The
// largest floats are written as a little more than they are (3.40282347e+38 for the
// largest), which still rounds to them: only a number that rounds past the largest float,
// half a unit of its last place beyond it, is too large.
float f32(const json& v, const std::string& what) {
  double d = real(v, what);
  if (std::isfinite(d) && std::fabs(d) >= 0x1.ffffffp+127)
    throw BadField(what + " is too large for a float");
  return static_cast<float>(d);
}

const json& list(const json& v, size_t n, const std::string& what) {
  if (!v.is_array() || v.size() != n)
    throw BadField(what + " is not a list of " + std::to_string(n) + " values");
  return v;
}

// Stores `v` as element `flat` of `f`, in the field's stored type.
void store(const Field& f, void* d, size_t flat, double v) {
  switch (f.stored) {
    case Stored::Bool: static_cast<bool*>(d)[flat] = v != 0; break;
    case Stored::Char: static_cast<char*>(d)[flat] = static_cast<char>(v); break;
    case Stored::Int8: static_cast<signed char*>(d)[flat] = static_cast<signed char>(v); break;
    case Stored::Int32: static_cast<int32_t*>(d)[flat] = static_cast<int32_t>(v); break;
    case Stored::Int64: static_cast<int64_t*>(d)[flat] = static_cast<int64_t>(v); break;
    case Stored::Float: static_cast<float*>(d)[flat] = static_cast<float>(v); break;
    case Stored::Double: static_cast<double*>(d)[flat] = v; break;
  }
}

// One element, read as the dump writes the field's type.
void element(const json& v, const Field& f, void* d, size_t flat, const std::string& what) {
  switch (f.stored) {
    case Stored::Char:
      if (f.encoding == Encoding::Letter) {
        // A letter the dump writes as a one-byte string: one ASCII character (the program's
        // keys and headings are ASCII; a byte above 127 would be no UTF-8, so no dump holds
        // one).
        if (!v.is_string()) throw BadField(what + " is not a single character");
        const std::string& text = v.get_ref<const std::string&>();
        // The parser took only UTF-8: a lead byte and its continuation bytes are one character.
        size_t characters = 0;
        for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
        if (characters != 1) throw BadField(what + " is not a single character");
        if (text.size() != 1)
          throw BadField(format("%s holds \"%s\", which is no ASCII character: %s is one of the "
                                "ASCII characters (codes 0 to 127)", what.c_str(), text.c_str(),
                                what.c_str()));
        static_cast<char*>(d)[flat] = text[0];
        return;
      }
      static_cast<char*>(d)[flat] = whole<char>(v, what);
      return;
    case Stored::Bool: static_cast<bool*>(d)[flat] = whole<int>(v, what) != 0; return;
    case Stored::Int8: static_cast<signed char*>(d)[flat] = whole<signed char>(v, what); return;
    case Stored::Int32: static_cast<int32_t*>(d)[flat] = whole<int32_t>(v, what); return;
    case Stored::Int64: static_cast<int64_t*>(d)[flat] = whole<int64_t>(v, what); return;
    case Stored::Float: static_cast<float*>(d)[flat] = f32(v, what); return;
    case Stored::Double: static_cast<double*>(d)[flat] = real(v, what); return;
  }
}

// The elements of `f` below its first `dim` indices (folded into `flat`), from `v`.
void values(const json& v, const Field& f, void* d, size_t flat, int dim, const std::string& what) {
  if (dim >= f.rank || dim >= 2) return element(v, f, d, flat, what);
  list(v, static_cast<size_t>(f.dims[dim]), what);
  for (int i = 0; i < f.dims[dim]; ++i)
    values(v[i], f, d, flat * f.dims[dim] + i, dim + 1, what + "[" + std::to_string(i) + "]");
}

// A field that a dump may lack (one added to the dump later) and that this one lacks: it
// keeps its load value.
bool left_out(const json& obj, const Field& f) {
  return f.optional && obj.is_object() && !obj.contains(f.name);
}

void read_cells(const json& dump, System& s) {
  Network& n = s.net;
  const json& cells = list(field(dump, "cells", ""), N_C, "cells");
  for (int c = 0; c < N_C; ++c) {
    const json& cell = cells[c];
    const std::string where = "cells[" + std::to_string(c) + "].";
    for (const Field& f : fields_in(Part::Cell))
      if (f.dumped && !left_out(cell, f))
        values(field(cell, f.name, where), f, f.data(s), static_cast<size_t>(c), 1, where + f.name);
    const int used = compute_steps::used_slots(n, c);
    const json& syn = list(field(cell, "syn", where), static_cast<size_t>(used), where + "syn");
    for (const Field& f : fields_in(Part::Synapse))
        for (int k = 0; k < MAX_SYN; ++k) store(f, f.data(s), static_cast<size_t>(c) * MAX_SYN + k, f.empty);
    for (int k = 0; k < used; ++k) {
      const std::string at = where + "syn[" + std::to_string(k) + "].";
      for (const Field& f : fields_in(Part::Synapse))
        if (f.dumped && !left_out(syn[k], f))
          element(field(syn[k], f.name, at), f, f.data(s), static_cast<size_t>(c) * MAX_SYN + k,
                  at + f.name);
      const int src = n.Syn[c][k];
      if (src >= 0 && src < N_C) n.NeiSta[c][src] = static_cast<signed char>(n.SynType[c][k] & 0xff);
    }
  }
}

void read_params_section(const json& dump, System& s) {
  const json& j = field(dump, "params", "");
  const std::string w = "params.";
  for (const Field& f : fields_in(Part::Param))
    if (f.dumped && !left_out(j, f)) values(field(j, f.name, w), f, f.data(s), 0, 0, w + f.name);
}

// Row y of a list of map rows, each a string of as many characters as the map is wide.
const std::string& map_row(const json& rows, int y, const std::string& what, const char* of) {
  if (!rows[y].is_string() || rows[y].get_ref<const std::string&>().size() != WO_SZ_X)
    throw BadField(what + " is not a row of " + std::to_string(WO_SZ_X) + " " + of);
  return rows[y].get_ref<const std::string&>();
}

// The squares as digits (outside 0-7: refused by the state's rules), or the map's
// characters. A dump without the map's characters takes the squares' digits for them.
void read_rows(const json& dump, const Field& f, System& s) {
  char* d = static_cast<char*>(f.data(s));
  const int width = f.dims[1];
  if (left_out(dump, f) && f.encoding == Encoding::Digits) return;  // keeps its load value
  if (left_out(dump, f)) {
    const Field* squares = nullptr;
    for (const Field& g : all_fields())
      if (g.part == f.part && g.encoding == Encoding::Digits) squares = &g;
    const char* digits = static_cast<const char*>(squares->data(s));
    for (int i = 0; i < f.dims[0] * width; ++i) d[i] = static_cast<char>('0' + digits[i]);
    return;
  }
  const json& rows = list(field(dump, f.name, ""), static_cast<size_t>(f.dims[0]), f.name);
  const bool digits = f.encoding == Encoding::Digits;
  for (int y = 0; y < f.dims[0]; ++y) {
    const std::string what = std::string(f.name) + "[" + std::to_string(y) + "]";
    const std::string& row = map_row(rows, y, what, digits ? "digits" : "map characters");
    for (int x = 0; x < width; ++x) {
      if (!digits && map_character(row[x]) != row[x])
        throw BadField(what + " holds \"" + row[x] + "\", which is no map character");
      d[y * width + x] = digits ? static_cast<char>(row[x] - '0') : row[x];
    }
  }
}

// The fields in the table's order, as the dump writes them.
void read_dump(const json& d, System& s) {
  cold_start(s.params, s.net);
  bool cells_read = false, params_read = false;
  for (const Field& f : all_fields()) {
    if (!f.dumped) continue;
    if (f.part == Part::Cell || f.part == Part::Synapse) {
      if (!cells_read) read_cells(d, s);
      cells_read = true;
    } else if (f.part == Part::Param) {
      if (!params_read) read_params_section(d, s);
      params_read = true;
    } else if (f.encoding == Encoding::Digits || f.encoding == Encoding::MapChars) {
      read_rows(d, f, s);
    } else if (!left_out(d, f)) {
      values(field(d, f.name, ""), f, f.data(s), 0, 0, f.name);
    }
  }
  s.disp.eeg_ready = false;  // the sweep starts again from its baselines
  // The agent's place and heading, the squares and the generator's slot are checked as a
  // snapshot's are.
  if (std::string why = state_rule_broken(s); !why.empty()) throw BadField(why);
}

// The dump writes a negative zero as "-0", which a JSON reader takes for the integer 0 and so
// loses its sign: such a number is read as "-0.0". Only reals can be -0 (whole numbers are
// written without a sign for 0), and no string of the dump holds one.
std::string with_signed_zeros(const std::string& text) {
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

void read_state_dump(const std::string& text, System& s) {
  json d;
  try {
    d = json::parse(with_signed_zeros(text));
  } catch (const json::exception& e) {  // a syntax error, or a number beyond a double
    throw InputError(std::string("not JSON: ") + e.what());
  }
  auto fresh = std::make_unique<System>();
  try {
    read_dump(d, *fresh);
  } catch (const BadField& e) {
    throw InputError(e.what());
  }
  s = *fresh;
}


}  // namespace frognet
