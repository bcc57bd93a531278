#pragma once
// A recorder: what a run does, generation by generation, in growing buffers of plain
// numbers (no Python object per event). Spikes are kept as the cells that fired, one byte
// each, with the generation and the count of cells for each generation that had any. EEG
// counts and chosen variables are sampled in the generations whose number is a multiple of
// their stream's `every`; the agent is kept in those of its own `every` and, besides, in
// every generation in which it moved, turned or collided (its events, rewards among them,
// are never sampled away). Spikes are events and are kept in every generation. A million
// generations of the sample network (9 million spikes) take about 18 MB of spike buffers.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "model/state.h"
#include "model/fields.h"

namespace frognet::py_bind {

// One recorded state variable: a field of the state (model/fields.h) and its indices (-1
// where unused).
struct Variable {
  std::string name;  // as shown in column names, e.g. "SynWei[42][3]"
  const Field* field = nullptr;
  size_t offset = 0;  // of the element within a System: read without a look-up
  int i = -1, j = -1;
  double read(const System& s) const;
};

// Looks a variable up by table name and indices; throws pybind11 errors (KeyError,
// IndexError) naming what is wrong.
Variable make_variable(const std::string& table, const std::vector<long>& index);
// Table names a variable can come from.
std::string variable_tables();

class Recording {
 public:
  // Each stream's `every` (1 or more).
  struct Every {
    int64_t eeg = 1, agent = 1, variables = 1;
  };
  Recording(bool spikes, bool eeg, bool agent, std::vector<Variable> variables, Every every);
  void after_generation(const System& s, char status);

  bool spikes_on, eeg_on, agent_on;
  std::vector<Variable> variables;
  Every every;
  bool active = true;
  // Held while a generation is added and while the buffers are read, written out or
  // emptied: a run in another thread fills them while Python reads whole generations.
  mutable std::mutex mutex;
  // The lock, for a caller that holds the GIL: waited for with the GIL released. Python
  // code can run while the lock is held (the garbage collector, when a table is copied
  // out) and give the GIL to another thread, which would otherwise wait here holding the
  // GIL that the lock's holder needs.
  std::unique_lock<std::mutex> lock_from_python() const;

  std::vector<int64_t> spike_gen;    // generations with at least one spike
  std::vector<uint8_t> spike_count;  // for each, how many cells fired (at most 100)
  std::vector<uint8_t> spike_cell;
  std::vector<int64_t> eeg_gen;
  std::vector<int32_t> eeg_count;    // WAVES per sampled generation
  std::vector<int64_t> agent_gen;
  std::vector<int32_t> agent_xy;     // x, y per sampled generation
  std::vector<char> agent_heading, agent_status;
  std::vector<int64_t> var_gen;
  std::vector<double> var_value;     // variables.size() per sampled generation

  size_t bytes() const;
  void clear();
  // The buffers as bytes, in a fixed order (spike_gen, spike_count, spike_cell, eeg_gen,
  // eeg_count, agent_gen, agent_xy, agent_heading, agent_status, var_gen, var_value), and
  // back: what a pickled recorder carries. `set_buffers` checks that the sizes fit together
  // and throws ValueError where they do not.
  std::vector<std::string> buffers() const;
  void set_buffers(const std::vector<std::string>& parts);
  // The batch program's CSV exports for the generations recorded; "" leaves one out. Throws
  // OSError naming a file that cannot be written.
  void write_csv(const std::string& spikes, const std::string& eeg, const std::string& agent,
                 const std::string& variables_path) const;
};

}  // namespace frognet::py_bind
