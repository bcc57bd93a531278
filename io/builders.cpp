#include "io/builders.h"

#include "model/random.h"

namespace frognet {

namespace {

bool is_cell(int c) { return c >= 0 && c < N_C; }

// A range that holds at least one cell and leaves the network. An empty range (last below
// first) touches nothing, whatever its numbers.
bool leaves_network(int first, int last) { return first <= last && (first < 0 || last >= N_C); }

// The type a new synapse gets: the given one, or the source's type when it is negative.
int synapse_type(const Network& net, int source, int t) { return t >= 0 ? t : net.Type[source]; }

// The common step of all builders: the synapse from `source` into slot k of cell c. The
// callers have checked the cell numbers, the type and the slot.
void make_synapse(Network& net, int c, int k, int source, int t) {
  net.Syn[c][k] = source;
  net.SynType[c][k] = synapse_type(net, source, t);
  net.NeiSta[c][source] = static_cast<signed char>(net.SynType[c][k] & 0xff);
}

void refuse(Console& con, const std::string& message) {
  con.alert(message);
  con.wait_key();
}

}  // namespace

void read_nei(Network& net, Console& con, int reads, int readed, int syntype) {
  if (!is_cell(reads) || !is_cell(readed)) {
    refuse(con, format("\n\a cell number outside 0-99 in read_nei: %d %d %d, synapse skipped",
                       reads, readed, syntype));
    return;
  }
  if (syntype >= MNT) {
    refuse(con, format("\n\a synapse type %d above 7 in read_nei: %d %d %d, synapse skipped",
                       syntype, reads, readed, syntype));
    return;
  }
  if (net.SynNum[reads] >= MAX_SYN) {
    refuse(con, format("\n\a too many synapses on cell %d in read_nei: %d %d %d, synapse skipped",
                       reads, reads, readed, syntype));
    return;
  }
  make_synapse(net, reads, net.SynNum[reads], readed, syntype);
  ++net.SynNum[reads];
}

int wrap(int first, int last, int pos) {
  const int size = last - first + 1;
  if (pos < first) return pos + size;
  if (pos > last) return pos - size;
  return pos;
}

void loc_nei(Network& net, Console& con, int first, int last, int syn_typ, int n0, int n1,
             int n2, int n3) {
  constexpr int loc_neis = 4;
  const int nei[loc_neis] = {n0, n1, n2, n3};
  const std::string values =
      format("\n %d %d %d %d %d %d %d", first, last, syn_typ, n0, n1, n2, n3);
  if (first < 0 || last >= N_C || first >= last) {
    refuse(con, "\n\a out of range in loc_nei " + values);
    return;
  }
  if (syn_typ >= MNT) {
    refuse(con, format("\n\a synapse type %d above 7 in loc_nei ", syn_typ) + values);
    return;
  }
  for (int offset : nei) {
    // In 64 bits, so that no offset can overflow on the way.
    const long long distance = offset < 0 ? -static_cast<long long>(offset) : offset;
    if (distance > last - first) {
      refuse(con, "\n\a neighbor distance bigger than target size in loc_nei ");
      return;
    }
  }
  for (int c = first; c <= last; ++c) {
    for (int offset : nei) {
      if (offset == 0) continue;
      // One slot stays free here: this builder refuses the 36th synapse.
      if (net.SynNum[c] + 1 >= MAX_SYN) {
        refuse(con, format("\n\a too many neighbors on cell %2d", c));
        continue;
      }
      const int nei_pos = wrap(first, last, c + offset);
      if (net.NeiSta[c][nei_pos] != 0) {
        refuse(con, format("\n  occupied cell %d   neighbor %d (press a key)", c, nei_pos));
        continue;
      }
      make_synapse(net, c, net.SynNum[c], nei_pos, syn_typ);
      ++net.SynNum[c];
    }
  }
}

namespace {

// Whether the draws for cell c can all succeed. A draw is repeated until it meets a source
// still unmarked in NeiSta. A synapse of type 0 leaves its source unmarked, so one such
// source keeps the draw finite for any count; otherwise every slot marks one more source,
// and the cell needs at least s_q unmarked ones.
bool enough_free_sources(const Network& net, int c, int s_q, int s_t, int n_b, int n_e,
                         int* free_count) {
  int free = 0;
  bool stays_free = false;
  for (int p = n_b; p <= n_e; ++p) {
    if (net.NeiSta[c][p] != 0) continue;
    ++free;
    if (synapse_type(net, p, s_t) == 0) stays_free = true;
  }
  *free_count = free;
  return stays_free || free >= s_q;
}

}  // namespace

void rnd_nei(Network& net, Generator& g, Console& con, int z_b, int z_e, int s_q, int s_t,
             int n_b, int n_e) {
  const std::string values = format("  %d %d %d %d %d %d", z_b, z_e, s_q, s_t, n_b, n_e);
  if (s_q < 0) {
    refuse(con, "\n\anegative synapse count in rnd_nei, line skipped:" + values);
    return;
  }
  if (s_t >= MNT) {
    refuse(con, format("\n\asynapse type %d above 7 in rnd_nei, line skipped:", s_t) + values);
    return;
  }
  if (leaves_network(z_b, z_e) || leaves_network(n_b, n_e)) {
    refuse(con, "\n\acell range outside 0-99 in rnd_nei, line skipped:" + values);
    return;
  }
  const int target_size = n_e - n_b + 1;
  for (int c = z_b; c <= z_e; ++c) {
    if (net.SynNum[c] + s_q > MAX_SYN) {
      refuse(con, format("\n\atoo many synapses in cell:%d (%d)", c, net.SynNum[c]) + values);
      continue;
    }
    if (s_q == 0) continue;
    int free = 0;
    if (!enough_free_sources(net, c, s_q, s_t, n_b, n_e, &free)) {
      // The draw for this cell could never end: the line stops here, cells already done
      // keep their synapses and this and the later cells get none.
      refuse(con, format("\n\anot enough free sources for cell %d in rnd_nei (%d free, %d "
                         "wanted), line stopped:",
                         c, free, s_q) +
                      values);
      return;
    }
    for (int k = net.SynNum[c]; k < net.SynNum[c] + s_q; ++k) {
      int tempi = 0;
      do {
        tempi = rnd(g, target_size);
      } while (tempi < 0 || tempi >= target_size || net.NeiSta[c][n_b + tempi] != 0);
      make_synapse(net, c, k, n_b + tempi, s_t);
    }
    net.SynNum[c] += s_q;
  }
}

}  // namespace frognet
