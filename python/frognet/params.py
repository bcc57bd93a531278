"""sim.params: the parameter set by the names of the parameter file, changed under the
editors' rules.

    sim.params["ATP"] = 0.75
    sim.params["NT_TH"][3] = 2.0
    sim.params["CAT"][2][5] = 0.1        # or sim.params["CAT"][2, 5] = 0.1
    sim.params["HL_PRI"][1] = 12         # HL_P[1] is computed again, as the editor does

Reading gives a number, or a table proxy that indexes like a list and converts with
``numpy.asarray``. A value the editors refuse raises ValueError and changes nothing; an
unknown name raises KeyError, an index outside a table IndexError, a wrong type TypeError.
"""

from collections.abc import Mapping

from . import _frognet

# The parameters by name: their shapes, from the module's table of fields, in its order.
_SHAPES = {f["name"]: tuple(f["shape"]) for f in _frognet.fields() if f["part"] == "param"}
NAMES = tuple(_SHAPES)


def _normalise(i, size, where):
    if isinstance(i, bool) or not hasattr(i, "__index__"):
        raise TypeError(f"{where} index is a whole number, not {type(i).__name__}")
    i = i.__index__()
    if i < 0:
        i += size
    if not 0 <= i < size:
        raise IndexError(f"{where}[{i if i >= 0 else i - size}] is outside the table "
                         f"(indices 0-{size - 1})")
    return i


def _set(core, name, index, value):
    try:
        core.param_set(name, list(index), value)
    except OverflowError:  # an int beyond any float (10**400): a value, not a type, fault
        where = name + "".join(f"[{i}]" for i in index)
        raise ValueError(f"{where}: the number is too large") from None


class Table:
    """A parameter table or one row of it, reading and writing the live parameter set."""

    def __init__(self, core, name, index=()):
        self._core = core
        self._name = name
        self._index = tuple(index)
        self._shape = _SHAPES[name][len(self._index):]

    def _where(self):
        return self._name + "".join(f"[{i}]" for i in self._index)

    def _key(self, key):
        keys = key if isinstance(key, tuple) else (key,)
        if len(keys) > len(self._shape):
            raise IndexError(f"{self._where()} has {len(self._shape)} index(es), not {len(keys)}")
        out = []
        for k, size in zip(keys, self._shape):
            out.append(_normalise(k, size, self._where() + "".join(f"[{i}]" for i in out)))
        return tuple(out)

    def array(self):
        """A read-only live view in the stored type."""
        a = self._core.param_view(self._name)
        for i in self._index:
            a = a[i]
        return a

    def __array__(self, dtype=None):
        import numpy
        return numpy.array(self.array(), dtype=dtype)

    def __len__(self):
        return self._shape[0]

    def __iter__(self):
        for i in range(len(self)):
            yield self[i]

    def __getitem__(self, key):
        keys = self._key(key)
        if len(keys) == len(self._shape):
            return self.array()[keys].item()
        return Table(self._core, self._name, self._index + keys)

    def __setitem__(self, key, value):
        index = self._index + self._key(key)
        _set(self._core, self._name, index, value)

    def tolist(self):
        return self.array().tolist()

    def __eq__(self, other):
        return self.tolist() == (other.tolist() if isinstance(other, Table) else other)

    def __repr__(self):
        return f"{self._where()} = {self.tolist()!r}"


class Params(Mapping):
    """The parameter set of one Simulation, by name."""

    def __init__(self, core):
        self._core = core

    def __getitem__(self, name):
        shape = _SHAPES[self._check(name)]
        if not shape:
            return self._core.param_view(name).item()
        return Table(self._core, name)

    def __setitem__(self, name, value):
        _set(self._core, self._check(name), (), value)

    def _check(self, name):
        if not isinstance(name, str):
            raise TypeError(f"a parameter name is a str, not {type(name).__name__}")
        if name not in _SHAPES:
            raise KeyError(f"no parameter {name!r}; the parameters are " + ", ".join(NAMES))
        return name

    def __iter__(self):
        return iter(NAMES)

    def __len__(self):
        return len(NAMES)

    def to_dict(self):
        """Every parameter as plain numbers and nested lists."""
        return {name: self._core.param_view(name).tolist() for name in self}

    def __repr__(self):
        return f"<frognet parameters: {', '.join(self)}>"
