// Editing the state from Python: sim.edit(), set_synapse, lesion and a run's hooks.

#include <pybind11/numpy.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "core.h"
#include "model/error.h"
#include "model/fields.h"
#include "model/format.h"
#include "model/state_rules.h"
#include "params_access.h"

namespace py = pybind11;

namespace frognet::py_bind {

namespace {

// The element [i] or [i, j] of a field, as a message names it.
std::string element_name(const Field& f, size_t flat) {
  if (f.rank == 0) return f.name;
  if (f.rank == 1) return format("%s[%zu]", f.name, flat);
  const size_t cols = static_cast<size_t>(f.dims[1]);
  return format("%s[%zu, %zu]", f.name, flat / cols, flat % cols);
}

// A cell's synapses as the model reads them: its slot count and the used slots' sources
// and kinds.
bool same_synapses(const Network& a, const Network& b, int c) {
  if (a.SynNum[c] != b.SynNum[c]) return false;
  // The count is held to the slots that exist, so a SynNum outside 0 to MAX_SYN does not lead past
  // the row.
  const int used = a.SynNum[c] < 0 ? 0 : (a.SynNum[c] > MAX_SYN ? MAX_SYN : a.SynNum[c]);
  for (int k = 0; k < used; ++k)
    if (a.Syn[c][k] != b.Syn[c][k] || a.SynType[c][k] != b.SynType[c][k]) return false;
  return true;
}

// Cell c's NeiSta row marked again from its synapses and its SynEq counted again from
// their kinds, as a load makes them.
void rebuild_cell(Network& n, int c) {
  // 99 marks the cell itself. A synapse from the cell to itself overwrites it below, and of two
  // synapses from one source the later slot's kind stays.
  for (int p = 0; p < N_C; ++p) n.NeiSta[c][p] = p == c ? 99 : 0;
  int kinds[MNT] = {};
  for (int k = 0; k < n.SynNum[c]; ++k) {
    const int src = n.Syn[c][k];
    if (src >= 0 && src < N_C) n.NeiSta[c][src] = static_cast<signed char>(n.SynType[c][k] & 0xff);
    // The kind is used as an index without a test, so this may run only after draft_refused has
    // accepted the draft.
    ++kinds[n.SynType[c][k]];
  }
  // Three synapses of a kind give 1/3; a kind with none gets 1, which avoids a division by 0.
  for (int t = 0; t < MNT; ++t)
    n.SynEq[c][t] = kinds[t] > 0 ? static_cast<float>(1.0 / kinds[t]) : 1.0f;
}

// The slots past SynNum emptied, as a dump's reader leaves them (SynNum is 0-36 here).
void empty_unused_slots(System& s) {
  for (const Field& f : fields_in(Part::Synapse)) {
    void* base = f.data(s);
    for (int c = 0; c < N_C; ++c) {
      // With 36 slots a row, cell 2 with 5 synapses has elements 77 to 107 emptied; a full row
      // gives from == to and nothing is written.
      const size_t from = static_cast<size_t>(c) * MAX_SYN + static_cast<size_t>(s.net.SynNum[c]);
      const size_t to = static_cast<size_t>(c + 1) * MAX_SYN;
      for (size_t flat = from; flat < to; ++flat) {
        if (f.stored == Stored::Float) static_cast<float*>(base)[flat] = static_cast<float>(f.empty);
        else static_cast<int32_t*>(base)[flat] = static_cast<int32_t>(f.empty);
      }
    }
  }
}

}  // namespace

void Core::check_not_editing(const char* what) const {
  if (editing_)
    throw std::runtime_error(format("%s: not inside sim.edit() or a run's callback; end the "
                                    "edit first", what));
}

// The state that a change goes to: outside an edit the live one, inside it a draft copied at the
// first access. An edit that touches nothing thus costs no copy. The draft's memory is kept
// between edits; drafted_ alone says whether its contents belong to this one.
System& Core::target() {
  if (!editing_) return *sys_;
  if (!drafted_) {
    if (!draft_) draft_ = std::make_unique<System>();
    *draft_ = *sys_;
    drafted_ = true;
  }
  return *draft_;
}

py::array Core::edit_view(const Field& f, py::handle self) {
  std::vector<py::ssize_t> shape(f.dims, f.dims + f.rank);
  void* d = f.data(target());
  py::dtype type = [&] {
    switch (f.stored) {
      case Stored::Char:
      case Stored::Int8: return py::dtype::of<int8_t>();
      case Stored::Int32: return py::dtype::of<int32_t>();
      case Stored::Float: return py::dtype::of<float>();
      case Stored::Double: return py::dtype::of<double>();
      case Stored::Int64: return py::dtype::of<int64_t>();
      case Stored::Bool: break;
    }
    return py::dtype::of<bool>();
  }();
  // The array lies directly on the target's memory, and self is the object it keeps alive for
  // that. It is also listed, so that end_edit can make it read-only.
  py::array a(type, std::move(shape), {}, d, self);
  edit_views_.push_back(a);
  return a;
}

void Core::begin_edit() {
  check_idle();
  if (editing_) throw std::runtime_error("sim.edit(): an edit is already open");
  editing_ = true;
  // Makes the first target() copy the live state anew instead of showing an earlier draft.
  drafted_ = false;
}

// The rules a state dump's reader and the cell inspector apply to the whole numbers, each
// refusal naming the element; the state's own rules (model/state_rules.h) last.
std::string Core::draft_refused() const {
  static const Field& type = field_named("Type");
  static const Field& state = field_named("State");
  static const Field& last_tir = field_named("LastTir");
  static const Field& src_field = field_named("src");
  static const Field& kind_field = field_named("SynType");
  static const Field& world = field_named("World");
  const System& d = *draft_;
  const Network& n = d.net;
  for (int c = 0; c < N_C; ++c) {
    for (const Field* f : {&type, &state, &last_tir}) {
      const int32_t v = static_cast<const int32_t*>(f->data(d))[c];
      if (!editor_takes_whole(*f, v))
        return format("%s = %d refused: %s", element_name(*f, c).c_str(), v, f->rule);
    }
    // The count is tested before the slots, because the loop below takes it as its bound.
    const int used = n.SynNum[c];
    if (used < 0 || used > MAX_SYN)
      return format("SynNum[%d] = %d refused: a cell has 0-%d synapses", c, used, MAX_SYN);
    for (int k = 0; k < used; ++k) {
      const size_t flat = static_cast<size_t>(c) * MAX_SYN + k;
      const int src = n.Syn[c][k];
      if (src < 0 || src >= N_C)
        return format("%s = %d refused: a used slot's source is a cell 0-%d",
                      element_name(src_field, flat).c_str(), src, N_C - 1);
      const int kind = n.SynType[c][k];
      if (kind < 0 || kind >= MNT)
        return format("%s = %d refused: a synapse type is 0-%d",
                      element_name(kind_field, flat).c_str(), kind, MNT - 1);
    }
  }
  const char* squares = static_cast<const char*>(world.data(d));
  for (size_t i = 0; i < world.count(); ++i)
    if (squares[i] < 0 || squares[i] > 7)
      return format("%s = %d refused: a square is 0-7", element_name(world, i).c_str(), squares[i]);
  if (d.world.Pox < 0 || d.world.Pox >= WO_SZ_X)
    return format("Pox = %d refused: it is on the map (0-%d)", d.world.Pox, WO_SZ_X - 1);
  if (d.world.Poy < 0 || d.world.Poy >= WO_SZ_Y)
    return format("Poy = %d refused: it is on the map (0-%d)", d.world.Poy, WO_SZ_Y - 1);
  // The view is four characters long without the closing zero, so a Direc of 0 is not found and is
  // refused.
  if (std::string_view("nesw").find(d.world.Direc) == std::string_view::npos)
    return format("Direc = %d refused: it is one of n, e, s, w", d.world.Direc);
  if (std::string why = state_rule_broken(d); !why.empty()) return why + " (refused)";
  return {};
}

void Core::end_edit(bool store) {
  // Cleared first, so the edit is closed even when the draft is refused below.
  editing_ = false;
  // The arrays handed out stay read-only; they no longer show the state.
  for (py::object& a : edit_views_)
    py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  edit_views_.clear();
  if (!drafted_) return;
  drafted_ = false;
  if (!store) return;
  // The live state has not been written yet, so throwing here is enough to undo the edit.
  if (std::string why = draft_refused(); !why.empty())
    throw py::value_error(why + "; the state is as it was before the edit");
  System& d = *draft_;
  // Comes after the check, since SynNum gives the first slot to empty.
  empty_unused_slots(d);
  // Compares with the live state, so it must come before the copy below; a cell whose count,
  // sources and kinds are unchanged keeps its NeiSta and SynEq as the draft has them.
  for (int c = 0; c < N_C; ++c)
    if (!same_synapses(d.net, sys_->net, c)) rebuild_cell(d.net, c);
  // Only what an edit reaches is stored: a change of the parameters made meanwhile stays.
  static const std::vector<const Field*> reached = [] {
    std::vector<const Field*> out;
    for (const Field& f : all_fields())
      if (f.view || f.part == Part::Agent) out.push_back(&f);
    return out;
  }();
  for (const Field* f : reached) std::memcpy(f->data(*sys_), f->data(d), f->count() * f->element_size());
}

void Core::set_agent(const std::string& name, py::handle value) {
  if (!editing_) throw std::runtime_error("the frog's place is set inside sim.edit()");
  System& d = target();
  if (name == "Direc") {
    const std::string letter = py::str(value);
    if (letter.size() != 1) throw py::value_error("Direc is one of n, e, s, w, not \"" + letter + "\"");
    d.world.Direc = letter[0];
    return;
  }
  const Field* f = find_field(name);
  if (!f || f->part != Part::Agent || f->stored != Stored::Int32 || name == "pause")
    throw py::attribute_error("the frog's fields set in an edit are Pox, Poy and Direc, not " + name);
  const long long v = whole_number(value, name);
  // Only the fit into 32 bits is tested here; the map's bounds wait until the edit ends, when
  // draft_refused looks at the draft as a whole.
  if (v < INT32_MIN || v > INT32_MAX) throw py::value_error(format("%s = %lld refused: it is on the map", name.c_str(), v));
  *static_cast<int32_t*>(f->data(d)) = static_cast<int32_t>(v);
}

// Runs hook inside an edit of its own: its changes are stored when it returns and dropped when it
// throws. The edit is opened directly, without the tests of begin_edit.
void Core::call_hook(const py::object& hook, py::handle self) {
  in_hook_ = true;
  editing_ = true;
  drafted_ = false;
  // Clears in_hook_ on each way out, also when end_edit(true) throws for a refused draft.
  struct Out {
    Core& c;
    ~Out() { c.in_hook_ = false; }
  } out{*this};
  try {
    hook(self);
  } catch (...) {
    end_edit(false);
    throw;
  }
  end_edit(true);
}

}  // namespace frognet::py_bind
