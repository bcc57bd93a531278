"""What the client asks each worker before a sweep. Sent by value, not by name, so that a
worker with another frognet (which may lack the sweep modules) can still answer."""


def build_identity():
    """This process's frognet build: the commit it was built from ("-dirty" when the tree
    held changes, "unknown" when not built from a git checkout) and the first 16 hex digits
    of a SHA-256 over the extension module's file and the package's Python files. Two
    processes whose identities match run the same code; any other build, even of the same
    version, gives another digest. None when the package has no extension module."""
    import hashlib
    import os
    import frognet
    try:
        from frognet import _frognet
    except ImportError:
        return None
    h = hashlib.sha256()
    with open(_frognet.__file__, "rb") as f:
        h.update(f.read())
    folder = os.path.dirname(os.path.abspath(frognet.__file__))
    for name in sorted(os.listdir(folder)):
        if name.endswith(".py"):
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            h.update(f"{name}\0{len(data)}\0".encode())
            h.update(data)
    try:
        with open(os.path.join(folder, "build_commit.txt")) as f:
            commit = f.read().strip() or "unknown"
    except OSError:
        commit = "unknown"
    return f"{commit} sha256:{h.hexdigest()[:16]}"


def worker_version():
    import frognet
    return frognet.__version__


def worker_build():
    """(version, build identity) of this worker's frognet."""
    return worker_version(), build_identity()
