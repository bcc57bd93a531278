#include "params_access.h"

#include <cmath>
#include <functional>

#include "io/console.h"
#include "model/random.h"

namespace py = pybind11;

namespace frognet::py_bind {

namespace {

// What the editors allow for a parameter.
enum class Rule {
  Real,       // any finite real (the prompts read no "inf" or "nan")
  HalfLife,   // a whole number the prompts can read; its factor is recomputed
  Derived,    // a factor computed from a half-life
  For,        // FOR: synapse types 2-7 only
  Active,     // ACTIVE: cell and synapse types 2-7 only, 0 or 1
  Cat,        // CAT: not on the diagonal
  NoEditor,   // REF_PERc: read from the parameter file only
};

struct Param {
  const char* name;
  bool whole;
  std::vector<long> shape;
  Rule rule;
  std::function<void*(Params&)> data;
  const char* note;  // for Derived: the half-life it comes from
};

const std::vector<Param>& params() {
  static const std::vector<Param> all = {
      {"HL_PRI", true, {MNT}, Rule::HalfLife, [](Params& p) -> void* { return p.HL_PRI; }, ""},
      {"HL_TRA", true, {MNT}, Rule::HalfLife, [](Params& p) -> void* { return p.HL_TRA; }, ""},
      {"HL_SEC", true, {MNT}, Rule::HalfLife, [](Params& p) -> void* { return p.HL_SEC; }, ""},
      {"HL_AUX", true, {}, Rule::HalfLife, [](Params& p) -> void* { return &p.HL_AUX; }, ""},
      {"HL_P", false, {MNT}, Rule::Derived, [](Params& p) -> void* { return p.HL_P; }, "HL_PRI"},
      {"HL_T", false, {MNT}, Rule::Derived, [](Params& p) -> void* { return p.HL_T; }, "HL_TRA"},
      {"HL_S", false, {MNT}, Rule::Derived, [](Params& p) -> void* { return p.HL_S; }, "HL_SEC"},
      {"HL_A", false, {}, Rule::Derived, [](Params& p) -> void* { return &p.HL_A; }, "HL_AUX"},
      {"NT_TH", false, {MNT}, Rule::Real, [](Params& p) -> void* { return p.NT_TH; }, ""},
      {"NT_PO", false, {MNT}, Rule::Real, [](Params& p) -> void* { return p.NT_PO; }, ""},
      {"FOR", false, {MNT, MNT}, Rule::For, [](Params& p) -> void* { return p.FOR; }, ""},
      {"ACTIVE", true, {MNT, MNT}, Rule::Active, [](Params& p) -> void* { return p.ACTIVE; }, ""},
      {"CAT", false, {MNT, MNT}, Rule::Cat, [](Params& p) -> void* { return p.CAT; }, ""},
      {"ATP", false, {}, Rule::Real, [](Params& p) -> void* { return &p.ATP; }, ""},
      {"LAC", false, {}, Rule::Real, [](Params& p) -> void* { return &p.LAC; }, ""},
      {"STI", false, {}, Rule::Real, [](Params& p) -> void* { return &p.STI; }, ""},
      {"MOTOR_TH", false, {}, Rule::Real, [](Params& p) -> void* { return &p.MOTOR_TH; }, ""},
      {"REF_PERn", false, {MNT, R_P_SPAN}, Rule::Real,
       [](Params& p) -> void* { return p.REF_PERn; }, ""},
      {"REF_PERc", false, {MNT, R_P_SPAN}, Rule::NoEditor,
       [](Params& p) -> void* { return p.REF_PERc; }, ""},
  };
  return all;
}

const Param& find(const std::string& name) {
  for (const Param& p : params())
    if (name == p.name) return p;
  std::string names;
  for (const Param& p : params()) {
    if (!names.empty()) names += ", ";
    names += p.name;
  }
  throw py::key_error(format("no parameter \"%s\"; the parameters are %s", name.c_str(),
                             names.c_str()));
}

std::string indexed(const Param& p, const std::vector<long>& index) {
  std::string s = p.name;
  for (long i : index) s += format("[%ld]", i);
  return s;
}

struct Change {
  long flat;
  long long whole;
  double real;
};

// Why the editors would not store `c` at `index`, or "" when they would.
std::string refusal(const Param& p, const std::vector<long>& index, const Change& c) {
  const std::string at = indexed(p, index);
  switch (p.rule) {
    case Rule::Real:
      if (!std::isfinite(c.real)) return at + ": the editors take finite numbers only";
      return "";
    case Rule::HalfLife:
      if (c.whole < -32768 || c.whole > 32767)
        return at + format(" = %lld: the editor takes whole numbers from -32768 to 32767", c.whole);
      return "";
    case Rule::Derived:
      return format("%s is computed from %s; set %s instead", p.name, p.note, p.note);
    case Rule::For:
      if (index[0] < 2) return at + ": the editor changes FOR for synapse types 2-7 only";
      if (!std::isfinite(c.real)) return at + ": the editors take finite numbers only";
      return "";
    case Rule::Active:
      if (index[0] < 2 || index[1] < 2)
        return at + ": the editor changes ACTIVE for cell and synapse types 2-7 only";
      if (c.whole != 0 && c.whole != 1) return at + ": ACTIVE is 0 or 1";
      return "";
    case Rule::Cat:
      if (index[0] == index[1]) return at + ": the editor does not let a NT catalyse itself";
      if (!std::isfinite(c.real)) return at + ": the editors take finite numbers only";
      return "";
    case Rule::NoEditor:
      return std::string(p.name) + " has no editor; it is read from the parameter file only";
  }
  return "";
}

// Walks `value` over the dimensions not fixed by `index`, checking every element.
void collect(const Param& p, std::vector<long>& index, py::handle value,
             std::vector<Change>& out) {
  const size_t dim = index.size();
  if (dim == p.shape.size()) {
    Change c{0, 0, 0.0};
    const std::string what = indexed(p, index);
    if (p.whole) {
      c.whole = whole_number(value, what);
      c.real = static_cast<double>(c.whole);
    } else {
      c.real = real_number(value, what);
    }
    for (size_t k = 0; k < dim; ++k) c.flat = c.flat * p.shape[k] + index[k];
    std::string why = refusal(p, index, c);
    if (!why.empty()) throw py::value_error(why);
    out.push_back(c);
    return;
  }
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
      !py::isinstance<py::sequence>(py::reinterpret_borrow<py::object>(value))) {
    if (!py::hasattr(value, "__len__") || !py::hasattr(value, "__getitem__"))
      throw py::type_error(format("%s takes a sequence of %ld values", indexed(p, index).c_str(),
                                  p.shape[dim]));
  }
  const long n = static_cast<long>(py::len(value));
  if (n != p.shape[dim])
    throw py::value_error(format("%s takes %ld values, not %ld", indexed(p, index).c_str(),
                                 p.shape[dim], n));
  for (long i = 0; i < n; ++i) {
    index.push_back(i);
    collect(p, index, value[py::int_(i)], out);
    index.pop_back();
  }
}

}  // namespace

long long whole_number(py::handle v, const std::string& what) {
  if (PyFloat_Check(v.ptr()) || !PyIndex_Check(v.ptr()))
    throw py::type_error(format("%s takes a whole number, not %s", what.c_str(),
                                Py_TYPE(v.ptr())->tp_name));
  int overflow = 0;
  py::object i = py::reinterpret_steal<py::object>(PyNumber_Index(v.ptr()));
  if (!i) throw py::error_already_set();
  long long x = PyLong_AsLongLongAndOverflow(i.ptr(), &overflow);
  if (overflow != 0) throw py::value_error(what + ": the number is too large");
  return x;
}

double real_number(py::handle v, const std::string& what) {
  PyObject* o = v.ptr();
  if (PyUnicode_Check(o) || PyBytes_Check(o) || PyComplex_Check(o) ||
      !(PyFloat_Check(o) || PyIndex_Check(o) || PyNumber_Check(o)))
    throw py::type_error(format("%s takes a number, not %s", what.c_str(), Py_TYPE(o)->tp_name));
  double d = PyFloat_AsDouble(o);
  if (d == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return d;
}

py::str text_with_names(const std::string& text) {
  PyObject* o = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()),
                                     "surrogateescape");
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o);
}

void raise_os_error(const std::string& message) {
  py::str text = text_with_names(message);
  PyErr_SetObject(PyExc_OSError, text.ptr());
  throw py::error_already_set();
}

std::vector<std::string> param_names() {
  std::vector<std::string> names;
  for (const Param& p : params()) names.push_back(p.name);
  return names;
}

std::vector<long> param_shape(const std::string& name) { return find(name).shape; }

py::array param_view(Params& ps, const std::string& name, py::handle owner) {
  const Param& p = find(name);
  std::vector<py::ssize_t> shape(p.shape.begin(), p.shape.end());
  py::array a = p.whole ? py::array(py::dtype::of<int>(), shape, {}, p.data(ps), owner)
                        : py::array(py::dtype::of<double>(), shape, {}, p.data(ps), owner);
  py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return a;
}

void param_set(Params& ps, const std::string& name, const std::vector<long>& index,
               py::handle value) {
  const Param& p = find(name);
  if (index.size() > p.shape.size())
    throw py::index_error(format("%s has %zu ind%s", p.name, p.shape.size(),
                                 p.shape.size() == 1 ? "ex" : "ices"));
  for (size_t k = 0; k < index.size(); ++k)
    if (index[k] < 0 || index[k] >= p.shape[k])
      throw py::index_error(format("%s is outside the table (indices 0-%ld)",
                                   indexed(p, std::vector<long>(index.begin(), index.begin() + k + 1)).c_str(),
                                   p.shape[k] - 1));
  std::vector<long> at = index;
  std::vector<Change> changes;
  collect(p, at, value, changes);
  void* data = p.data(ps);
  for (const Change& c : changes) {
    if (p.whole) static_cast<int*>(data)[c.flat] = static_cast<int>(c.whole);
    else static_cast<double*>(data)[c.flat] = c.real;
  }
  if (p.rule == Rule::HalfLife) {
    // As the editors do: the factor of every half-life set is computed again.
    if (name == "HL_AUX") ps.HL_A = half_life(ps.HL_AUX);
    for (const Change& c : changes) {
      const long k = c.flat;
      if (name == "HL_PRI") ps.HL_P[k] = half_life(ps.HL_PRI[k]);
      if (name == "HL_TRA") ps.HL_T[k] = 1.0 - half_life(ps.HL_TRA[k]);
      if (name == "HL_SEC") ps.HL_S[k] = half_life(ps.HL_SEC[k]);
    }
  }
}

}  // namespace frognet::py_bind
