/*
 * Binds names to members of System through one constant table and answers from it: where a field's
 * elements lie, what they read as, which edits are accepted and which factors follow from a
 * half-life. Field::data picks the struct by owner, and offset_in_system and value build on it.
 * The factor functions go from a Derived line to its half-life by the `from` name and pair the two
 * element by element, so both members need the same shape. The order of the lines matters, since
 * the lists made by part keep it.
 */
#include "model/fields.h"

#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/random.h"

namespace frognet {

namespace {

using P = Part;
// Counts has to stay the last Part: one declared after it would index past the end of the array in
// fields_of.
constexpr size_t kParts = static_cast<size_t>(Part::Counts) + 1;

// One line per field, in the order of a state dump.
constexpr Field kFields[] = {
    // The run and the generator.
    field<&System::Gen>("Gen", P::Run),
    field<&Generator::SEED>("SEED", P::Run),
    field<&Generator::RndVec>("RndVec", P::Run).viewed().structure(),
    // The agent.
    field<&WorldState::Pox>("Pox", P::Agent).line().recorded(),
    field<&WorldState::Poy>("Poy", P::Agent).recorded(),
    field<&WorldState::Direc>("Direc", P::Agent).letter(),
    field<&WorldState::Left>("Left", P::Agent).recorded(),
    field<&WorldState::Move>("Move", P::Agent).recorded(),
    field<&WorldState::Right>("Right", P::Agent).recorded(),
    field<&WorldState::pause>("pause", P::Agent).recorded(),
    field<&Display::TimePos>("TimePos", P::Display),
    // The map.
    field<&WorldState::World>("World", P::Map).digits().line().viewed(),
    field<&WorldState::world_model>("WorldModel", P::Map).map_chars().line().may_be_missing().structure(),
    // The cells.
    field<&Network::Type>("Type", P::Cell).viewed().recorded().structure()
        .whole_from(0, MNT - 1, "a type is 0-7"),
    field<&Network::State>("State", P::Cell).viewed().recorded()
        .whole_from(0, INT32_MAX, "it is 0 or more (32 bits)"),
    field<&Network::LastTir>("LastTir", P::Cell).viewed().recorded()
        .whole_from(0, INT32_MAX, "it is 0 or more (32 bits)"),
    field<&Network::SynNum>("SynNum", P::Cell).viewed().recorded().structure(),
    field<&Network::AuxInp>("AuxInp", P::Cell).viewed().recorded().level("a float cannot hold it"),
    field<&Network::NtInp1>("NtInp1", P::Cell).viewed().recorded().level("a float cannot hold it"),
    field<&Network::NtInp2>("NtInp2", P::Cell).viewed().recorded().level("a float cannot hold it"),
    field<&Network::SynEq>("SynEq", P::Cell).viewed().recorded(),
    // The synapse slots.
    field<&Network::SynType>("SynType", P::Synapse).viewed().recorded().structure().when_empty(0),
    field<&Network::Syn>("src", P::Synapse).viewed().recorded().structure().when_empty(-1),
    field<&Network::SynWei>("SynWei", P::Synapse).viewed().recorded().when_empty(1),
    field<&Network::SyNt1>("SyNt1", P::Synapse).viewed().recorded().when_empty(0),
    field<&Network::SyNt2>("SyNt2", P::Synapse).viewed().recorded().when_empty(0),
    // Rebuilt from the synapses by --resume.
    field<&Network::NeiSta>("NeiSta", P::Cell).not_dumped().viewed().structure(),
    // The parameters.
    field<&Params::HL_PRI>("HL_PRI", P::Param).half_life(),
    field<&Params::HL_TRA>("HL_TRA", P::Param).half_life(),
    field<&Params::HL_SEC>("HL_SEC", P::Param).half_life(),
    field<&Params::HL_AUX>("HL_AUX", P::Param).half_life(),
    field<&Params::HL_P>("HL_P", P::Param).derived("HL_PRI", Factor::Decay, Derive::AtReset),
    field<&Params::HL_T>("HL_T", P::Param).derived("HL_TRA", Factor::Transform, Derive::AtReset),
    field<&Params::HL_S>("HL_S", P::Param).derived("HL_SEC", Factor::Decay, Derive::AtReset),
    field<&Params::HL_A>("HL_A", P::Param).derived("HL_AUX", Factor::Decay, Derive::AtLoad),
    field<&Params::NT_TH>("NT_TH", P::Param).real(4),
    field<&Params::NT_PO>("NT_PO", P::Param).real(4),
    field<&Params::FOR>("FOR", P::Param).real(4)
        .from_index(2, 0, "the editor changes FOR for synapse types 2-7 only"),
    field<&Params::ACTIVE>("ACTIVE", P::Param).toggle()
        .from_index(2, 2, "the editor changes ACTIVE for cell and synapse types 2-7 only"),
    field<&Params::CAT>("CAT", P::Param).real(4)
        .not_on_diagonal("the editor does not let a NT catalyse itself"),
    field<&Params::ATP>("ATP", P::Param).real(4),
    field<&Params::LAC>("LAC", P::Param).real(4),
    field<&Params::STI>("STI", P::Param).real(4),
    field<&Params::MOTOR_TH>("MOTOR_TH", P::Param).real(4),
    field<&Params::REF_PERn>("REF_PERn", P::Param).real(2),
    field<&Params::REF_PERc>("REF_PERc", P::Param).no_editor(2),
    // The display.
    field<&Display::SCR>("SCR", P::Display).line(),
    field<&Display::DispUp>("DispUp", P::Display).letter(),
    field<&Display::EegB>("EegB", P::Display).structure(),
    field<&Display::EegE>("EegE", P::Display).structure(),
    field<&WorldState::PLEAb>("PLEAb", P::Reward).structure(),
    field<&WorldState::PLEAe>("PLEAe", P::Reward).structure(),
    field<&WorldState::PAINb>("PAINb", P::Reward).structure(),
    field<&WorldState::PAINe>("PAINe", P::Reward).structure(),
    field<&Display::GREY>("GREY", P::Display).line().structure(),
    field<&Display::NtCol>("NtCol", P::Display).structure(),
    // The EEG sweep's memory: a resume starts the sweep again from its baselines.
    field<&Display::eeg>("eeg", P::Display).not_dumped(),
    field<&Display::wave_pos>("wave_pos", P::Display).not_dumped(),
    field<&Display::eeg_ready>("eeg_ready", P::Display).not_dumped(),
    field<&Display::wave>("wave", P::Display).not_dumped(),
    // The run's counters since the last reset (written by dumps since they were added).
    field<&RunCounts::generations>("generations", P::Counts).line().may_be_missing(),
    field<&RunCounts::firings>("firings", P::Counts).may_be_missing(),
    field<&RunCounts::moves>("moves", P::Counts).may_be_missing(),
    field<&RunCounts::left_turns>("left_turns", P::Counts).may_be_missing(),
    field<&RunCounts::right_turns>("right_turns", P::Counts).may_be_missing(),
    field<&RunCounts::collisions>("collisions", P::Counts).may_be_missing(),
    field<&RunCounts::rewards>("rewards", P::Counts).may_be_missing(),
    field<&RunCounts::eeg_active>("eeg_active", P::Counts).may_be_missing(),
    field<&RunCounts::visited>("visited", P::Counts).digits().line().may_be_missing(),
};

}  // namespace

// `at` casts the void pointer back to its struct without a check, so each owner must be paired
// with its own struct. field<>() takes both from the same member pointer, which keeps them in
// step.
void* Field::data(System& s) const {
  switch (owner) {
    case Owner::Params: return at(&s.params);
    case Owner::Network: return at(&s.net);
    case Owner::Generator: return at(&s.gen);
    case Owner::World: return at(&s.world);
    case Owner::Display: return at(&s.disp);
    case Owner::System: return at(&s);
    case Owner::Counts: return at(&s.counts);
  }
  return nullptr;
}

// Works from a bare offset, without a Field. `stored` and `offset` must belong to the same field,
// or the bytes are read as another type.
double value_at(const System& s, Stored stored, size_t offset) {
  const void* d = reinterpret_cast<const unsigned char*>(&s) + offset;
  switch (stored) {
    case Stored::Bool: return *static_cast<const bool*>(d);
    case Stored::Char: return *static_cast<const char*>(d);
    case Stored::Int8: return *static_cast<const signed char*>(d);
    case Stored::Int32: return *static_cast<const int32_t*>(d);
    // Exact up to 2^53 in magnitude; beyond that a double rounds whole numbers.
    case Stored::Int64: return static_cast<double>(*static_cast<const int64_t*>(d));
    case Stored::Float: return *static_cast<const float*>(d);
    case Stored::Double: return *static_cast<const double*>(d);
  }
  return 0.0;
}

// Measures the distance from the start of a System kept only for its addresses; the layout is the
// same in each System, so the offset holds for all of them. `flat` is not checked against count().
// Element [2][3] of a 4-byte field with 8 columns is flat 2 * 8 + 3 = 19, so it lies 76 bytes
// after the first.
size_t Field::offset_in_system(size_t flat) const {
  static System probe;
  return static_cast<size_t>(static_cast<const unsigned char*>(data(probe)) -
                             reinterpret_cast<const unsigned char*>(&probe)) +
         flat * element_size();
}

double Field::value(const System& s, size_t flat) const {
  return value_at(s, stored, offset_in_system(flat));
}

std::span<const Field> all_fields() { return kFields; }

// The lists are built once, on the first call, and not changed afterwards, so the returned spans
// and the pointers into the table stay valid for the rest of the run.
std::span<const Field* const> fields_of(Part part) {
  static const auto parts = [] {
    std::array<std::vector<const Field*>, kParts> by_part;
    for (const Field& f : kFields) by_part[static_cast<size_t>(f.part)].push_back(&f);
    return by_part;
  }();
  return parts[static_cast<size_t>(part)];
}

// Matches the table's name, which can differ from the member's: Network::Syn is found as "src",
// while "Syn" gives nullptr.
const Field* find_field(std::string_view name) {
  for (const Field& f : kFields)
    if (name == f.name) return &f;
  return nullptr;
}

// Ends the process on an unknown name instead of throwing, so a name that comes from input belongs
// in find_field.
const Field& field_named(std::string_view name) {
  const Field* f = find_field(name);
  if (!f) std::abort();  // a name the program itself spells wrongly
  return *f;
}

// The size check comes first because the loop and the diagonal test read `index` without further
// checks. With a lowest index of 2, index 1 is refused and 2 is reached. A single value is reached
// with an empty index.
bool editor_reaches(const Field& f, std::span<const long> index) {
  if (index.size() != static_cast<size_t>(f.rank)) return false;
  for (int k = 0; k < f.rank; ++k)
    if (index[k] < f.lowest[k] || index[k] >= f.dims[k]) return false;
  // Reads a second index, so not_on_diagonal() fits only fields with two.
  return !(f.off_diagonal && index[0] == index[1]);
}

// A NaN is refused for each kind of field: isfinite turns it down, and comparisons with it are
// false.
bool editor_takes(const Field& f, double value) {
  switch (f.edit) {
    case Edit::Real: return std::isfinite(value);
    case Edit::HalfLife: return value >= -32768 && value <= 32767;
    case Edit::Toggle: return value == 0 || value == 1;
    case Edit::Whole: return value >= static_cast<double>(f.low) && value <= static_cast<double>(f.high);
    // 1e39 is finite as a double but above FLT_MAX (about 3.4e38), so it is refused before it
    // could be narrowed to a float.
    case Edit::Level: return std::isfinite(value) && std::fabs(value) <= FLT_MAX;
    case Edit::None:
    // A factor set by hand would be lost the next time it is computed from its half-life.
    case Edit::Derived:
    case Edit::NoEditor: break;
  }
  return false;
}

// A Whole is compared as an integer because a double would round 9007199254740993 to
// 9007199254740992. The other kinds can go through double.
bool editor_takes_whole(const Field& f, long long value) {
  if (f.edit == Edit::Whole) return value >= f.low && value <= f.high;
  return editor_takes(f, static_cast<double>(value));
}

// A half-life of 2 gives about 0.7071 for Decay and 0.2929 for Transform. Below 1, half_life
// returns 0, so Decay gives 0 and Transform 1: nothing is left after one generation.
double derived_factor(const Field& f, int generations) {
  switch (f.factor) {
    case Factor::Decay: return half_life(generations);
    case Factor::Transform: return 1.0 - half_life(generations);
    case Factor::None: break;
  }
  return 0.0;
}

// Passes over `derive`, so an edited HL_AUX updates HL_A at once, although HL_A is marked AtLoad.
// Each factor naming this half-life is computed again, at the same flat index.
void derive_factor(Params& p, const Field& half_life_field, size_t flat) {
  for (const Field& f : kFields) {
    // The test for Derived has to come first: `from` is null on the other lines, and strcmp must
    // not be given a null pointer.
    if (f.edit != Edit::Derived || std::strcmp(f.from, half_life_field.name) != 0) continue;
    // The casts rely on half-lives being stored as int and factors as double.
    const int h = static_cast<const int*>(half_life_field.data(p))[flat];
    static_cast<double*>(f.data(p))[flat] = derived_factor(f, h);
  }
}

// Handles one moment per call: AtReset covers HL_P, HL_T and HL_S, AtLoad only HL_A. Setting up
// all factors takes both calls.
void derive_factors(Params& p, Derive when) {
  for (const Field& f : kFields) {
    if (f.edit != Edit::Derived || f.derive != when) continue;
    const int* h = static_cast<const int*>(field_named(f.from).data(p));
    double* factor = static_cast<double*>(f.data(p));
    // The factor's own count bounds the loop, so the half-life must have at least as many
    // elements.
    for (size_t k = 0; k < f.count(); ++k) factor[k] = derived_factor(f, h[k]);
  }
}

}  // namespace frognet
