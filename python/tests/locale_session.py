"""What test_locale.py runs in an interpreter of its own (LOCPATH is read at its start):
the same outputs made in the "C" locale, then after locale.setlocale(LC_ALL, GERMAN) in
the main thread, in a thread of its own and in a sweep on a threaded Dask cluster, each
into a folder of OUT. Prints what was read and the locale left behind as one JSON line.

    locale_session.py OUT STRUC PARAM
Exits 77 when the German locale cannot be set."""

import json
import locale
import os
import sys
import threading

import frognet

GERMAN = "de_DE.UTF-8"
out, struc, param = sys.argv[1:4]


def outputs(name):
    """A parameter file, state dumps, a recorder's exports and the parameter screen."""
    d = os.path.join(out, name)
    os.makedirs(d)
    sim = frognet.Simulation(struc=struc, param=param, seed=7)
    rec = sim.record(eeg=True, agent=True, variables={"SynWei": sim.growing_synapses()[:20]})
    sim.run(300)
    sim.save_params(os.path.join(d, "param.zub"))
    with open(os.path.join(d, "state.json"), "w") as f:
        f.write(sim.to_json())
    sim.keys("m{state " + os.path.join(d, "keys-state.json") + "}")
    sim.screenshot(os.path.join(d, "params-screen.png"))
    rec.write_csv(eeg=os.path.join(d, "eeg.csv"), agent=os.path.join(d, "agent.csv"),
                  variables=os.path.join(d, "variables.csv"))
    return {"ATP read": read_atp(), "load messages": sim.messages,
            "dump read back": dump_read_back(sim.to_json())}


def dump_read_back(dump):
    try:
        return frognet.Simulation.from_json(dump).to_json() == dump
    except ValueError as e:
        return str(e)


def read_atp():
    """ATP as read from the sample parameter file with its value made " 0.5"."""
    with open(struc) as f:
        s = f.read()
    with open(param) as f:
        lines = f.read().split("\n")
    lines[next(k for k, line in enumerate(lines) if line.startswith(">ATP")) + 1] = " 0.5"
    return frognet.Simulation.from_texts(s, "\n".join(lines), seed=None).params["ATP"]


def sweep(name, client):
    spec = {"struc": struc, "param": param, "generations": 300, "seeds": [3],
            "parameters": {"NT_TH[4]": [1.45]},
            "outputs": {"state": True, "screenshot": True, "eeg": True, "agent": True}}
    df = frognet.sweep(spec, client=client, results=os.path.join(out, name + ".csv"),
                       progress=False)
    return df.loc[0, "status"] + " " + str(df.loc[0, "error"])


def in_thread(name):
    got = {}

    def body():
        got.update(outputs(name))
        got["decimal point in the thread"] = locale.localeconv()["decimal_point"]
    t = threading.Thread(target=body)
    t.start()
    t.join()
    return got


from distributed import Client, LocalCluster  # noqa: E402

with LocalCluster(n_workers=1, threads_per_worker=2, processes=False,
                  dashboard_address=None) as cluster, Client(cluster) as client:
    report = {"C": outputs("C"), "C sweep": sweep("C-sweep", client)}
    try:
        locale.setlocale(locale.LC_ALL, GERMAN)
    except locale.Error as e:
        print(f"cannot set {GERMAN}: {e}", file=sys.stderr)
        sys.exit(77)
    report["decimal point set"] = locale.localeconv()["decimal_point"]
    report["German"] = outputs("German")
    report["German thread"] = in_thread("German-thread")
    report["German sweep"] = sweep("German-sweep", client)
report["locale after"] = locale.setlocale(locale.LC_ALL, None)
report["decimal point after"] = locale.localeconv()["decimal_point"]
report["formatted after"] = locale.format_string("%.1f", 0.5)
print(json.dumps(report))
