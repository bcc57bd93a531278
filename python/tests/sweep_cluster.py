"""A real Dask cluster on 127.0.0.1 for the tests: a scheduler and worker processes, each
in its own process group, all ended when the test is done."""

import os
import signal
import socket
import subprocess
import time

PYTHON = "/usr/bin/python3"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Cluster:
    def __init__(self, workers, env, log_dir):
        self.env = env
        self.log_dir = log_dir
        self.port = free_port()
        self.address = f"tcp://127.0.0.1:{self.port}"
        self.procs = []
        try:
            self.scheduler = self._start("scheduler", [
                "/usr/bin/dask-scheduler", "--host", "127.0.0.1", "--port", str(self.port),
                "--no-dashboard"])
            self.workers = [self.start_worker(i) for i in range(workers)]
            if workers:
                self.wait_for_workers(workers)
        except BaseException:
            self.close()  # nothing started is left running
            raise

    def _start(self, name, cmd):
        log = open(os.path.join(self.log_dir, f"{name}.log"), "wb")
        p = subprocess.Popen(cmd, env=self.env, stdout=log, stderr=subprocess.STDOUT,
                             start_new_session=True)
        log.close()
        self.procs.append(p)
        return p

    def start_worker(self, i):
        # no nanny: the process started here is the worker, so killing it kills the worker
        return self._start(f"worker{i}", [
            "/usr/bin/dask-worker", self.address, "--host", "127.0.0.1", "--nthreads", "1",
            "--no-nanny", "--no-dashboard", "--name", f"w{i}"])

    def wait_for_workers(self, n, timeout=60):
        code = ("import sys; from distributed import Client; "
                f"c = Client('{self.address}', timeout=20); "
                f"c.wait_for_workers({n}, timeout={timeout}); c.close()")
        subprocess.run([PYTHON, "-c", code], env=self.env, check=True, timeout=timeout + 30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def kill(self, proc):
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait(timeout=10)

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    continue
        deadline = time.monotonic() + 10
        for p in self.procs:
            try:
                p.wait(timeout=max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait(timeout=10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def rows_in(path):
    """Finished rows in a results file (the comment and header not counted)."""
    try:
        with open(path, "rb") as f:
            return max(0, f.read().count(b"\n") - 2)
    except FileNotFoundError:
        return 0
