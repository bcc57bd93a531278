"""Where the sweep tests find the package, the sample files and the programs."""

import os

PYTHON = "/usr/bin/python3"
HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.normpath(os.path.join(HERE, "..", "..", "data"))


def env(**extra):
    """The environment for programs the tests start: the package as this test imports it,
    and the test folder (for the stand-in run function)."""
    import frognet
    package = os.path.dirname(os.path.dirname(os.path.abspath(frognet.__file__)))
    e = dict(os.environ, PYTHONPATH=os.pathsep.join([package, HERE]), **extra)
    e.pop("PYTHONSTARTUP", None)
    return e


def sweep_command():
    """The command as built (in the build tree, beside the batch program)."""
    return [os.path.join(os.path.dirname(batch_program()), "frognet-sweep")]


def batch_program():
    top = os.path.normpath(os.path.join(HERE, "..", ".."))
    return os.environ.get("FROGNET_BATCH", os.path.join(top, "build", "frognet-batch"))


def with_value(param_text, section, index, value):
    """A parameter file's text with one value of a section replaced, as a user would edit
    it: `index` counts the values after the section's tag line."""
    lines = param_text.split("\n")
    tag = next(i for i, l in enumerate(lines) if l.startswith(f">{section}-"))
    seen = 0
    for i in range(tag + 1, len(lines)):
        words = lines[i].split()
        if seen + len(words) > index:
            words[index - seen] = repr(value)
            lines[i] = " " + " ".join(words)
            return "\n".join(lines)
        seen += len(words)
    raise ValueError(f"{section} has no value {index}")
