/*
 * Gives Python the model's parameters by name, to read and to change. A name is looked up among
 * the table's Param fields; reading wraps the field's own memory in an array, while changing first
 * walks the given value into a flat list of checked changes and then writes that list into the
 * field. The number conversions also serve the editing of the state, and the text helpers carry
 * bytes that need not be UTF-8 to Python.
 */
#include "params_access.h"

#include <cmath>

#include "io/console.h"
#include "model/random.h"
#include "model/fields.h"

namespace py = pybind11;

namespace frognet::py_bind {

namespace {

// The parameters: the table's Param fields, in its order.
const std::vector<const Field*>& params() {
  // Built on the first call and then kept. It holds pointers into the table, so the table's
  // entries must not move afterwards.
  static const std::vector<const Field*> all = [] {
    std::vector<const Field*> v;
    for (const Field& f : all_fields())
      if (f.part == Part::Param) v.push_back(&f);
    return v;
  }();
  return all;
}

const Field& find(const std::string& name) {
  for (const Field* p : params())
    if (name == p->name) return *p;
  std::string names;
  for (const Field* p : params()) {
    if (!names.empty()) names += ", ";
    names += p->name;
  }
  throw py::key_error(format("no parameter \"%s\"; the parameters are %s", name.c_str(),
                             names.c_str()));
}

std::vector<long> shape_of(const Field& f) { return std::vector<long>(f.dims, f.dims + f.rank); }

std::string indexed(const Field& p, const std::vector<long>& index) {
  std::string s = p.name;
  for (long i : index) s += format("[%ld]", i);
  return s;
}

// One checked element. flat counts elements row by row; real is filled for both kinds of field,
// since the checks read it, and whole only for whole-number fields.
struct Change {
  long flat;
  long long whole;
  double real;
};

// Why the editors would not store `c` at `index`, or "" when they would (their rules are
// the table's).
std::string refusal(const Field& p, const std::vector<long>& index, const Change& c) {
  const std::string at = indexed(p, index);
  // These fields are refused whatever the index or value, so they are sorted out before either is
  // looked at.
  switch (p.edit) {
    case Edit::Derived:
      return format("%s is computed from %s; set %s instead", p.name, p.from, p.from);
    case Edit::NoEditor:
    case Edit::None:
      return std::string(p.name) + " has no editor; it is read from the parameter file only";
    case Edit::Real:
    case Edit::HalfLife:
    case Edit::Toggle:
    case Edit::Whole:
    case Edit::Level:
      break;
  }
  if (!editor_reaches(p, index)) return at + ": " + p.reach;
  if (editor_takes(p, c.real)) return "";
  switch (p.edit) {
    case Edit::HalfLife:
      return at + format(" = %lld: the editor takes whole numbers from -32768 to 32767", c.whole);
    case Edit::Toggle: return at + ": " + p.name + " is 0 or 1";
    default: return at + ": the editors take finite numbers only";
  }
}

// Walks `value` over the dimensions not fixed by `index`, checking every element.
void collect(const Field& p, std::vector<long>& index, py::handle value,
             std::vector<Change>& out) {
  // The length of index is the depth: with {2} in an 8 by 15 table, dim is 1 and 15 values are
  // expected.
  const size_t dim = index.size();
  const std::vector<long> shape = shape_of(p);
  if (dim == shape.size()) {
    Change c{0, 0, 0.0};
    const std::string what = indexed(p, index);
    if (p.whole()) {
      c.whole = whole_number(value, what);
      c.real = static_cast<double>(c.whole);
    } else {
      c.real = real_number(value, what);
    }
    // Row by row numbering: [2][3] in an 8 by 15 table goes 0, 2, 2 * 15 + 3 = 33. With rank 0 the
    // loop does not run and flat stays 0.
    for (size_t k = 0; k < dim; ++k) c.flat = c.flat * shape[k] + index[k];
    std::string why = refusal(p, index, c);
    if (!why.empty()) throw py::value_error(why);
    out.push_back(c);
    return;
  }
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
      !py::isinstance<py::sequence>(py::reinterpret_borrow<py::object>(value))) {
    if (!py::hasattr(value, "__len__") || !py::hasattr(value, "__getitem__"))
      throw py::type_error(format("%s takes a sequence of %ld values", indexed(p, index).c_str(),
                                  shape[dim]));
  }
  const long n = static_cast<long>(py::len(value));
  if (n != shape[dim])
    throw py::value_error(format("%s takes %ld values, not %ld", indexed(p, index).c_str(),
                                 shape[dim], n));
  for (long i = 0; i < n; ++i) {
    // index is shared by the whole walk, so the pop must match the push for the next element to be
    // named and numbered rightly.
    index.push_back(i);
    collect(p, index, value[py::int_(i)], out);
    index.pop_back();
  }
}

}  // namespace

long long whole_number(py::handle v, const std::string& what) {
  // A float is refused even when it is whole, such as 3.0; a bool passes as 0 or 1, being a Python
  // int.
  if (PyFloat_Check(v.ptr()) || !PyIndex_Check(v.ptr()))
    throw py::type_error(format("%s takes a whole number, not %s", what.c_str(),
                                Py_TYPE(v.ptr())->tp_name));
  int overflow = 0;
  py::object i = py::reinterpret_steal<py::object>(PyNumber_Index(v.ptr()));
  if (!i) throw py::error_already_set();
  // On overflow this returns -1 without raising, so overflow is what tells it from a real -1.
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
  // -1.0 is both a valid result and the sign of failure; the pending error tells them apart.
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
  for (const Field* p : params()) names.push_back(p->name);
  return names;
}

std::vector<long> param_shape(const std::string& name) { return shape_of(find(name)); }

py::array param_view(Params& ps, const std::string& name, py::handle owner) {
  const Field& p = find(name);
  std::vector<py::ssize_t> shape(p.dims, p.dims + p.rank);
  py::array a = p.whole() ? py::array(py::dtype::of<int>(), shape, {}, p.data(ps), owner)
                          : py::array(py::dtype::of<double>(), shape, {}, p.data(ps), owner);
  // pybind11 makes an array over foreign memory writeable, so the flag is cleared by hand;
  // otherwise Python could write past the checks in param_set.
  py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return a;
}

void param_set(Params& ps, const std::string& name, const std::vector<long>& index,
               py::handle value) {
  const Field& p = find(name);
  const std::vector<long> shape = shape_of(p);
  if (index.size() > shape.size())
    throw py::index_error(format("%s has %zu ind%s", p.name, shape.size(),
                                 shape.size() == 1 ? "ex" : "ices"));
  // Negative indices do not count from the end as in Python. For a dimension of 8, index 8 is
  // refused with the range 0-7.
  for (size_t k = 0; k < index.size(); ++k)
    if (index[k] < 0 || index[k] >= shape[k])
      throw py::index_error(format("%s is outside the table (indices 0-%ld)",
                                   indexed(p, std::vector<long>(index.begin(), index.begin() + k + 1)).c_str(),
                                   shape[k] - 1));
  // collect lengthens and shortens its index as it walks, so it gets a copy.
  std::vector<long> at = index;
  std::vector<Change> changes;
  collect(p, at, value, changes);
  void* data = p.data(ps);
  for (const Change& c : changes) {
    if (p.whole()) static_cast<int*>(data)[c.flat] = static_cast<int>(c.whole);
    else static_cast<double*>(data)[c.flat] = c.real;
  }
  // As the editors do: the factor of every half-life set is computed again.
  if (p.edit == Edit::HalfLife)
    for (const Change& c : changes) derive_factor(ps, p, static_cast<size_t>(c.flat));
}

}  // namespace frognet::py_bind
