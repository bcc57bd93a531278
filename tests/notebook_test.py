#!/usr/bin/python3
"""Executes a notebook with Debian's nbconvert and the python3 kernel of /usr/bin/python3, as
a reader would run it, and writes its figures as PNG files beside the executed copy.

    notebook_test.py NOTEBOOK OUTPUT_DIR

Fails (exit 1) on any cell that raises, and on a cell that draws (calls plt.subplots or
plt.figure) or ends with a simulation (its last line `sim`) without a PNG among its outputs:
a figure that would not be seen. Exits 77 (skipped) when nbconvert or ipykernel is not installed.

The kernel is the one this script writes into OUTPUT_DIR/jupyter, and JUPYTER_PATH,
JUPYTER_DATA_DIR, JUPYTER_CONFIG_DIR and IPYTHONDIR point into OUTPUT_DIR, so that no kernel,
configuration or start-up file of the user's (~/.local/share/jupyter, ~/.ipython) is used.
The module comes from PYTHONPATH as the caller sets it.
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import time

PYTHON = "/usr/bin/python3"
SKIPPED = 77


def main():
    if len(sys.argv) != 3:
        print("usage: notebook_test.py NOTEBOOK OUTPUT_DIR", file=sys.stderr)
        return 2
    notebook, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    have = subprocess.run([PYTHON, "-c", "import nbconvert, ipykernel"], capture_output=True)
    if have.returncode != 0:
        print("notebook: skipped: running a notebook needs python3-nbconvert and "
              "python3-ipykernel (scripts/deps.sh --test installs them)")
        return SKIPPED
    name = os.path.splitext(os.path.basename(notebook))[0]
    jupyter = os.path.join(out, "jupyter")
    kernel = os.path.join(jupyter, "kernels", "python3")
    work = os.path.join(out, "work")  # the kernel's working folder
    for d in (kernel, os.path.join(out, "config"), os.path.join(out, "ipython"), work):
        os.makedirs(d, exist_ok=True)
    with open(os.path.join(kernel, "kernel.json"), "w", encoding="utf-8") as f:
        json.dump({"argv": [PYTHON, "-m", "ipykernel_launcher", "-f", "{connection_file}"],
                   "display_name": "Python 3", "language": "python"}, f, indent=1)
    # executed from a copy in the work folder: what the notebook (or Dask) writes into its
    # working folder stays in the build tree
    source = os.path.join(work, os.path.basename(notebook))
    shutil.copyfile(notebook, source)
    for old in os.listdir(out):
        if old.startswith(name + "-") and old.endswith(".png"):
            os.remove(os.path.join(out, old))

    env = dict(os.environ, JUPYTER_PATH=jupyter, JUPYTER_DATA_DIR=jupyter,
               JUPYTER_CONFIG_DIR=os.path.join(out, "config"),
               IPYTHONDIR=os.path.join(out, "ipython"), PYDEVD_DISABLE_FILE_VALIDATION="1")
    env.pop("MPLBACKEND", None)  # the kernel's own inline backend shows the figures
    start = time.monotonic()
    r = subprocess.run([PYTHON, "-m", "nbconvert", "--to", "notebook", "--execute",
                        "--ExecutePreprocessor.kernel_name=python3",
                        "--ExecutePreprocessor.timeout=600",
                        "--output-dir", out, source], env=env, cwd=work,
                       capture_output=True, text=True)
    took = time.monotonic() - start
    if r.returncode != 0:
        sys.stderr.write(r.stderr)
        print(f"notebook: {notebook} failed after {took:.1f} s (the cell that raised is above)",
              file=sys.stderr)
        return 1
    with open(os.path.join(out, os.path.basename(notebook)), encoding="utf-8") as f:
        done = json.load(f)

    problems, written = [], []
    code_cells = [c for c in done["cells"] if c["cell_type"] == "code"]
    for number, cell in enumerate(code_cells, 1):
        pngs = [o["data"]["image/png"] for o in cell.get("outputs", [])
                if "image/png" in o.get("data", {})]
        for k, data in enumerate(pngs):
            path = os.path.join(out, f"{name}-{number:02d}" + (f"-{k + 1}" if k else "") + ".png")
            with open(path, "wb") as f:
                f.write(base64.b64decode(data))
            written.append(path)
        errors = [o for o in cell.get("outputs", []) if o.get("output_type") == "error"]
        if errors:
            problems.append(f"code cell {number}: {errors[0]['ename']}: {errors[0]['evalue']}")
        text = "".join(cell["source"]).strip()
        draws = "plt.subplots(" in text or "plt.figure(" in text or text.endswith("\nsim")
        if draws and not pngs:
            problems.append(f"code cell {number} draws a figure or a screen but shows none")
    for p in problems:
        print(f"notebook: {p}", file=sys.stderr)
    print(f"notebook: {notebook} ran in {took:.1f} s; {len(written)} figures:")
    for path in written:
        print(f"  {path}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
