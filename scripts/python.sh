#!/usr/bin/env bash
# Debian's Python with the frognet package of the build tree (build/python) importable:
#   scripts/python.sh -c "import frognet; print(frognet.__version__)"
#   scripts/python.sh my_experiment.py
top=$(cd "$(dirname "$0")/.." && pwd)
export PYTHONPATH="$top/build/python${PYTHONPATH:+:$PYTHONPATH}"
exec /usr/bin/python3 "$@"
