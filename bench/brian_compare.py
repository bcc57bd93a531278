#!/usr/bin/python3
"""Per-step time of a network of frognet's size in Brian2 (C++ standalone mode) and of
frognet's own cell update, side by side, with the work each does per step.

Both networks have 100 cells with 36 plastic synapses each, every cell listening to the 36
cells after it (as frognet's full benchmark network does). On the Brian2 side the cells are
leaky integrators driven above threshold, so that they fire on their own, and every synapse
carries two clock-driven plasticity traces and a weight that spike-timing-dependent
plasticity changes: so each step touches every synapse, as a frognet generation does.

Brian2 runs twice: at about frognet's activity, and with every cell firing every step, so
that its synapse events (deliveries of a spike to a synapse) are as many as the synapses
frognet updates per generation.

  /usr/bin/python3 bench/brian_compare.py --frognet-bench build-bench/frognet_bench
"""

import argparse
import json
import subprocess
import sys
import tempfile
import time

N_CELLS = 100
SYNAPSES_PER_CELL = 36


def brian_per_step(steps, workdir, drive, refractory_steps):
    """Seconds per time step of the Brian2 network, run as compiled C++, its spikes per step
    and its synapses. The compiled program's own run time is used, so compilation is not
    counted."""
    import brian2 as b
    b.set_device('cpp_standalone', directory=workdir, build_on_run=False)
    b.prefs.devices.cpp_standalone.openmp_threads = 0  # one thread, as frognet
    # One step stands for one generation; the drive and time constants let about one cell
    # in seven fire per step, near the activity of frognet's benchmark network.
    b.defaultclock.dt = 1 * b.ms
    b.seed(345)

    tau_m, tau_s = 5 * b.ms, 3 * b.ms
    cells = b.NeuronGroup(
        N_CELLS,
        '''dv/dt = (DRIVE - v + I)/tau_m : 1 (unless refractory)
           dI/dt = -I/tau_s : 1''',
        threshold='v > 1', reset='v = 0', refractory=refractory_steps * b.ms, method='exact',
        namespace={'tau_m': tau_m, 'tau_s': tau_s, 'DRIVE': drive})
    cells.v = 'rand()'

    taupre = taupost = 10 * b.ms
    synapses = b.Synapses(
        cells, cells,
        '''w : 1
           dapre/dt = -apre/taupre : 1 (clock-driven)
           dapost/dt = -apost/taupost : 1 (clock-driven)''',
        on_pre='''I_post += 0.01 * w
                  apre += 0.01
                  w = clip(w + apost, 0, 2)''',
        on_post='''apost += -0.0105
                   w = clip(w + apre, 0, 2)''',
        method='exact', namespace={'taupre': taupre, 'taupost': taupost})
    sources = [(c + 1 + k) % N_CELLS for c in range(N_CELLS) for k in range(SYNAPSES_PER_CELL)]
    targets = [c for c in range(N_CELLS) for _ in range(SYNAPSES_PER_CELL)]
    synapses.connect(i=sources, j=targets)
    synapses.w = 1.0
    spikes = b.SpikeMonitor(cells, record=False)

    b.run(steps * b.defaultclock.dt)
    b.device.build(directory=workdir, compile=True, run=True, debug=False)
    seconds = b.device._last_run_time
    return seconds / steps, spikes.num_spikes / steps, len(synapses)


def brian_in_own_process(steps, drive, refractory_steps):
    """brian_per_step in a fresh interpreter: Brian2's standalone device builds one program
    per process."""
    with tempfile.TemporaryDirectory(prefix='brian_compare_') as workdir:
        out = subprocess.run(
            [sys.executable, __file__, '--brian-run', str(steps), str(drive),
             str(refractory_steps), workdir],
            check=True, capture_output=True, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def frognet_per_step(bench, benchmark):
    """Seconds per generation of frognet's cell update, from its Google Benchmark, with its
    firings, synapse events and synapses per generation."""
    out = subprocess.run(
        [bench, f'--benchmark_filter=^{benchmark}$', '--benchmark_format=json',
         '--benchmark_min_time=1'],
        check=True, capture_output=True, text=True).stdout
    runs = [r for r in json.loads(out)['benchmarks'] if r['name'] == benchmark]
    if not runs:
        sys.exit(f'brian_compare: {bench} has no benchmark {benchmark}')
    r = runs[0]
    scale = {'ns': 1e-9, 'us': 1e-6, 'ms': 1e-3, 's': 1.0}[r['time_unit']]
    nan = float('nan')
    return {'seconds': r['real_time'] * scale, 'spikes': r.get('fired_per_gen', nan),
            'events': r.get('synapse_events_per_gen', nan),
            'updated': r.get('synapses_per_gen', nan)}


def main():
    if len(sys.argv) == 6 and sys.argv[1] == '--brian-run':
        steps, drive, refractory, workdir = (int(sys.argv[2]), float(sys.argv[3]),
                                             int(sys.argv[4]), sys.argv[5])
        seconds, spikes, n_syn = brian_per_step(steps, workdir, drive, refractory)
        # Each spike reaches its cell's 36 outgoing synapses; the clock-driven traces update
        # every synapse every step.
        print(json.dumps({'seconds': seconds, 'spikes': spikes,
                          'events': spikes * SYNAPSES_PER_CELL, 'updated': n_syn}))
        return

    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--frognet-bench', required=True, help='the frognet_bench program')
    ap.add_argument('--benchmark', default='BM_compute_full',
                    help='frognet benchmark of the full network (default %(default)s)')
    ap.add_argument('--drive', type=float, default=1.12,
                    help='Brian2 cells\' steady drive, 1 being the threshold: sets how many '
                    'fire (default %(default)s)')
    ap.add_argument('--steps', type=int, default=200000,
                    help='Brian2 time steps to run (default %(default)s)')
    args = ap.parse_args()

    ours = frognet_per_step(args.frognet_bench, args.benchmark)
    started = time.monotonic()
    alike = brian_in_own_process(args.steps, args.drive, 1)
    # A drive far above threshold and no refractory step: every cell fires every step.
    all_firing = brian_in_own_process(args.steps, 20.0, 0)
    build_seconds = time.monotonic() - started

    print(f'network: {N_CELLS} cells, {SYNAPSES_PER_CELL} plastic synapses each '
          f'({alike["updated"]} in Brian2); Brian2 {args.steps} steps per run, '
          f'{build_seconds:.0f} s with code generation and compilation')
    print(f'{"":38} {"us/step":>9} {"spikes":>8} {"synapse events":>15} {"synapses updated":>17}')
    rows = [(f'frognet compute ({args.benchmark})', ours),
            (f'Brian2, drive {args.drive}', alike),
            ('Brian2, every cell firing every step', all_firing)]
    for name, r in rows:
        print(f'{name:38} {r["seconds"] * 1e6:9.2f} {r["spikes"]:8.1f} {r["events"]:15.0f} '
              f'{r["updated"]:17.0f}')
    print('(per step: spikes = cells firing, synapse events = deliveries of a spike to a '
          'synapse, synapses updated = synapses whose state changes every step)')
    for name, r in rows[1:]:
        print(f'ratio {name} / frognet: {r["seconds"] / ours["seconds"]:6.2f} '
              f'(frognet takes {ours["seconds"] / r["seconds"]:.2f} times as long per step)')


if __name__ == '__main__':
    main()
