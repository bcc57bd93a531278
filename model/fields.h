#pragma once
// Every parameter and state field of System, declared once, in model/fields.cpp: its name,
// where it lives (a member of Params, Network, Generator, WorldState, Display or System,
// from which its stored type and shape follow), what part of the state it belongs to, how
// a state dump writes it, whether Python sees it, what the editors accept for it, and what
// it is computed from. The state dump and its reader, the Python views, the parameter
// mapping and the recorders, the sweep's parameter shapes and the fuzzers' checks are all
// made from this table.
//
// Adding a parameter:
//   1. declare it in Params (model/state.h) with its load value, and give it one line in the
//      table in model/fields.cpp, among the Part::Param lines in the order a dump should
//      show it. The line names it and says what the declaration cannot: the editors' rule
//      (real(decimals) / half_life() / toggle() / no_editor(decimals), and from_index() or
//      not_on_diagonal() where the editor reaches only some elements), the decimals the
//      parameter file saves it with, and for a computed factor derived(half-life, how,
//      when); its type and shape come from the declaration;
//   2. use it: in the model where it acts, in the parameter file's tags and formats
//      (io/param_file.cpp), and in an editor (ui/editors.cpp, and the upper display)
//      if it has one.
// The dump, --resume, sim.params and frognet._frognet.fields(), the sweep file's
// [parameters] and the fuzzers' checks follow from the table line. A state field is added
// the same way, among the lines of its part: flags say whether it is dumped, viewed from
// Python (viewed()), recordable (recorded()), filled by the structure reader (structure())
// and what the cell inspector takes (whole_from(), level()). A dump grows by the new
// field; mark it may_be_missing() so that --resume takes the dumps written before, giving
// it its load value (otherwise they are refused, naming the field). A snapshot holds the
// structs' bytes, so a new member makes the snapshots of older builds refused as of
// another build, as any change of the state does.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "model/state.h"

namespace frognet {

// The struct of System a field is a member of.
enum class Owner : uint8_t { Params, Network, Generator, World, Display, System, Counts };

// The stored type of one element.
enum class Stored : uint8_t { Bool, Char, Int8, Int32, Int64, Float, Double };

// What a field belongs to (Reward: the cells a reward or a pain goes to). Cell and Synapse fields have the cell as their first index; a
// dump writes them per cell (Synapse fields for the used slots only), Param fields in its
// "params" object and the others at the top, all in the table's order.
// Counts: the run's behaviour figures (System::counts).
enum class Part : uint8_t { Run, Agent, Map, Cell, Synapse, Param, Reward, Display, Counts };

// How a dump writes a field's elements.
enum class Encoding : uint8_t {
  Number,    // whole numbers as such, floats with 9 significant digits, doubles with 17
  Letter,    // a char as a one-character string
  Digits,    // rows of small numbers, each row a string of digits
  MapChars,  // rows of map characters, each row a string
};

// What the editors accept for a field: the parameter editors for a parameter, the cell
// inspector for a cell's field.
enum class Edit : uint8_t {
  None,      // no editor
  Real,      // any finite real
  HalfLife,  // a whole number of 16 bits; the factor derived from it is computed again
  Derived,   // computed from a half-life, never set
  Toggle,    // 0 or 1: the editor flips it
  NoEditor,  // a parameter read from the parameter file only
  Whole,     // a whole number from `low` to `high`
  Level,     // a real a float can hold
};

// How a factor follows from its half-life h (see half_life in model/random.h).
enum class Factor : uint8_t {
  None,
  Decay,       // half_life(h): the share left after one generation
  Transform,   // 1 - half_life(h): the share transformed in one generation
};

// When a factor is computed from its half-life, besides whenever the half-life is edited.
enum class Derive : uint8_t { None, AtReset, AtLoad };

struct Field {
  const char* name;  // in dumps, the parameter file's tags, the Python API and messages
  Owner owner;
  Stored stored;
  int rank;     // 0 for a single value
  int dims[2];  // sizes of the first `rank` indices
  void* (*at)(void* owner_struct);
  Part part;
  Encoding encoding = Encoding::Number;
  bool dumped = true;
  bool new_line = false;   // a dump starts a new line before it
  bool optional = false;   // --resume takes a dump without it (keeping the load value; for
                           // the map's characters: the squares' digits)
  bool view = false;       // a read-only numpy view (Simulation.net, .world, .generator)
  bool recordable = false; // a recorder's variable
  bool from_structure = false;  // filled by the structure file's reader
  double empty = 0.0;      // a Synapse field's value in an unused slot
  // Parameters.
  Edit edit = Edit::None;
  int lowest[2] = {0, 0};     // the lowest index the editor reaches, per index
  bool off_diagonal = false;  // the editor refuses [i][i]
  const char* reach = nullptr;  // what the editor does not reach, as a message says it
  long long low = 0, high = 0;  // of a Whole
  const char* rule = nullptr;   // a Whole's or a Level's rule, as a message says it
  int saved_decimals = 0;     // of a real in the parameter file
  const char* from = nullptr; // a derived factor's half-life
  Factor factor = Factor::None;
  Derive derive = Derive::None;

  bool whole() const { return stored != Stored::Float && stored != Stored::Double; }
  size_t element_size() const {
    switch (stored) {
      case Stored::Bool: return sizeof(bool);
      case Stored::Char:
      case Stored::Int8: return 1;
      case Stored::Int32:
      case Stored::Float: return 4;
      case Stored::Int64:
      case Stored::Double: return 8;
    }
    return 0;
  }
  size_t count() const {
    size_t n = 1;
    for (int k = 0; k < rank; ++k) n *= static_cast<size_t>(dims[k]);
    return n;
  }
  // The first element within `s`.
  void* data(System& s) const;
  const void* data(const System& s) const { return data(const_cast<System&>(s)); }
  // For a Network field only.
  void* data(Network& n) const { return at(&n); }
  // For a Params field only.
  void* data(Params& p) const { return at(&p); }
  const void* data(const Params& p) const { return at(const_cast<Params*>(&p)); }
  // Element `flat` (row-major) as a double, which holds every stored value exactly.
  double value(const System& s, size_t flat) const;
  // Where element `flat` lies within a System, in bytes from its start.
  size_t offset_in_system(size_t flat) const;

  // Building the table's lines.
  constexpr Field letter() const { Field f = *this; f.encoding = Encoding::Letter; return f; }
  constexpr Field digits() const { Field f = *this; f.encoding = Encoding::Digits; return f; }
  constexpr Field map_chars() const { Field f = *this; f.encoding = Encoding::MapChars; return f; }
  constexpr Field not_dumped() const { Field f = *this; f.dumped = false; return f; }
  constexpr Field line() const { Field f = *this; f.new_line = true; return f; }
  constexpr Field may_be_missing() const { Field f = *this; f.optional = true; return f; }
  constexpr Field viewed() const { Field f = *this; f.view = true; return f; }
  constexpr Field recorded() const { Field f = *this; f.recordable = true; return f; }
  constexpr Field structure() const { Field f = *this; f.from_structure = true; return f; }
  constexpr Field when_empty(double v) const { Field f = *this; f.empty = v; return f; }
  constexpr Field real(int decimals) const {
    Field f = *this;
    f.edit = Edit::Real;
    f.saved_decimals = decimals;
    return f;
  }
  constexpr Field whole_from(long long first, long long last, const char* says) const {
    Field f = *this;
    f.edit = Edit::Whole;
    f.low = first;
    f.high = last;
    f.rule = says;
    return f;
  }
  constexpr Field level(const char* says) const {
    Field f = *this;
    f.edit = Edit::Level;
    f.rule = says;
    return f;
  }
  constexpr Field half_life() const { Field f = *this; f.edit = Edit::HalfLife; return f; }
  constexpr Field toggle() const { Field f = *this; f.edit = Edit::Toggle; return f; }
  constexpr Field no_editor(int decimals) const {
    Field f = *this;
    f.edit = Edit::NoEditor;
    f.saved_decimals = decimals;
    return f;
  }
  constexpr Field from_index(int first, int second, const char* says) const {
    Field f = *this;
    f.lowest[0] = first;
    f.lowest[1] = second;
    f.reach = says;
    return f;
  }
  constexpr Field not_on_diagonal(const char* says) const {
    Field f = *this;
    f.off_diagonal = true;
    f.reach = says;
    return f;
  }
  constexpr Field derived(const char* half_life_name, Factor how, Derive when) const {
    Field f = *this;
    f.edit = Edit::Derived;
    f.from = half_life_name;
    f.factor = how;
    f.derive = when;
    return f;
  }
};

namespace field_detail {

template <typename P>
struct member_of;
template <typename C, typename T>
struct member_of<T C::*> {
  using owner = C;
  using type = T;
};

template <auto M>
void* at(void* o) {
  using C = typename member_of<decltype(M)>::owner;
  return &(static_cast<C*>(o)->*M);
}

template <typename C>
constexpr Owner owner_code() {
  if constexpr (std::is_same_v<C, Params>) return Owner::Params;
  else if constexpr (std::is_same_v<C, Network>) return Owner::Network;
  else if constexpr (std::is_same_v<C, Generator>) return Owner::Generator;
  else if constexpr (std::is_same_v<C, WorldState>) return Owner::World;
  else if constexpr (std::is_same_v<C, Display>) return Owner::Display;
  else if constexpr (std::is_same_v<C, RunCounts>) return Owner::Counts;
  else {
    static_assert(std::is_same_v<C, System>, "a field lives in one of System's structs");
    return Owner::System;
  }
}

template <typename E>
constexpr Stored stored_code() {
  if constexpr (std::is_same_v<E, bool>) return Stored::Bool;
  else if constexpr (std::is_same_v<E, char>) return Stored::Char;
  else if constexpr (std::is_same_v<E, signed char>) return Stored::Int8;
  else if constexpr (std::is_same_v<E, int32_t>) return Stored::Int32;
  else if constexpr (std::is_same_v<E, int64_t>) return Stored::Int64;
  else if constexpr (std::is_same_v<E, float>) return Stored::Float;
  else {
    static_assert(std::is_same_v<E, double>, "a field's elements are of a known type");
    return Stored::Double;
  }
}

}  // namespace field_detail

// A table line for member M: owner, stored type and shape are the member's own.
template <auto M>
constexpr Field field(const char* name, Part part) {
  using T = typename field_detail::member_of<decltype(M)>::type;
  static_assert(std::rank_v<T> <= 2, "a field has at most two indices");
  Field f{name,
          field_detail::owner_code<typename field_detail::member_of<decltype(M)>::owner>(),
          field_detail::stored_code<std::remove_all_extents_t<T>>(),
          static_cast<int>(std::rank_v<T>),
          {static_cast<int>(std::extent_v<T, 0>), static_cast<int>(std::extent_v<T, 1>)},
          &field_detail::at<M>,
          part};
  return f;
}

// The table, in the order a dump writes the fields.
std::span<const Field> all_fields();
// The fields of one part, in the table's order.
std::span<const Field* const> fields_of(Part part);
// The same, each as a reference: for (const Field& f : fields_in(Part::Cell)).
class PartFields {
 public:
  struct iterator {
    const Field* const* at;
    const Field& operator*() const { return **at; }
    iterator& operator++() {
      ++at;
      return *this;
    }
    bool operator!=(const iterator& o) const { return at != o.at; }
  };
  explicit PartFields(std::span<const Field* const> list) : list_(list) {}
  iterator begin() const { return {list_.data()}; }
  iterator end() const { return {list_.data() + list_.size()}; }

 private:
  std::span<const Field* const> list_;
};
inline PartFields fields_in(Part part) { return PartFields(fields_of(part)); }
// A field by name, or nullptr.
const Field* find_field(std::string_view name);
// A field known to exist (the program's own names); aborts on a name not in the table.
const Field& field_named(std::string_view name);

// Whether the parameter editor for `f` reaches the element at `index` (one index per
// dimension of `f`, each inside the table).
bool editor_reaches(const Field& f, std::span<const long> index);
// Whether a value is one the editor can store in `f`'s elements: any finite real for a
// Real, a 16-bit whole number for a HalfLife, 0 or 1 for a Toggle, low to high for a Whole,
// what a float holds for a Level. False for the fields without an editor.
bool editor_takes(const Field& f, double value);
// The same for a whole number, compared exactly.
bool editor_takes_whole(const Field& f, long long value);

// The factor `f` (a Derived field) for a half-life of `generations`. Every half-life factor
// is computed here.
double derived_factor(const Field& f, int generations);
// An element of a stored type at `offset` bytes into `s`, as a double.
double value_at(const System& s, Stored stored, size_t offset);
// After element `flat` of the half-life `half_life_field` changed: its factor again.
void derive_factor(Params& p, const Field& half_life_field, size_t flat);
// Every factor computed at `when` from its half-life.
void derive_factors(Params& p, Derive when);

}  // namespace frognet
