/*
 * Collects what a run does into flat numeric buffers and hands them out as bytes or CSV files.
 * make_variable turns a table name and indices into an offset within the System, so that
 * after_generation, given the state after a generation, only copies numbers into the streams that
 * are on. Each stream keeps its generation numbers beside its values, and the two must stay in
 * step, since the readers find a row's values by counting. after_generation and the buffer methods
 * meet under one mutex; the buffer methods wait for it with the GIL released.
 */
#include "recording.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "io/export_rows.h"
#include "io/console.h"
#include "io/safe_write.h"
#include "model/fields.h"
#include "params_access.h"

namespace py = pybind11;

namespace frognet::py_bind {

namespace {

// The recordable fields of the table: the network's, then the agent's.
const std::vector<const Field*>& recordable() {
  static const std::vector<const Field*> all = [] {
    std::vector<const Field*> v;
    for (bool network : {true, false})
      for (const Field& f : all_fields())
        if (f.recordable && (f.part == Part::Cell || f.part == Part::Synapse) == network)
          v.push_back(&f);
    return v;
  }();
  return all;
}

// Writes rows made by `row(buf, n)` for n = 0 .. count-1 as the file's new contents, the
// safe way every output is written: a reader never sees half a table.
template <typename RowFn>
void write_file(const std::string& path, const std::string& header, size_t count, RowFn row) {
  if (path.empty()) return;
  // A FileError ("cannot write "F": REASON") reaches Python as an OSError.
  SafeWriter out;
  out.open(path);
  out.write(header + "\n");
  std::string buf;
  for (size_t n = 0; n < count; ++n) {
    buf.clear();
    row(buf, n);
    out.write(buf);
  }
  // Reached only when every row was written; a throw in row or write leaves the function before
  // the commit.
  out.commit();
}

void append_value(std::string& out, const Field& f, double v) {
  char b[64];
  if (f.stored == Stored::Float) {
    // The weights export's text (io/export_rows.h), so that both are the same bytes.
    out.append(b, static_cast<size_t>(real_text(b, v)));
    return;
  }
  // 17 significant digits read back as the same double; the other kinds are whole numbers, printed
  // without a fraction.
  if (f.stored == Stored::Double) std::snprintf(b, sizeof b, "%.17g", v);
  else std::snprintf(b, sizeof b, "%.0f", v);
  out += b;
}

// A buffer's room grows in steps that at least double it, from 1 MiB on, and its pages are
// asked to be huge where the kernel leaves that to the program: a recorder of many
// variables adds some hundreds of bytes per generation, and with a fault on every fresh
// 4 KiB page and a copy at every growth of the vector's own, the growing buffer cost a
// third of a generation of the sample network.
constexpr size_t kFirstRoom = size_t{1} << 20;  // bytes
constexpr uintptr_t kHugePage = uintptr_t{1} << 21;

void ask_for_huge_pages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // from is rounded up and to is rounded down to 2 MiB bounds, so only whole huge pages inside the
  // buffer are advised: 4 MiB starting at 3 MiB gives 4 to 6 MiB. A first buffer of 1 MiB holds no
  // whole one and is left alone.
  const auto from = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const auto to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePage - 1);
  // Only a hint: where it is refused the pages stay as they are.
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

template <typename T>
void make_room(std::vector<T>& v, size_t more) {
  if (v.capacity() - v.size() >= more) return;
  // The new buffer is advised before the values are copied into it, which touches its pages.
  std::vector<T> bigger;
  // For 8-byte values the first room is 131072 of them. When that is full, one more asks for
  // max(131073, 262144, 131072), so it doubles to 262144.
  bigger.reserve(std::max({v.size() + more, 2 * v.capacity(), kFirstRoom / sizeof(T)}));
  ask_for_huge_pages(bigger.data(), bigger.capacity() * sizeof(T));
  bigger.insert(bigger.end(), v.begin(), v.end());
  v.swap(bigger);
}

}  // namespace

double Variable::read(const System& s) const { return value_at(s, field->stored, offset); }

std::string variable_tables() {
  std::string names;
  for (const Field* f : recordable()) {
    if (!names.empty()) names += ", ";
    names += f->name;
  }
  return names;
}

Variable make_variable(const std::string& table, const std::vector<long>& index) {
  const Field* f = nullptr;
  for (const Field* r : recordable())
    if (table == r->name) f = r;
  if (!f)
    throw py::key_error(format("no state variable \"%s\"; recordable: %s", table.c_str(),
                               variable_tables().c_str()));
  const size_t want = static_cast<size_t>(f->rank);
  if (index.size() != want)
    throw py::index_error(format("%s takes %zu index%s, not %zu", table.c_str(), want,
                                 want == 1 ? "" : "es", index.size()));
  Variable v;
  v.field = f;
  v.name = table;
  for (size_t k = 0; k < want; ++k) {
    const long limit = f->dims[k];
    if (index[k] < 0 || index[k] >= limit)
      throw py::index_error(format("%s: index %ld is outside 0-%ld", table.c_str(), index[k],
                                   limit - 1));
    (k == 0 ? v.i : v.j) = static_cast<int>(index[k]);
    v.name += format("[%ld]", index[k]);
  }
  // Rows come one after another: [42][3] in a table of 36 columns is element 42 * 36 + 3 = 1515.
  const size_t flat = want == 0 ? 0 : want == 1 ? static_cast<size_t>(v.i)
                                                : static_cast<size_t>(v.i) * f->dims[1] + v.j;
  v.offset = f->offset_in_system(flat);
  return v;
}

Recording::Recording(bool spikes, bool eeg, bool agent, std::vector<Variable> vars,
                     Every every_n)
    : spikes_on(spikes), eeg_on(eeg), agent_on(agent), variables(std::move(vars)),
      every(every_n) {}

void Recording::after_generation(const System& s, char status) {
  if (!active) return;
  std::lock_guard lock(mutex);
  const int64_t gen = s.Gen;
  if (spikes_on) {
    const size_t before = spike_cell.size();
    // State 0 marks a cell that fired. If cells 3 and 17 fire in generation 50, spike_cell gains 3
    // and 17, spike_gen 50 and spike_count 2; a generation without spikes leaves no entry.
    for (int c = 0; c < N_C; ++c)
      if (s.net.State[c] == 0) spike_cell.push_back(static_cast<uint8_t>(c));
    if (spike_cell.size() != before) {
      spike_gen.push_back(gen);
      spike_count.push_back(static_cast<uint8_t>(spike_cell.size() - before));
    }
  }
  // every.eeg is a divisor here, as the others are below, so none may be 0.
  if (eeg_on && gen % every.eeg == 0) {
    eeg_gen.push_back(gen);
    eeg_count.insert(eeg_count.end(), std::begin(s.disp.wave), std::end(s.disp.wave));
  }
  if (agent_on && (gen % every.agent == 0 || status != 0)) {
    agent_gen.push_back(gen);
    agent_xy.push_back(s.world.Pox);
    agent_xy.push_back(s.world.Poy);
    agent_heading.push_back(s.world.Direc);
    // A status of 0 is stored as the character '0', which occurs in sampled generations without an
    // event.
    agent_status.push_back(status ? status : '0');
  }
  if (!variables.empty() && gen % every.variables == 0) {
    // Room is made by hand before anything is added, so that push_back and resize below find it
    // and do not grow the vectors by their own rule.
    make_room(var_gen, 1);
    make_room(var_value, variables.size());
    var_gen.push_back(gen);
    const size_t at = var_value.size();
    var_value.resize(at + variables.size());
    double* out = var_value.data() + at;
    for (const Variable& v : variables) *out++ = v.read(s);
  }
}

std::unique_lock<std::mutex> Recording::lock_from_python() const {
  // The mutex is not recursive, so the caller must not hold it already. When released goes out of
  // scope the GIL is taken again with the mutex held; a thread that waited for the mutex while
  // holding the GIL would therefore block both.
  std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
  py::gil_scoped_release released;
  lock.lock();
  return lock;
}

size_t Recording::bytes() const {
  auto lock = lock_from_python();
  // Counts capacity, not size: the memory taken, including room not yet filled. The factors are
  // the element sizes in bytes.
  return spike_gen.capacity() * 8 + spike_count.capacity() + spike_cell.capacity() +
         eeg_gen.capacity() * 8 + eeg_count.capacity() * 4 + agent_gen.capacity() * 8 +
         agent_xy.capacity() * 4 + agent_heading.capacity() + agent_status.capacity() +
         var_gen.capacity() * 8 + var_value.capacity() * 8;
}

void Recording::clear() {
  auto lock = lock_from_python();
  // clear leaves the capacity, so bytes() does not fall and later generations fill the same
  // memory.
  for (auto* v : {&spike_gen, &eeg_gen, &agent_gen, &var_gen}) v->clear();
  spike_count.clear();
  spike_cell.clear();
  eeg_count.clear();
  agent_xy.clear();
  agent_heading.clear();
  agent_status.clear();
  var_value.clear();
}

namespace {

template <typename T>
std::string bytes_of(const std::vector<T>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

template <typename T>
void load(std::vector<T>& v, const std::string& b, const char* what) {
  if (b.size() % sizeof(T) != 0)
    throw py::value_error(format("a recorder's %s buffer of %zu bytes is cut", what, b.size()));
  std::vector<T> fresh(b.size() / sizeof(T));
  // An empty vector's data may be null, which memcpy must not get even for 0 bytes.
  if (!b.empty()) std::memcpy(fresh.data(), b.data(), b.size());
  v.swap(fresh);
}

}  // namespace

std::vector<std::string> Recording::buffers() const {
  auto lock = lock_from_python();
  return {bytes_of(spike_gen), bytes_of(spike_count), bytes_of(spike_cell),
          bytes_of(eeg_gen),   bytes_of(eeg_count),   bytes_of(agent_gen),
          bytes_of(agent_xy),  bytes_of(agent_heading), bytes_of(agent_status),
          bytes_of(var_gen),   bytes_of(var_value)};
}

void Recording::set_buffers(const std::vector<std::string>& parts) {
  if (parts.size() != 11)
    throw py::value_error(format("a recorder's data has 11 buffers, not %zu", parts.size()));
  // Everything is loaded and checked in a second recording, so a throw on the way leaves this one
  // untouched and the lock is needed only for the swaps.
  Recording r(spikes_on, eeg_on, agent_on, variables, every);
  load(r.spike_gen, parts[0], "spike_gen");
  load(r.spike_count, parts[1], "spike_count");
  load(r.spike_cell, parts[2], "spike_cell");
  load(r.eeg_gen, parts[3], "eeg_gen");
  load(r.eeg_count, parts[4], "eeg_count");
  load(r.agent_gen, parts[5], "agent_gen");
  load(r.agent_xy, parts[6], "agent_xy");
  load(r.agent_heading, parts[7], "agent_heading");
  load(r.agent_status, parts[8], "agent_status");
  load(r.var_gen, parts[9], "var_gen");
  load(r.var_value, parts[10], "var_value");
  // Spike counts of 2 and 3 need exactly 5 cells; otherwise write_csv would read past spike_cell
  // or leave cells without a generation.
  size_t spikes = 0;
  for (uint8_t c : r.spike_count) spikes += c;
  for (uint8_t c : r.spike_cell)
    if (c >= N_C) throw py::value_error(format("a recorder's spike names cell %d", c));
  const size_t n = r.agent_gen.size();
  if (r.spike_count.size() != r.spike_gen.size() || spikes != r.spike_cell.size() ||
      r.eeg_count.size() != r.eeg_gen.size() * WAVES || r.agent_xy.size() != 2 * n ||
      r.agent_heading.size() != n || r.agent_status.size() != n ||
      r.var_value.size() != r.var_gen.size() * variables.size())
    throw py::value_error("a recorder's buffers do not fit together");
  // The lock is declared after r, so it is released first and the old buffers are freed outside
  // it.
  auto lock = lock_from_python();
  spike_gen.swap(r.spike_gen);
  spike_count.swap(r.spike_count);
  spike_cell.swap(r.spike_cell);
  eeg_gen.swap(r.eeg_gen);
  eeg_count.swap(r.eeg_count);
  agent_gen.swap(r.agent_gen);
  agent_xy.swap(r.agent_xy);
  agent_heading.swap(r.agent_heading);
  agent_status.swap(r.agent_status);
  var_gen.swap(r.var_gen);
  var_value.swap(r.var_value);
}

void Recording::write_csv(const std::string& spikes, const std::string& eeg,
                          const std::string& agent, const std::string& variables_path) const {
  // Held until the last file is written, so the files agree on the generations they cover; a run
  // recording here waits meanwhile.
  auto lock = lock_from_python();
  char row[EXPORT_ROW_MAX];
  // Spikes: one row per cell, in the order they were kept (cell order within a generation).
  size_t next = 0;
  // next runs on through spike_cell from one generation to the next, which works because
  // write_file takes the rows in order: counts 2 and 3 use cells 0-1, then 2-4.
  write_file(spikes, SPIKES_CSV_HEADER, spike_gen.size(), [&](std::string& out, size_t g) {
    for (int k = 0; k < spike_count[g]; ++k, ++next)
      out.append(row, static_cast<size_t>(spike_row(row, spike_gen[g], spike_cell[next])));
  });
  write_file(eeg, EEG_CSV_HEADER, eeg_gen.size(), [&](std::string& out, size_t n) {
    const int(&w)[WAVES] = *reinterpret_cast<const int(*)[WAVES]>(&eeg_count[n * WAVES]);
    out.append(row, static_cast<size_t>(eeg_row(row, eeg_gen[n], w)));
  });
  write_file(agent, AGENT_CSV_HEADER, agent_gen.size(), [&](std::string& out, size_t n) {
    out.append(row, static_cast<size_t>(agent_row(row, agent_gen[n], agent_xy[2 * n],
                                                  agent_xy[2 * n + 1], agent_heading[n],
                                                  agent_status[n])));
  });
  std::string header = "gen";
  for (const Variable& v : variables) header += "," + v.name;
  // Row n starts at n times the number of variables: with two variables, row 3 is values 6 and 7.
  write_file(variables_path, header, var_gen.size(), [&](std::string& out, size_t n) {
    out += std::to_string(var_gen[n]);
    for (size_t k = 0; k < variables.size(); ++k) {
      out += ',';
      append_value(out, *variables[k].field, var_value[n * variables.size() + k]);
    }
    out += '\n';
  });
}

}  // namespace frognet::py_bind
