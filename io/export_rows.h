#pragma once
// The rows of the CSV exports (spikes, EEG counts, agent, weights), shared by the batch
// program and the Python module's recorders so both write the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/constants.h"
#include "model/state.h"
#include "model/synapse_sets.h"

namespace frognet {

inline constexpr const char* SPIKES_CSV_HEADER = "gen,cell";
inline constexpr const char* EEG_CSV_HEADER = "gen,eeg0,eeg1,eeg2,eeg3";
inline constexpr const char* AGENT_CSV_HEADER = "gen,x,y,heading,status";

// Room for any row below, its line end and the terminating zero.
constexpr size_t EXPORT_ROW_MAX = 128;

// Each writes one row with its "\n" into `buf` (EXPORT_ROW_MAX bytes) and returns its length.
int spike_row(char* buf, long long gen, int cell);
int eeg_row(char* buf, long long gen, const int (&wave)[WAVES]);
// `status` is the motor step's result; 0 (no action) is written as '0'.
int agent_row(char* buf, long long gen, int x, int y, char heading, char status);

// Room for the text of any real below (no terminating zero is written).
constexpr size_t REAL_TEXT_MAX = 32;
// A single-precision value (as stored, widened to double) as the exports write it: 9
// significant digits, printf's "%.9g" in the "C" locale whatever the program's locale
// ("1", "1.49430406", "3.5e-05", "inf", "-nan"). Returns the length written into `buf`.
int real_text(char* buf, double v);

// The weights export: a row per recorded generation with the weight of each synapse of a
// list, "gen,SynWei[c][k],..." as the Python recorder's variables CSV of those synapses.
class WeightRows {
 public:
  explicit WeightRows(std::vector<SynapseSlot> synapses);
  // The header line without its "\n": "gen" alone for an empty list.
  std::string header() const;
  // The row of generation `gen` with its "\n", valid until the next call. Weights change
  // in few generations, so the text of an unchanged row is kept, not made again.
  std::string_view row(long long gen, const Network& n);
  const std::vector<SynapseSlot>& synapses() const { return synapses_; }

 private:
  std::vector<SynapseSlot> synapses_;
  std::vector<uint32_t> bits_;  // the weights the text below was made of, as stored
  std::string values_;          // ",w,w,...\n"
  std::string row_;
  bool made_ = false;
};

}  // namespace frognet
