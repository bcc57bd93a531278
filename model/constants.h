#pragma once
// The program's fixed sizes and the cell-number groups.

namespace frognet {

constexpr int N_C = 100;      // cells
constexpr int MAX_SYN = 36;   // synapse slots per cell
constexpr int MNT = 8;        // NT kinds; cell types share the index range
constexpr int R_P_SPAN = 15;  // columns of the refractory tables (State 0..14)
constexpr int WO_SZ_X = 20;   // world width in squares
constexpr int WO_SZ_Y = 20;   // world height in squares
constexpr int WS = 8;         // side of a drawn world square in pixels
constexpr int WO_PO_X = 504;  // screen position of the drawn world map
constexpr int WO_PO_Y = 194;
constexpr int WAVES = 4;      // EEG traces

// First cell of each group; a group ends where the next begins.
constexpr int RET = 0;   // 0-23 retina
constexpr int NOR = 24;  // 24-26 compass north
constexpr int EAS = 27;  // 27-29 compass east
constexpr int SOU = 30;  // 30-32 compass south
constexpr int WES = 33;  // 33-35 compass west
constexpr int LEF = 36;  // 36-41 left-turn motor cells
constexpr int MOV = 42;  // 42-47 forward-move motor cells
constexpr int RIG = 48;  // 48-53 right-turn motor cells
constexpr int FREE = 54; // 54-99 free cells

// Display scale: a real shown in whole hundredths is multiplied by this single-precision
// value and truncated toward zero.
constexpr float FT = 100.01f;

constexpr int DEFAULT_SEED = 345;
constexpr int SWEEP_WIDTH = 250;  // EEG sweep columns (two pixels each)

}  // namespace frognet
