"""A stand-in for the run function: figures made from the job, no network involved."""
import hashlib
import os
import time

from frognet.sweep_results import METRICS


def execute(job, struc_text, param_text):
    h = hashlib.sha256(repr((job["seed"], job["settings"], struc_text, param_text)).encode())
    row = {"run": job["run"], "frognet_version": job["version"], "status": "ok", "error": "",
           "messages": 0}
    for i, m in enumerate(METRICS):
        row[m] = h.digest()[i]
    row["generations"] = job["generations"]
    delay = float(os.environ.get("STANDIN_DELAY", "0"))
    time.sleep(delay)
    if any(v == 13 for _, _, v in job["settings"]):
        raise_it = 1 / 0
    row["wall_time_s"] = delay
    return row, {}
