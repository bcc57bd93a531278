#include "model/retina.h"

#include "model/world_map.h"

namespace frognet {

namespace {

constexpr int retsize = 24;
constexpr int spectrum = 8;
constexpr int VIEWS = 8;

// The view position each retina cell looks at.
constexpr int looks[retsize] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3,
                                4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7};

// inp[v][c]: cell c responds to square value v. The kinds 0, 1, 2 (c mod 3) are the red,
// green and blue parts of the colour.
constexpr int KIND_RGB[spectrum][3] = {
    {1, 0, 0},  // red
    {0, 1, 0},  // green
    {0, 0, 1},  // light blue
    {1, 1, 0},  // yellow
    {0, 1, 1},  // cyan
    {1, 0, 1},  // magenta
    {1, 1, 1},  // white
    {0, 0, 0},  // black
};

struct Offset {
  int dx, dy;
};

// View offsets per heading, positions 0..7: two ahead (left, centre, right), one ahead
// (left, centre, right), beside left, beside right; left and right as the agent sees them.
constexpr Offset VIEW_N[VIEWS] = {{-1, -2}, {0, -2}, {1, -2}, {-1, -1},
                                  {0, -1},  {1, -1}, {-1, 0}, {1, 0}};
constexpr Offset VIEW_E[VIEWS] = {{2, -1}, {2, 0}, {2, 1}, {1, -1},
                                  {1, 0},  {1, 1}, {0, -1}, {0, 1}};
constexpr Offset VIEW_S[VIEWS] = {{1, 2}, {0, 2}, {-1, 2}, {1, 1},
                                  {0, 1}, {-1, 1}, {1, 0}, {-1, 0}};
constexpr Offset VIEW_W[VIEWS] = {{-2, 1}, {-2, 0}, {-2, -1}, {-1, 1},
                                  {-1, 0}, {-1, -1}, {0, 1}, {0, -1}};

void stimulate(Network& net, int c, double sti) {
  net.AuxInp[c] = static_cast<float>(static_cast<double>(net.AuxInp[c]) + sti);
}

}  // namespace

void retina(const Params& p, const WorldState& w, Network& net) {
  const Offset* view = nullptr;
  int compass = -1;
  switch (w.Direc) {
    case 'n': view = VIEW_N; compass = NOR; break;
    case 'e': view = VIEW_E; compass = EAS; break;
    case 's': view = VIEW_S; compass = SOU; break;
    case 'w': view = VIEW_W; compass = WES; break;
    default: return;  // no heading, nothing seen
  }

  int pixel[VIEWS] = {};
  // A view position off the map (a map without its wall rings) is seen as a wall.
  for (int i = 0; i < VIEWS; ++i) {
    pixel[i] = world_at(w, w.Pox + view[i].dx, w.Poy + view[i].dy);
    if (pixel[i] < 0 || pixel[i] >= spectrum) pixel[i] = 0;
  }
  for (int c = compass; c < compass + 3; ++c) stimulate(net, c, p.STI);

  for (int c = 0; c < retsize; ++c)
    if (KIND_RGB[pixel[looks[c]]][c % 3]) stimulate(net, RET + c, p.STI);
}

}  // namespace frognet
