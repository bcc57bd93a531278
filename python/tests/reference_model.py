"""A second, independent reading of the model: what one generation does to the state.

It works on the state dump (``Simulation.to_json()``, ``frognet-batch --state``) and knows
nothing of the program's code: a dump of generation g goes in, the state of generation g + 1
comes out, and ``differences`` lists every field in which that state and the program's own
dump of g + 1 part, floats compared by their bits. It also does the warm reset, so runs
can be followed across resets.

Arithmetic: the per-cell and per-synapse levels are stored as float32 and every formula is
worked in float64 in the order the model gives it, rounded to float32 exactly where a value
is stored back. numpy's element-wise float64 operations are single IEEE operations (no fused
multiply-add), so working on all cells at once gives the bits a loop over the cells gives.
Only the logarithm of the weight growth is taken one value at a time with ``math.log``, the
C library's own.
"""

import json
import math
import struct

import numpy as np

N_C = 100
MAX_SYN = 36
MNT = 8
R_P_SPAN = 15
WO_SZ = 20

LEF, MOV, RIG = 36, 42, 48
STATE_MAX = 2**31 - 1    # State and LastTir are 32-bit; a silent cell's count stops there
REINFORCE = 4.0
F32 = np.float32
F64 = np.float64


# --- the state, read from and compared with a dump ------------------------------------

def _float(v):
    """A float field of the dump: a number, or "inf", "-inf", "nan", "-nan"."""
    if isinstance(v, str):
        return {"inf": math.inf, "-inf": -math.inf, "nan": math.nan, "-nan": -math.nan}[v]
    return float(v)


def _int_or_negative_zero(text):
    return -0.0 if text == "-0" else int(text)


def parse_dump(text):
    """The dump's JSON with a written -0 kept as the float -0.0 (json would make it 0)."""
    return json.loads(text, parse_int=_int_or_negative_zero)


def _floats(values, shape=None):
    a = np.array([_float(v) for v in values], dtype=F64).astype(F32)
    return a if shape is None else a.reshape(shape)


class Model:
    """The model state of one dump, in the stored widths."""

    def __init__(self, dump):
        cells = dump["cells"]
        self.Type = np.array([c["Type"] for c in cells], dtype=np.int64)
        self.State = np.array([c["State"] for c in cells], dtype=np.int64)
        self.LastTir = np.array([c["LastTir"] for c in cells], dtype=np.int64)
        self.SynNum = np.array([c["SynNum"] for c in cells], dtype=np.int64)
        self.AuxInp = _floats([c["AuxInp"] for c in cells])
        self.NtInp1 = _floats([v for c in cells for v in c["NtInp1"]], (N_C, MNT))
        self.NtInp2 = _floats([v for c in cells for v in c["NtInp2"]], (N_C, MNT))
        self.SynEq = _floats([v for c in cells for v in c["SynEq"]], (N_C, MNT))
        self.SynType = np.zeros((N_C, MAX_SYN), dtype=np.int64)
        self.src = np.full((N_C, MAX_SYN), -1, dtype=np.int64)
        self.SynWei = np.ones((N_C, MAX_SYN), dtype=F32)
        self.SyNt1 = np.zeros((N_C, MAX_SYN), dtype=F32)
        self.SyNt2 = np.zeros((N_C, MAX_SYN), dtype=F32)
        for c, cell in enumerate(cells):
            for k, s in enumerate(cell["syn"]):
                self.SynType[c, k] = s["SynType"]
                self.src[c, k] = s["src"]
                self.SynWei[c, k] = _float(s["SynWei"])
                self.SyNt1[c, k] = _float(s["SyNt1"])
                self.SyNt2[c, k] = _float(s["SyNt2"])
        self.used = np.arange(MAX_SYN)[None, :] < self.SynNum[:, None]

        p = dump["params"]
        self.par = {k: (np.array(v, dtype=np.int64) if k in ("HL_PRI", "HL_TRA", "HL_SEC", "ACTIVE")
                        else _nested_doubles(v)) for k, v in p.items()}

        self.Gen = dump["Gen"]
        self.SEED = dump["SEED"]
        self.RndVec = list(dump["RndVec"])
        self.Pox, self.Poy, self.Direc = dump["Pox"], dump["Poy"], dump["Direc"]
        self.Left, self.Move, self.Right = (_float(dump[k]) for k in ("Left", "Move", "Right"))
        self.pause = dump["pause"]
        self.TimePos = dump["TimePos"]
        self.World = np.array([[int(ch) for ch in row] for row in dump["World"]], dtype=np.int64)
        self.WorldModel = [row for row in dump["WorldModel"]]
        self.PLEA = (dump["PLEAb"], dump["PLEAe"])
        self.PAIN = (dump["PAINb"], dump["PAINe"])


def _nested_doubles(v):
    if isinstance(v, list):
        return np.array([_nested_doubles(x) for x in v], dtype=F64)
    return _float(v)


def _bits(x):
    """The bits of a double; a NaN by its sign alone, as the dump keeps it."""
    x = float(x)
    return ("nan", math.copysign(1.0, x) < 0) if math.isnan(x) else struct.unpack("<Q", struct.pack("<d", x))[0]


SCALARS = ("Gen", "SEED", "Pox", "Poy", "Direc", "pause", "TimePos")
DOUBLES = ("Left", "Move", "Right")
CELL_INTS = ("Type", "State", "LastTir", "SynNum")
CELL_FLOATS = ("AuxInp", "NtInp1", "NtInp2", "SynEq")
SLOT_INTS = ("SynType", "src")
SLOT_FLOATS = ("SynWei", "SyNt1", "SyNt2")


def _float_keys(a, nan_sign):
    """A float32 array's bits; a NaN by its sign alone (all the dump keeps), or by nothing."""
    bits = a.view(np.uint32).astype(np.int64)
    return np.where(np.isnan(a), np.where(np.signbit(a) & nan_sign, -1, -2), bits)


def differences(mine, program, nan_sign=False):
    """The fields in which two states part, floats compared by their bits:
    [(name, mine, program's)].

    Any NaN matches any NaN unless nan_sign: where two NaNs meet in a sum or product, which
    of them the result carries is the machine's and the compiler's choice, not the model's."""
    keys = lambda a: _float_keys(a, nan_sign)  # noqa: E731
    out = [(k, getattr(mine, k), getattr(program, k)) for k in SCALARS
           if getattr(mine, k) != getattr(program, k)]
    out += [(k, getattr(mine, k), getattr(program, k)) for k in DOUBLES
            if _bits(getattr(mine, k)) != _bits(getattr(program, k))]
    if list(mine.RndVec) != list(program.RndVec):
        out.append(("RndVec", mine.RndVec, program.RndVec))
    out += [(f"World[{y}][{x}]", int(mine.World[y, x]), int(program.World[y, x]))
            for y, x in zip(*np.nonzero(mine.World != program.World))]
    for k in CELL_INTS:
        a, b = getattr(mine, k), getattr(program, k)
        out += [(f"{k}[{c}]", int(a[c]), int(b[c])) for c in np.nonzero(a != b)[0]]
    for k in CELL_FLOATS:
        a, b = getattr(mine, k), getattr(program, k)
        for i in zip(*np.nonzero(keys(a) != keys(b))):
            out.append((k + "".join(f"[{v}]" for v in i), float(a[i]), float(b[i])))
    if (mine.SynNum == program.SynNum).all():
        used = mine.used
        for k in SLOT_INTS + SLOT_FLOATS:
            a, b = getattr(mine, k), getattr(program, k)
            part = (a != b) if k in SLOT_INTS else (keys(a) != keys(b))
            for c, j in zip(*np.nonzero(part & used)):
                out.append((f"{k}[{c}][{j}]", a[c, j].item(), b[c, j].item()))
    return out


# --- the random generator and the decay factors ---------------------------------------

def _int32(x):
    return (x + 2**31) % 2**32 - 2**31


def _c_div(a, b):
    """C's integer division, truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def _c_rem(a, b):
    return a - b * _c_div(a, b)


def reset_generator(m):
    m.RndVec = [0] + [m.SEED] * 7


def rnd(m, range_):
    v = m.RndVec
    v[0] = 1 if v[0] > 6 else v[0] + 1
    templ = _c_rem(_int32(sum(v[1:8])), 4001)
    v[v[0]] = templ
    return _c_div(_int32(templ * range_), 4001)


def half_life(generations):
    """The per-generation factor f with f ** generations close to 0.5."""
    if generations < 1:
        return 0.0
    hi, lo = 1.0, 0.0
    for _ in range(20):
        tempd = (hi + lo) / 2.0
        p = tempd ** generations
        if p < 0.5:
            lo = tempd
        if p > 0.5:
            hi = tempd
    return tempd


def decay_factor_mismatches(m):
    """The derived factors of the dump that the half-lives do not give."""
    p, bad = m.par, []
    for t in range(MNT):
        for name, want in (("HL_P", half_life(p["HL_PRI"][t])),
                           ("HL_T", 1.0 - half_life(p["HL_TRA"][t])),
                           ("HL_S", half_life(p["HL_SEC"][t]))):
            if _bits(want) != _bits(p[name][t]):
                bad.append((f"{name}[{t}]", want, float(p[name][t])))
    if _bits(half_life(int(p["HL_AUX"]))) != _bits(p["HL_A"]):
        bad.append(("HL_A", half_life(int(p["HL_AUX"])), p["HL_A"]))
    return bad


# --- the world seen and the world walked ----------------------------------------------

# View positions 0..7 for each heading: two ahead (left, centre, right), one ahead (left,
# centre, right), beside left, beside right; (dx, dy) with y growing southwards.
VIEW = {
    "n": [(-1, -2), (0, -2), (1, -2), (-1, -1), (0, -1), (1, -1), (-1, 0), (1, 0)],
    "e": [(2, -1), (2, 0), (2, 1), (1, -1), (1, 0), (1, 1), (0, -1), (0, 1)],
    "s": [(1, 2), (0, 2), (-1, 2), (1, 1), (0, 1), (-1, 1), (1, 0), (-1, 0)],
    "w": [(-2, 1), (-2, 0), (-2, -1), (-1, 1), (-1, 0), (-1, -1), (0, 1), (0, -1)],
}
COMPASS = {"n": 24, "e": 27, "s": 30, "w": 33}
# Which of the red, green and blue receptors each square value excites.
RECEPTORS = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0), (0, 1, 1), (1, 0, 1), (1, 1, 1), (0, 0, 0)]
STEP = {"n": (0, -1), "e": (1, 0), "s": (0, 1), "w": (-1, 0)}
TURN_LEFT = {"n": "w", "w": "s", "s": "e", "e": "n"}
TURN_RIGHT = {"n": "e", "e": "s", "s": "w", "w": "n"}


def square(m, x, y):
    """The square value at (x, y); a square off the map is a wall."""
    return int(m.World[y, x]) if 0 <= x < WO_SZ and 0 <= y < WO_SZ else 0


def _add_to_aux(m, cells, amount):
    for c in cells:
        m.AuxInp[c] = F32(F64(m.AuxInp[c]) + amount)


def retina(m):
    sti = m.par["STI"]
    seen = [square(m, m.Pox + dx, m.Poy + dy) for dx, dy in VIEW[m.Direc]]
    _add_to_aux(m, range(COMPASS[m.Direc], COMPASS[m.Direc] + 3), sti)
    _add_to_aux(m, [c for c in range(24) if RECEPTORS[seen[c // 3]][c % 3]], sti)


def _reward(m, first_last):
    b, e = first_last
    _add_to_aux(m, range(b, e + 1), REINFORCE)


def motor_navigation(m, reset=False):
    """The motor step; returns its outcome: 0, "m", "l", "r" or "c"."""
    if reset:
        m.pause = 100
    if m.pause > 0:
        m.pause -= 1
        return 0
    opox, opoy = m.Pox, m.Poy
    m.Left = float(sum(int(v) for v in m.LastTir[LEF:LEF + 6])) / 6.0
    m.Move = float(sum(int(v) for v in m.LastTir[MOV:MOV + 6])) / 6.0
    m.Right = float(sum(int(v) for v in m.LastTir[RIG:RIG + 6])) / 6.0
    threshold = (m.Left + m.Move + m.Right) / 3.0 * m.par["MOTOR_TH"]
    status = 0
    if threshold > m.Move:
        status = "m"
        m.Pox, m.Poy = m.Pox + STEP[m.Direc][0], m.Poy + STEP[m.Direc][1]
    elif threshold > m.Left:
        status = "l"
        m.Direc = TURN_LEFT[m.Direc]
    elif threshold > m.Right:
        status = "r"
        m.Direc = TURN_RIGHT[m.Direc]
    if square(m, m.Pox, m.Poy) == 0:
        status = "c"
        m.Pox, m.Poy = opox, opoy
    if status == 0:
        return 0
    if status == "m" and m.World[m.Poy, m.Pox] > 1:
        m.World[m.Poy, m.Pox] -= 1
        _reward(m, m.PLEA)
    elif status == "c":
        _reward(m, m.PAIN)
    m.pause += 45
    return status


# --- the cell update ------------------------------------------------------------------

def _store(a):
    """A worked double stored into a float array element."""
    return np.asarray(a, dtype=F64).astype(F32)


def refractory_columns(m):
    return np.minimum(m.State, R_P_SPAN - 1)


def slots_in_use(m):
    """For each slot that some cell uses: the slot, which cells use it, and its kinds."""
    for j in range(MAX_SYN):
        used = m.used[:, j]
        if used.any():
            yield j, used, m.SynType[:, j]


def deliver_synapses(m, ref_per):
    """Slot by slot: a synapse whose sender fired delivers weight x REF_PERn to the cell's
    primary level of its kind and to its own; every synapse turns part of its primary level
    into its secondary one."""
    p = m.par
    cells = np.arange(N_C)
    for j, used, st in slots_in_use(m):
        fired = used & (m.State[np.where(used, m.src[:, j], 0)] == 0)
        d = m.SynWei[:, j].astype(F64) * p["REF_PERn"][st, ref_per]
        c, t = cells[fired], st[fired]
        m.NtInp1[c, t] = _store(m.NtInp1[c, t].astype(F64) + d[fired])
        m.SyNt1[c, j] = _store(m.SyNt1[c, j].astype(F64) + d[fired])
        u = cells[used]
        m.SyNt2[u, j] = _store(m.SyNt2[u, j].astype(F64) + m.SyNt1[u, j].astype(F64) * p["HL_T"][st[used]])


def supply_energy(m, ref_per):
    m.NtInp1[:, 0] = _store(m.NtInp1[:, 0].astype(F64) + m.par["REF_PERn"][0][ref_per] * m.par["ATP"])


def total_input(m, ref_per):
    """The energy term; above the gate of 0.5 the auxiliary input and kinds 1..7 join it."""
    p = m.par
    energy = m.NtInp1[:, 0].astype(F64) * p["REF_PERc"][0][ref_per] * p["NT_PO"][0]
    gated = m.AuxInp.astype(F64) + energy
    for t in range(1, MNT):
        gated = m.NtInp1[:, t].astype(F64) * m.SynEq[:, t].astype(F64) * p["NT_PO"][t] + gated
    return np.where(energy > 0.5, gated, energy)


def fire(m, tot_inp):
    """Returns the cells' next State; a firing cell keeps its silent run in LastTir and moves
    LAC from energy to fatigue."""
    fires = ~(m.par["NT_TH"][m.Type] > tot_inp)   # reaching the threshold fires
    next_state = np.where(fires, 0, np.minimum(m.State + 1, STATE_MAX))
    m.LastTir[fires] = m.State[fires]
    lac = m.par["LAC"]
    m.NtInp1[fires, 0] = _store(m.NtInp1[fires, 0].astype(F64) - lac)
    m.NtInp1[fires, 1] = _store(m.NtInp1[fires, 1].astype(F64) + lac)
    return next_state


def transform(m):
    m.NtInp2[:] = _store(m.NtInp2.astype(F64) + m.NtInp1.astype(F64) * m.par["HL_T"][None, :])


def catalytic_survival(m):
    """The fraction of each secondary level that survives the breakdown by all kinds."""
    cat = m.par["CAT"]
    des = np.zeros((N_C, MNT), dtype=F64)
    for s in range(MNT):
        by_s = m.NtInp2[:, s].astype(F64) * m.SynEq[:, s].astype(F64)
        for t in range(MNT):
            des[:, t] = des[:, t] + by_s * cat[s][t]
    n2 = m.NtInp2.astype(F64)
    keep = (n2 > 0) & (n2 >= des)
    return np.where(keep, (n2 - des) / np.where(keep, n2, 1.0), 0.0)


def decay_aux(m):
    m.AuxInp[:] = _store(m.AuxInp.astype(F64) * m.par["HL_A"])


def decay_cell_levels(m, des):
    p = m.par
    m.NtInp2[:] = _store(m.NtInp2.astype(F64) * des)
    m.NtInp1[:] = _store(m.NtInp1.astype(F64) * p["HL_P"][None, :])
    m.NtInp2[:] = _store(m.NtInp2.astype(F64) * p["HL_S"][None, :])


def growth_product(m, j, st):
    """The eight-factor product of slot j: its own secondary level for its own kind, the
    cell's normalised secondary levels for the others."""
    FOR = m.par["FOR"]
    act = np.ones(N_C, dtype=F64)
    own = m.SyNt2[:, j].astype(F64)
    for s in range(MNT):
        other = m.NtInp2[:, s].astype(F64) * m.SynEq[:, s].astype(F64) * FOR[st, s]
        act = np.where(st == s, own * FOR[st, s] * act, other * act)
    return act


def break_grow_decay_synapses(m, des):
    p = m.par
    cells = np.arange(N_C)
    for j, used, st in slots_in_use(m):
        u = cells[used]
        m.SyNt2[u, j] = _store(m.SyNt2[u, j].astype(F64) * des[u, st[u]])
        grows = used & (p["ACTIVE"][m.Type, st] != 0)
        if grows.any():
            act = growth_product(m, j, st)
            weight = m.SynWei[:, j].astype(F64)
            # numpy's logarithm only picks the candidates; the C library's decides.
            near = grows & (act > 1.0) & ~(np.log(np.where(act > 1.0, act, 1.0)) < weight - 1e-6)
            for c in cells[near]:
                a = float(act[c])
                if math.log(a) > float(weight[c]):
                    m.SynWei[c, j] = F32(math.log(a))
        m.SyNt1[u, j] = _store(m.SyNt1[u, j].astype(F64) * p["HL_P"][st[u]])
        m.SyNt2[u, j] = _store(m.SyNt2[u, j].astype(F64) * p["HL_S"][st[u]])


def compute(m):
    ref_per = refractory_columns(m)
    deliver_synapses(m, ref_per)
    supply_energy(m, ref_per)
    next_state = fire(m, total_input(m, ref_per))
    transform(m)
    des = catalytic_survival(m)
    decay_aux(m)
    decay_cell_levels(m, des)
    break_grow_decay_synapses(m, des)
    m.State = next_state


def advance_sweep(m):
    m.TimePos = 0 if m.TimePos + 1 >= 250 else m.TimePos + 1


def generation(m):
    """One generation; returns the motor step's outcome (None with the stimulus off)."""
    m.Gen += 1
    status = None
    with np.errstate(all="ignore"):   # a float may overflow to infinity: that is the model
        if m.par["STI"] > 0:
            retina(m)
        compute(m)
        if m.par["STI"] > 0:
            status = motor_navigation(m)
    advance_sweep(m)
    return status


# --- the warm reset -------------------------------------------------------------------

RANDOM_SQUARES = {"r": 3, "s": 4, "t": 5, "u": 6, "v": 7, "w": 8}
FIXED_SQUARES = {"#": 0, ".": 1, "+": 2, "*": 3}


def build_world(m):
    reset_generator(m)
    for y in range(WO_SZ):
        for x in range(WO_SZ):
            ch = m.WorldModel[y][x]
            if ch in RANDOM_SQUARES:
                m.World[y, x] = rnd(m, RANDOM_SQUARES[ch])
            elif ch in FIXED_SQUARES:
                m.World[y, x] = FIXED_SQUARES[ch]
            elif ch in "01234567":
                m.World[y, x] = int(ch)
            else:
                m.World[y, x] = 0


def reset(m):
    build_world(m)
    m.Left = m.Right = m.Move = 0.0
    m.Gen, m.Pox, m.Poy, m.TimePos, m.Direc = 0, 9, 9, -1, "n"
    reset_generator(m)
    for i in range(N_C):
        m.State[i] = rnd(m, 13) + 2
    m.LastTir[:] = 15
    m.AuxInp[:] = 0
    m.NtInp1[:] = 0
    m.NtInp2[:] = 0
    m.SynWei[:] = 1
    m.SyNt1[:] = 0
    m.SyNt2[:] = 0


def warm_reset(m, seed=None):
    """Key "r": RETURN (seed None) restores the seed 345 and restarts the motor pause; a
    typed seed leaves the pause as it was."""
    m.SEED = 345 if seed is None else seed
    reset(m)
    if seed is None:
        motor_navigation(m, reset=True)
