#pragma once
// The rows of the CSV exports (spikes, EEG counts, agent), shared by the batch program and
// the Python module's recorders so both write the same bytes.

#include <cstddef>

#include "model/constants.h"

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

}  // namespace frognet
