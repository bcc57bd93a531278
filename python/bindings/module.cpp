// The extension frognet._frognet: the simulator's C++ library as Python types. The
// pure-Python package (frognet/__init__.py) builds the public interface on these.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <string>

#include "ui/driver.h"
#include "ui/snapshot.h"
#include "io/console.h"
#include "ui/plot_colours.h"
#include "ui/screen.h"
#include "model/world_map.h"
#include "ui/world_view.h"
#include "model/fields.h"
#include "model/error.h"
#include "platform/cell_update_choice.h"
#include "model/compute.h"
#include "c_locale.h"
#include "core.h"
#include "params_access.h"
#include "recording.h"

namespace py = pybind11;

namespace frognet::py_bind {
// Declared here because file_check.cpp has no header; the signature must stay the same in both
// places or the module will not link.
void bind_file_check(py::module_& m);  // file_check.cpp
}  // namespace frognet::py_bind
using namespace frognet;
using namespace frognet::py_bind;

namespace {

// Given no owner object, the array constructor copies the data, so the result stays valid when the
// vector later grows or is cleared.
template <typename T>
py::array_t<T> copy_of(const std::vector<T>& v) {
  return py::array_t<T>(static_cast<py::ssize_t>(v.size()), v.data());
}

// Makes an array of one-byte strings, so each char fills exactly one element and the vector can be
// copied as a block. An empty vector skips the copy, as its data pointer may be null. numpy drops
// trailing zero bytes from such strings, so a char of 0 would read back as b"".
py::array letters(const std::vector<char>& v) {
  py::array a(py::dtype("S1"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(v.size())});
  if (!v.empty()) std::memcpy(a.mutable_data(), v.data(), v.size());
  return a;
}

// Every function and method below runs in the "C" locale (c_locale.h). The attributes
// (def_readonly, def_property_readonly) only hand over stored numbers and strings.
constexpr py::call_guard<CLocaleScope> in_c_locale{};

// These names reach Python under "part" in fields(), so changing one changes what callers compare
// against. There is no default case, which lets a compiler that checks switches point out a Part
// added without a name; such a value would come out as "".
const char* part_name(Part p) {
  switch (p) {
    case Part::Run: return "run";
    case Part::Agent: return "agent";
    case Part::Map: return "map";
    case Part::Cell: return "cell";
    case Part::Synapse: return "synapse";
    case Part::Param: return "param";
    case Part::Reward: return "reward";
    case Part::Display: return "display";
    case Part::Counts: return "counts";
  }
  return "";
}

const char* stored_name(Stored s) {
  switch (s) {
    case Stored::Bool: return "bool";
    case Stored::Char: return "char";
    case Stored::Int8: return "int8";
    case Stored::Int32: return "int32";
    case Stored::Int64: return "int64";
    case Stored::Float: return "float32";
    case Stored::Double: return "float64";
  }
  return "";
}

// Returns nullptr, not a string, for a field without an edit kind; fields_table() turns that into
// Python's None, so callers can tell it from the named kinds, "no_editor" among them.
const char* edit_name(Edit e) {
  switch (e) {
    case Edit::None: return nullptr;
    case Edit::Real: return "real";
    case Edit::HalfLife: return "half_life";
    case Edit::Derived: return "derived";
    case Edit::Toggle: return "toggle";
    case Edit::NoEditor: return "no_editor";
    case Edit::Whole: return "whole";
    case Edit::Level: return "level";
  }
  return nullptr;
}

// The table of fields (model/fields.h), one dict per field in its order.
py::list fields_table() {
  py::list out;
  for (const Field& f : all_fields()) {
    py::dict d;
    d["name"] = f.name;
    d["part"] = part_name(f.part);
    py::tuple shape(f.rank);
    // A field of rank 0 gets the empty tuple, which is numpy's shape for a single value; rank 2
    // with dims 3 and 4 gives (3, 4). Entries of dims beyond the rank are not read.
    for (int k = 0; k < f.rank; ++k) shape[k] = f.dims[k];
    d["shape"] = shape;
    d["stored"] = stored_name(f.stored);
    d["whole"] = f.whole();
    d["dumped"] = f.dumped;
    d["view"] = f.view;
    d["recordable"] = f.recordable;
    const char* edit = edit_name(f.edit);
    // Both branches are wrapped in py::object because the conditional operator needs one common
    // type, and py::str and py::none are different types.
    d["edit"] = edit ? py::object(py::str(edit)) : py::object(py::none());
    d["derived_from"] = f.from ? py::object(py::str(f.from)) : py::object(py::none());
    out.append(d);
  }
  return out;
}

// Turns Python's seed into the optional that Core takes: None becomes nullopt, and a number must
// lie in 0 to MAX_SEED. The range is tested on the long long, before the cast to int: 4294967296
// is refused here, where a cast made first would wrap it to 0 and let it through. Both ends of the
// range are accepted, and -1 is refused.
std::optional<int> seed_arg(const py::object& seed) {
  if (seed.is_none()) return std::nullopt;
  long long v = whole_number(seed, "seed");
  if (v < 0 || v > MAX_SEED)
    throw py::value_error(format("seed %lld refused: a seed is 0 to %d", v, MAX_SEED));
  return static_cast<int>(v);
}

}  // namespace

PYBIND11_MODULE(_frognet, m) {
  m.doc() = "frognet's C++ library: the simulator behind frognet.Simulation";
  // numpy's interface is looked up once, here, while this module's import holds the
  // import lock: looked up first by two threads at once (two views asked for at the same
  // time), the thread waiting for the lookup held the GIL that the other one needed to
  // import numpy, and both waited for ever.
  py::module_::import("numpy");
  (void)py::dtype::of<int>();
  // The library's errors as Python's: a file that cannot be read or written is an OSError
  // (its name kept byte for byte), input that cannot be used a ValueError.
  py::register_exception_translator([](std::exception_ptr e) {
    // An exception that matches neither catch leaves this function again, and pybind11 then offers
    // it to the translators registered before, so standard exceptions and py::value_error keep
    // their usual meaning.
    try {
      if (e) std::rethrow_exception(e);
    } catch (const FileError& error) {
      // The message is set as a ready-made object because PyErr_SetString would decode it as
      // UTF-8, which fails on a file name in another encoding. Python takes its own reference, so
      // the temporary may go at the end of the statement.
      PyErr_SetObject(PyExc_OSError, text_with_names(error.what()).ptr());
    } catch (const InputError& error) {
      PyErr_SetObject(PyExc_ValueError, text_with_names(error.what()).ptr());
    }
  });
  // These constants are copied into the module at import. Assigning to them from Python changes
  // the attribute and leaves the library's own value as it was.
  m.attr("VERSION") = FROGNET_VERSION;
  m.attr("N_C") = N_C;
  m.attr("MAX_SYN") = MAX_SYN;
  m.attr("MNT") = MNT;
  m.attr("MAX_SEED") = MAX_SEED;
  {
    py::list palette, squares;
    for (uint32_t rgb : kPalette) palette.append(rgb);
    for (int c : wo_col) squares.append(c);
    m.attr("PALETTE") = palette;          // the 16 colours as 0xRRGGBB
    m.attr("SQUARE_COLOURS") = squares;   // colour number of each square value 0-7
  }
  // Tests run the module on either version of the cell update (app/cell_update_choice.h):
  // FROGNET_CELL_UPDATE at import, _choose_cell_update while running. Both functions return
  // the instruction set compute() runs on ("SCALAR" or "EMU128": the step-by-step version).
  if (const std::string refused = cell_update_from_environment(); !refused.empty())
    throw py::value_error(refused);
  m.def("_choose_cell_update", [](const std::string& version) {
    // The target is read after the choice has been made, so the caller gets the instruction set
    // now in use. An unknown version raises ValueError, with repr() quoting the text so that an
    // empty or blank name still shows.
    if (!choose_cell_update(version))
      throw py::value_error("the cell update is \"vector\" or \"step-by-step\", not " + py::repr(py::str(version)).cast<std::string>());
    return std::string(compute_target());
  });
  m.def("_cell_update_target", [] { return std::string(compute_target()); });
  m.def("build_identity", &snapshot_build_identity, in_c_locale);
  // The string_view borrows the bytes object's memory without a copy. That holds because the
  // argument keeps the object alive until the call returns.
  m.def("snapshot_generation", [](const py::bytes& b) { return snapshot_generation(std::string_view(b)); },
        in_c_locale);
  m.def("fields", &fields_table, "The state's fields and parameters: one dict each", in_c_locale);
  m.def("param_names", &param_names, in_c_locale);
  m.def("param_shape", &param_shape, in_c_locale);
  m.def("variable_tables", &variable_tables, in_c_locale);
  m.def("variable", &make_variable, py::arg("table"), py::arg("index"), in_c_locale);

  py::class_<Variable>(m, "Variable").def_readonly("name", &Variable::name);

  // Held by shared_ptr because Core keeps just a weak_ptr to each recording it feeds: Python's
  // reference is what keeps the recorder alive, and with another holder type record() could not
  // share it.
  py::class_<Recording, std::shared_ptr<Recording>>(m, "Recording")
      // A recording of no simulation, to be filled by set_buffers (an unpickled recorder).
      .def(py::init([](bool spikes, bool eeg, bool agent, std::vector<Variable> variables,
                       std::tuple<int64_t, int64_t, int64_t> every) {
             auto r = std::make_shared<Recording>(
                 spikes, eeg, agent, std::move(variables),
                 Recording::Every{std::get<0>(every), std::get<1>(every), std::get<2>(every)});
             // This recording is not entered in any Core's list, so no run will feed it; its
             // contents come from set_buffers.
             r->active = false;
             return r;
           }),
           py::arg("spikes"), py::arg("eeg"), py::arg("agent"), py::arg("variables"),
           py::arg("every"), in_c_locale)
      .def_property_readonly("every",
                             [](const Recording& r) {
                               // The order (eeg, agent, variables) is the one the constructor and
                               // Core.record unpack by position. Swapping two entries here would
                               // still run, but would give a rebuilt recorder the wrong intervals.
                               return py::make_tuple(r.every.eeg, r.every.agent,
                                                     r.every.variables);
                             })
      .def("buffers",
           [](const Recording& r) {
             py::list out;
             // Wrapped as bytes because pybind11 turns a plain std::string into a Python str by
             // decoding UTF-8, which fails on arbitrary binary data.
             for (const std::string& b : r.buffers()) out.append(py::bytes(b));
             return out;
           }, in_c_locale)
      .def("set_buffers", &Recording::set_buffers, in_c_locale)
      .def_readonly("spikes_on", &Recording::spikes_on)
      .def_readonly("eeg_on", &Recording::eeg_on)
      .def_readonly("agent_on", &Recording::agent_on)
      .def_property_readonly("variable_names",
                             [](const Recording& r) {
                               std::vector<std::string> names;
                               for (auto& v : r.variables) names.push_back(v.name);
                               return names;
                             })
      .def_property_readonly("nbytes", &Recording::bytes)
      .def_property_readonly("spike_count", [](const Recording& r) {
                               // Even a single size is read under the lock, since a run in another
                               // thread may be adding to the vector at that moment.
                               auto lock = r.lock_from_python();
                               return r.spike_cell.size();
                             })
      // Each table is copied whole with the recorder's lock held, so that a run in another
      // thread adding to it meanwhile never tears it: its columns have the same generations.
      .def("spikes",
           [](const Recording& r) {
             auto lock = r.lock_from_python();
             const auto n = static_cast<py::ssize_t>(r.spike_cell.size());
             py::array_t<int64_t> gen(n);
             int64_t* out = gen.mutable_data();
             // Spikes are stored as one generation number and one count per entry, and are spread
             // out here to one row per spike. With spike_gen 10, 12 and spike_count 2, 1 the
             // column becomes 10, 10, 12, beside three entries of spike_cell. The counts must add
             // up to spike_cell.size(): a larger sum would write past the array, a smaller one
             // would leave its tail unset.
             for (size_t g = 0; g < r.spike_gen.size(); ++g)
               out = std::fill_n(out, r.spike_count[g], r.spike_gen[g]);
             py::array_t<int32_t> cell(n);
             std::copy(r.spike_cell.begin(), r.spike_cell.end(), cell.mutable_data());
             return py::make_tuple(gen, cell);
           }, in_c_locale)
      .def("eeg",
           [](const Recording& r) {
             auto lock = r.lock_from_python();
             // The counts lie flat, WAVES of them for each generation, and reshape gives each
             // generation its row. An empty recording becomes shape (0, WAVES), so callers can
             // still index the columns. reshape raises an error if the lengths do not agree.
             py::array_t<int32_t> counts = copy_of(r.eeg_count);
             return py::make_tuple(
                 copy_of(r.eeg_gen),
                 counts.reshape({static_cast<py::ssize_t>(r.eeg_gen.size()), py::ssize_t{WAVES}}));
           }, in_c_locale)
      .def("agent",
           [](const Recording& r) {
             auto lock = r.lock_from_python();
             // Two numbers are stored per recorded generation, so 4, 7, 5, 7 becomes the rows (4,
             // 7) and (5, 7). The heading and status columns hold one letter per row.
             py::array_t<int32_t> xy = copy_of(r.agent_xy);
             return py::make_tuple(
                 copy_of(r.agent_gen),
                 xy.reshape({static_cast<py::ssize_t>(r.agent_gen.size()), py::ssize_t{2}}),
                 letters(r.agent_heading), letters(r.agent_status));
           }, in_c_locale)
      .def("variables",
           [](const Recording& r) {
             auto lock = r.lock_from_python();
             // Row g, column v is element g * variables.size() + v of the flat vector, so the
             // columns follow the order of variable_names. With 3 variables, the second row starts
             // at element 3.
             py::array_t<double> values = copy_of(r.var_value);
             return py::make_tuple(
                 copy_of(r.var_gen),
                 values.reshape({static_cast<py::ssize_t>(r.var_gen.size()),
                                 static_cast<py::ssize_t>(r.variables.size())}));
           }, in_c_locale)
      .def("clear", &Recording::clear, in_c_locale)
      .def("write_csv", &Recording::write_csv, py::arg("spikes") = "", py::arg("eeg") = "",
           py::arg("agent") = "", py::arg("variables") = "", in_c_locale);

  // Core has pybind11's default unique_ptr holder, which matches what its factories return: the
  // Python object is the sole owner, and the system is freed with it. Methods that hand out arrays
  // into the state therefore need that Python object too, not just the C++ reference.
  py::class_<Core>(m, "Core")
      .def(py::init([](bool screen) { return std::make_unique<Core>(screen); }),
           py::arg("screen") = true, in_c_locale)
      .def_static(
          "from_texts",
          [](const py::bytes& struc, const py::bytes& param, const py::object& seed,
             const std::string& struc_name, const std::string& param_name, bool screen) {
            // The texts arrive as bytes, so a file in any encoding reaches the readers unchanged.
            // seed_arg runs while the arguments are evaluated, so a refused seed raises before any
            // system is built.
            return Core::from_texts(struc, param, seed_arg(seed), struc_name, param_name, screen);
          },
          py::arg("struc"), py::arg("param"), py::arg("seed"), py::arg("struc_name"),
          py::arg("param_name"), py::arg("screen") = true, in_c_locale)
      .def_static(
          "from_files",
          [](const std::string& struc, const std::string& param, const py::object& seed,
             bool screen) { return Core::from_files(struc, param, seed_arg(seed), screen); },
          py::arg("struc"), py::arg("param"), py::arg("seed"), py::arg("screen") = true,
          in_c_locale)
      .def_static("from_json",
                  [](const std::string& text, bool screen) { return Core::from_json(text, screen); },
                  py::arg("text"), py::arg("screen") = true, in_c_locale)
      .def_static("from_json_file",
                  [](const std::string& path, bool screen) {
                    return Core::from_json_file(path, screen);
                  },
                  py::arg("path"), py::arg("screen") = true, in_c_locale)
      .def_property_readonly("has_screen", &Core::has_screen)
      .def("run", &Core::run, py::arg("n"), py::arg("progress") = false, in_c_locale)
      .def("run_with_hook",
           [](py::object self, int64_t n, bool progress, int64_t every, py::object hook) {
             // Taken as a Python object because the hook is called with this same handle. The
             // argument also holds a reference for the length of the run, so the Core cannot be
             // freed while the hook or another thread drops its own.
             self.cast<Core&>().run_with_hook(n, progress, every, std::move(hook), self);
           },
           py::arg("n"), py::arg("progress"), py::arg("every"), py::arg("hook"), in_c_locale)
      .def("begin_edit", &Core::begin_edit, in_c_locale)
      .def("end_edit", &Core::end_edit, py::arg("store"), in_c_locale)
      .def_property_readonly("editing", &Core::editing)
      .def("set_agent", &Core::set_agent, in_c_locale)
      .def("keys", &Core::keys, in_c_locale)
      .def("warm_reset",
           [](Core& c, const py::object& seed) { c.warm_reset(seed_arg(seed)); },
           py::arg("seed") = py::none(), in_c_locale)
      .def_property_readonly("gen", &Core::gen)
      .def_property_readonly("seed", &Core::seed)
      .def_property_readonly("messages",
                             [](const Core& c) {
                               // Built by hand because the automatic conversion of strings would
                               // insist on UTF-8, and one odd byte in a file name or message would
                               // make the whole list unreadable.
                               py::list out;
                               for (const auto& [file, line] : c.messages)
                                 out.append(py::make_tuple(text_with_names(file),
                                                           text_with_names(line)));
                               return out;
                             })
      .def("summary", &Core::summary, in_c_locale)
      .def("reset_summary", &Core::reset_summary, in_c_locale)
      .def("to_json", &Core::to_json, in_c_locale)
      .def("screenshot", &Core::screenshot, in_c_locale)
      .def("save_params", &Core::save_params, in_c_locale)
      .def("screen", &Core::screen, in_c_locale)
      .def("snapshot", &Core::snapshot, in_c_locale)
      .def("restore", [](Core& c, const py::bytes& b) { c.restore(std::string_view(b)); }, in_c_locale)
      .def("view", [](py::object self, const std::string& name) {
        // The array looks into the Core's own memory, so the Python handle goes along to keep that
        // memory alive after the caller lets go of the simulation.
        return self.cast<Core&>().view(name, self);
      }, in_c_locale)
      .def("agent", &Core::agent, in_c_locale)
      .def("trace_colours",
           [](Core& c) {
             std::vector<int> colours;
             // The colour kinds asked for start at 2: wave 0 takes kind 2 and the last wave kind
             // WAVES + 1. The list is worked out from the current display at each call, so it is
             // not a stored copy.
             for (int w = 0; w < WAVES; ++w) colours.push_back(kind_colour(c.display(), w + 2));
             return colours;
           }, in_c_locale)
      .def("set_cell", &Core::set_cell, in_c_locale)
      .def("synapses", &Core::synapses, py::arg("growing"), in_c_locale)
      .def("param_view",
           [](py::object self, const std::string& name) {
             return param_view(self.cast<Core&>().params(), name, self);
           }, in_c_locale)
      .def("param_set",
           [](Core& c, const std::string& name, const std::vector<long>& index, py::handle value) {
             // Checked before the value is stored: a run works without the GIL, so another Python
             // thread can get here while the model is using these parameters.
             c.check_idle();
             param_set(c.params(), name, index, value);
           }, in_c_locale)
      // `every`: (eeg, agent, variables), each stream's own.
      .def("record",
           [](Core& c, bool spikes, bool eeg, bool agent, std::vector<Variable> variables,
              std::tuple<int64_t, int64_t, int64_t> every) {
             return c.record(spikes, eeg, agent, std::move(variables),
                             {std::get<0>(every), std::get<1>(every), std::get<2>(every)});
           },
           py::arg("spikes"), py::arg("eeg"), py::arg("agent"), py::arg("variables"),
           py::arg("every"), in_c_locale)
      .def("stop_recording", &Core::stop_recording, in_c_locale)
      // Screen recordings (gif_stream.h).
      .def("record_gif", &Core::record_gif, py::arg("path"), py::arg("every"), py::arg("fps"),
           py::arg("max_mb"), in_c_locale)
      .def("stop_gif", &Core::stop_gif, in_c_locale)
      .def("gif_news", &Core::gif_news, in_c_locale);
  // GifStream is registered after Core.record_gif has been bound, which works because pybind11
  // looks up a result's type when the call is made. It must still be registered before the import
  // ends, or record_gif could not return its recording.
  bind_gif_stream(m);
  bind_file_check(m);
}
