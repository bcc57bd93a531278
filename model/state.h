#pragma once
// The whole state of the simulator, in plain structs with the names the model uses.
// A fresh System{} holds the load values; operations take what they touch by reference.

#include <cstdint>

#include "model/constants.h"

namespace frognet {

// The parameter set: loaded from and saved to the parameter file, changed by the editors.
struct Params {
  int HL_PRI[MNT] = {};  // half-lives in generations
  int HL_TRA[MNT] = {};
  int HL_SEC[MNT] = {};
  int HL_AUX = 0;
  double HL_P[MNT] = {};  // derived per-generation factors
  double HL_T[MNT] = {};
  double HL_S[MNT] = {};
  double HL_A = 0.0;
  double NT_TH[MNT] = {};  // firing threshold by cell type
  double NT_PO[MNT] = {};  // power of each kind in the total input
  double FOR[MNT][MNT] = {};   // [syn type][NT] growth factors
  int ACTIVE[MNT][MNT] = {};   // [cell type][syn type] growth enabled
  double CAT[MNT][MNT] = {};   // [catalysing NT][catalysed NT]
  double ATP = 0.0;
  double LAC = 0.0;
  double STI = 0.0;
  double MOTOR_TH = 0.0;
  double REF_PERn[MNT][R_P_SPAN] = {};  // [NT][State column]
  double REF_PERc[MNT][R_P_SPAN] = {};
};

// The per-cell and per-synapse arrays and the connection status matrix.
struct Network {
  int Type[N_C] = {};
  // Generations since the cell last fired. 32 bits wide and saturating at INT32_MAX in the
  // cell update, so a cell that never fires can neither overflow nor go negative.
  int32_t State[N_C] = {};
  int32_t LastTir[N_C] = {};
  int SynNum[N_C] = {};
  float AuxInp[N_C] = {};
  float NtInp1[N_C][MNT] = {};
  float NtInp2[N_C][MNT] = {};
  float SynEq[N_C][MNT] = {};
  int SynType[N_C][MAX_SYN] = {};
  // Source of each synapse as a cell number (the cell whose State the synapse reads);
  // -1 for an empty slot.
  int Syn[N_C][MAX_SYN] = {};
  float SynWei[N_C][MAX_SYN] = {};
  float SyNt1[N_C][MAX_SYN] = {};
  float SyNt2[N_C][MAX_SYN] = {};
  // NeiSta[c][p]: 0 while c has no marked synapse from p, else the low byte of its type;
  // 99 on the diagonal after the cold start.
  signed char NeiSta[N_C][N_C] = {};
};

// The random generator: an additive lagged generator over seven values modulo 4001.
struct Generator {
  int SEED = DEFAULT_SEED;
  int RndVec[8] = {0, DEFAULT_SEED, DEFAULT_SEED, DEFAULT_SEED,
                   DEFAULT_SEED, DEFAULT_SEED, DEFAULT_SEED, DEFAULT_SEED};
};

// The world map and the agent.
struct WorldState {
  char World[WO_SZ_Y][WO_SZ_X] = {};        // square values 0..7, [y][x]
  char world_model[WO_SZ_Y][WO_SZ_X] = {};  // map characters as read; 0 = none (a wall)
  int Pox = 9;
  int Poy = 9;
  char Direc = 'n';
  double Left = 0.0;  // motor drives: mean LastTir of each motor group
  double Move = 0.0;
  double Right = 0.0;
  int pause = 100;    // motor step calls still to wait before the next evaluation
  int PLEAb = 0, PLEAe = -1;  // pleasure cells
  int PAINb = 0, PAINe = -1;  // pain cells
};

// Display selectors, colour tables and the EEG sweep memory.
struct Display {
  int SCR = 0;  // 0 colour, non-zero black and white
  int GREY[2][16] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                     {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}};
  int NtCol[2][MNT] = {{15, 15, 15, 15, 15, 15, 15, 15}, {15, 15, 15, 15, 15, 15, 15, 15}};
  char DispUp = 'M';
  int EegB[WAVES] = {0, 0, 0, 0};
  int EegE[WAVES] = {-1, -1, -1, -1};
  int TimePos = -1;
  // Trace memory of the sweep: the y drawn for each column and trace, and the baselines.
  int eeg[SWEEP_WIDTH][WAVES] = {};
  int wave_pos[WAVES] = {};
  bool eeg_ready = false;
  int wave[WAVES] = {};  // firing counts of the latest generation, as drawn
};

// The behaviour figures counted since the last reset, generation by generation (see
// model/run_stats.h): part of the state, so snapshots, dumps and resumes carry them and a
// reset clears them.
struct RunCounts {
  int64_t generations = 0;
  int64_t firings = 0;  // cells with State 0 after a generation, summed
  int64_t moves = 0, left_turns = 0, right_turns = 0, collisions = 0;
  int64_t rewards = 0;  // forward moves onto a square that was then used up
  int64_t eeg_active[WAVES] = {};  // generations in which each EEG range had a firing cell
  char visited[WO_SZ_Y][WO_SZ_X] = {};  // 1 where the frog stood after a generation, [y][x]
};

struct System {
  Params params;
  Network net;
  Generator gen;
  WorldState world;
  Display disp;
  int64_t Gen = 0;  // generations run since the last reset; 64 bits, never overflows
  RunCounts counts;
};

}  // namespace frognet
