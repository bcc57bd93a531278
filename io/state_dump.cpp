#include "io/state_dump.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/console.h"
#include "io/safe_write.h"
#include "model/world_map.h"
#include "model/compute_steps.h"
#include "model/fields.h"

namespace frognet {

namespace {

// The writer is our own rather than nlohmann-json's: its output is kept byte for byte as it
// has always been (and as docs/formats.md gives it). nlohmann-json writes a double in its
// shortest form, where a dump has 17 significant digits for a double and 9 for a float,
// writes a non-finite number as null, where a dump has "inf", "-inf", "nan" or "-nan",
// escapes some control characters as \n or \t, where a dump has \u00XX, and lays an object
// out either on one line or one value a line, where a dump breaks its lines between groups.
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

// One element of `f`, `flat` counted row by row over all its indices.
void element(JsonOut& j, const Field& f, const void* d, size_t flat) {
  switch (f.stored) {
    case Stored::Bool: j.number(static_cast<const bool*>(d)[flat]); break;
    case Stored::Char:
      if (f.encoding == Encoding::Letter) j.string(std::string(1, static_cast<const char*>(d)[flat]));
      else j.number(static_cast<const char*>(d)[flat]);
      break;
    case Stored::Int8: j.number(static_cast<const signed char*>(d)[flat]); break;
    case Stored::Int32: j.number(static_cast<const int32_t*>(d)[flat]); break;
    case Stored::Int64: j.number(static_cast<const int64_t*>(d)[flat]); break;
    case Stored::Float: j.f32(static_cast<const float*>(d)[flat]); break;
    case Stored::Double: j.f64(static_cast<const double*>(d)[flat]); break;
  }
}

// The elements of `f` below the first `dim` indices (folded into `flat`): a number, or
// nested lists.
void values(JsonOut& j, const Field& f, const void* d, size_t flat, int dim) {
  if (dim >= f.rank || dim >= 2) return element(j, f, d, flat);
  j.open('[');
  for (int i = 0; i < f.dims[dim]; ++i) values(j, f, d, flat * f.dims[dim] + i, dim + 1);
  j.close(']');
}

// A table of characters as one string per row: the digits of the squares, or the map's
// characters.
void rows(JsonOut& j, const Field& f, const char* d) {
  j.open('[');
  for (int y = 0; y < f.dims[0]; ++y) {
    std::string row;
    for (int x = 0; x < f.dims[1]; ++x) {
      const char v = d[y * f.dims[1] + x];
      row += f.encoding == Encoding::Digits ? static_cast<char>('0' + v) : map_character(v);
    }
    j.string(row);
  }
  j.close(']');
}

void whole_field(JsonOut& j, const Field& f, const System& s) {
  const void* d = f.data(s);
  if (f.encoding == Encoding::Digits || f.encoding == Encoding::MapChars)
    rows(j, f, static_cast<const char*>(d));
  else
    values(j, f, d, 0, 0);
}

bool in_cells(const Field& f) { return f.part == Part::Cell || f.part == Part::Synapse; }

// A dumped field of the cells and where its elements lie.
struct CellField {
  const Field* f;
  const void* data;
};

std::vector<CellField> dumped_fields(Part part, const System& s) {
  std::vector<CellField> out;
  for (const Field& f : fields_in(part))
    if (f.dumped) out.push_back({&f, f.data(s)});
  return out;
}

// Each cell's fields, and its used synapse slots as objects of the Synapse fields.
void cells(JsonOut& j, const System& s) {
  const std::vector<CellField> per_cell = dumped_fields(Part::Cell, s);
  const std::vector<CellField> per_slot = dumped_fields(Part::Synapse, s);
  j.key("cells");
  j.open('[');
  for (int c = 0; c < N_C; ++c) {
    j.newline();
    j.open('{');
    for (const CellField& f : per_cell) {
      j.key(f.f->name);
      values(j, *f.f, f.data, static_cast<size_t>(c), 1);
    }
    j.key("syn");
    j.open('[');
    const int used = compute_steps::used_slots(s.net, c);
    for (int k = 0; k < used; ++k) {
      j.open('{');
      for (const CellField& f : per_slot) {
        j.key(f.f->name);
        element(j, *f.f, f.data, static_cast<size_t>(c) * MAX_SYN + k);
      }
      j.close('}');
    }
    j.close(']');
    j.close('}');
  }
  j.close(']');
}

void params(JsonOut& j, const System& s) {
  j.key("params");
  j.open('{');
  for (const Field& f : fields_in(Part::Param))
    if (f.dumped) {
      j.newline();
      j.key(f.name);
      whole_field(j, f, s);
    }
  j.newline();
  j.close('}');
}

}  // namespace

// The fields in the table's order: the cells and the parameters each as one block where
// their first field stands.
std::string dump_state(const System& s) {
  JsonOut j;
  j.open('{');
  bool cells_written = false, params_written = false;
  for (const Field& f : all_fields()) {
    if (!f.dumped) continue;
    if (in_cells(f) || f.part == Part::Param) {
      bool& written = in_cells(f) ? cells_written : params_written;
      if (written) continue;
      written = true;
      j.newline();
      if (in_cells(f)) cells(j, s);
      else params(j, s);
      continue;
    }
    if (f.new_line) j.newline();
    j.key(f.name);
    whole_field(j, f, s);
  }
  j.newline();
  j.close('}');
  j.newline();
  return j.s;
}

void write_state(const std::string& path, const System& s) {
  write_file_safely(path, dump_state(s));
}

}  // namespace frognet
