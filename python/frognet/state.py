"""sim.net: the network's arrays as read-only numpy views of the live state, in the stored
types (no copy is made; each view keeps its Simulation alive).

Cells (100): ``Type``, ``State``, ``LastTir``, ``SynNum`` (int32), ``AuxInp`` (float32);
per cell and NT kind (100 x 8, float32): ``NtInp1``, ``NtInp2``, ``SynEq``.
Synapse slots (100 x 36): ``SynType``, ``src`` (int32), ``SynWei``, ``SyNt1``, ``SyNt2``
(float32). Slot k of cell c is used when k < SynNum[c]; an unused slot holds type 0, source
-1, weight 1 and no NT (as a reset leaves it). ``NeiSta`` (100 x 100, int8) is the
connection status the builders use.

Outside ``sim.edit()`` (and a run's callback) the views are read-only: changes go through
``sim.set_cell`` (the cell inspector's rules), ``sim.params`` (the editors' rules), and
``sim.edit()``, ``sim.set_synapse`` and ``sim.lesion`` (checked as a state dump is read).
"""

from . import _frognet

# The network's fields that the module views (its table of fields), in the table's order.
ARRAYS = tuple(f["name"] for f in _frognet.fields()
               if f["view"] and f["part"] in ("cell", "synapse"))


class NetworkView:
    def __init__(self, core):
        self._core = core

    def __getattr__(self, name):
        if name in ARRAYS:
            return self._core.view(name)
        raise AttributeError(f"no network array {name!r}; the arrays are {', '.join(ARRAYS)}")

    def used(self):
        """Boolean 100 x 36 mask of the used synapse slots."""
        import numpy
        return numpy.arange(_frognet.MAX_SYN)[None, :] < self._core.view("SynNum")[:, None]

    def __dir__(self):
        return list(ARRAYS) + ["used"]

    def __repr__(self):
        return f"<frognet network arrays: {', '.join(ARRAYS)}>"


# What an edit reaches: every viewed array of the state (NeiSta is rebuilt from the
# synapses, so it is only read), and the frog's place and heading.
EDITED = tuple(f["name"] for f in _frognet.fields() if f["view"] and f["name"] != "NeiSta")
AGENT = ("Pox", "Poy", "Direc")


class StateEdit:
    """What ``with sim.edit() as net:`` gives: writable numpy views of the state's arrays
    (``net.SynWei[36, 0] = 0``, ``net.State[5] = 0``, ``net.World[9, 9] = 0``, ``net.RndVec``)
    and the frog's ``Pox``, ``Poy`` and ``Direc`` as attributes. See Simulation.edit."""

    def __init__(self, core):
        object.__setattr__(self, "_core", core)

    def __getattr__(self, name):
        if name in EDITED or name == "NeiSta":
            return self._core.view(name)
        if name in AGENT:
            return self._core.agent()[name]
        raise AttributeError(f"no state array {name!r}; an edit reaches {', '.join(EDITED + AGENT)}")

    def __setattr__(self, name, value):
        if name in AGENT:
            self._core.set_agent(name, value)
        elif name in EDITED:
            self._core.view(name)[...] = value
        else:
            raise AttributeError(f"no state field {name!r}; an edit reaches {', '.join(EDITED + AGENT)}")

    def used(self):
        """Boolean 100 x 36 mask of the used synapse slots (as SynNum is now)."""
        import numpy
        return numpy.arange(_frognet.MAX_SYN)[None, :] < self._core.view("SynNum")[:, None]

    def __dir__(self):
        return list(EDITED + AGENT) + ["used"]

    def __repr__(self):
        return "<frognet state edit>"
