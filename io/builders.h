#pragma once
// The connection builders: explicit synapses, ring neighbourhoods and random sources.

#include "io/console.h"
#include "model/state.h"

namespace frognet {

void read_nei(Network& net, Console& con, int reads, int readed, int syntype);
int wrap(int first, int last, int pos);
void loc_nei(Network& net, Console& con, int first, int last, int syn_typ, int n0, int n1,
             int n2, int n3);
void rnd_nei(Network& net, Generator& g, Console& con, int z_b, int z_e, int s_q, int s_t,
             int n_b, int n_e);

}  // namespace frognet
