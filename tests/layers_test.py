#!/usr/bin/python3
"""The layers, read from the includes: a source of one layer includes only its own layer's
headers and those of the layers below it, and nothing in the model reaches the screen.

    model <- io <- ui <- platform <- programs

usage: layers_test.py SOURCE_DIR   (exit 1 and one line per arrow upwards)"""
import re
import sys
from pathlib import Path

LAYERS = ["model", "io", "ui", "platform", "programs"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def arrows_upwards(top):
    rank = {name: i for i, name in enumerate(LAYERS)}
    found = []
    for layer in LAYERS:
        for src in sorted((top / layer).glob("*")):
            if src.suffix not in (".cpp", ".h"):
                continue
            for inc in INCLUDE.findall(src.read_text(errors="replace")):
                target = inc.split("/")[0]
                if target in rank and rank[target] > rank[layer]:
                    found.append(f"{src.relative_to(top)} includes {inc}: {layer} is below {target}")
    return found


def catches_an_arrow_upwards():
    """The check itself, on a tree of two files where the model includes the screen."""
    import tempfile
    with tempfile.TemporaryDirectory() as d:
        top = Path(d)
        for name in LAYERS:
            (top / name).mkdir()
        (top / "ui" / "screen.h").write_text("#pragma once\n")
        (top / "model" / "motor.cpp").write_text('#include "model/motor.h"\n #include "ui/screen.h"\n')
        return arrows_upwards(top) == ["model/motor.cpp includes ui/screen.h: model is below ui"]


def main():
    if not catches_an_arrow_upwards():
        print("the check misses an include upwards")
        return 1
    top = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    missing = [name for name in LAYERS if not (top / name).is_dir()]
    if missing:
        print("no layer folder: " + " ".join(missing))
        return 1
    found = arrows_upwards(top)
    for line in found:
        print(line)
    print(f"{len(found)} includes upwards in {len(LAYERS)} layers")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
