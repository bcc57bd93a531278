"""Simulation.growing_synapses() and used_synapses(): the synapses the weights exports follow,
as the model lists them, after edits of the cell types, synapse types, slot counts and
ACTIVE."""

import numpy as np

from conftest import sample


def by_hand(sim):
    """(cell, slot) of the used slots, and of those whose ACTIVE is set, from the arrays."""
    n = sim.net
    active = np.asarray(sim.params["ACTIVE"].array())
    used = [(c, k) for c in range(100) for k in range(min(max(int(n.SynNum[c]), 0), 36))]
    growing = [(c, k) for c, k in used
               if 0 <= n.Type[c] < 8 and 0 <= n.SynType[c, k] < 8
               and active[n.Type[c], n.SynType[c, k]] != 0]
    return used, growing


def test_the_lists_follow_types_kinds_counts_and_active():
    sim = sample()
    used, growing = by_hand(sim)
    # The sample: the motor cells' (36-53, type 4) sight synapses (kind 2), 3 or 5 a cell.
    assert sim.growing_synapses() == growing and len(growing) == 60
    assert {c for c, _ in growing} == set(range(36, 54))
    assert sim.used_synapses() == used and len(used) == 484
    with sim.edit() as net:
        net.SynType[36, 0] = 3      # a sight synapse of another kind: no longer grows
        net.Type[37] = 5            # a motor cell of another type: none of its own grow
        k = int(net.SynNum[70])
        net.SynType[70, k] = 2      # a slot past the count of a type-7 cell, of a kind that
        net.SynType[70, 0] = 2      # grows on type 7 below: the used one grows, not it
    sim.params["ACTIVE"][7][2] = 1
    used, growing = by_hand(sim)
    listed = sim.growing_synapses()
    assert listed == growing
    assert (36, 0) not in listed and not any(c == 37 for c, _ in listed)
    assert (70, 0) in listed and (70, k) not in listed
    assert sim.used_synapses() == used
    # Raising the count makes the slot used, and so growing.
    with sim.edit() as net:
        net.src[70, k] = 36
        net.SynType[70, k] = 2
        net.SynNum[70] = k + 1
    assert (70, k) in sim.growing_synapses() and (70, k) in sim.used_synapses()
    for row in range(2, 8):
        for kind in range(2, 8):
            sim.params["ACTIVE"][row][kind] = 0
    assert sim.growing_synapses() == []
    assert len(sim.used_synapses()) == 485
