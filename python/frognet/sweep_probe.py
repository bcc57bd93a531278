"""What the client asks each worker before a sweep. Sent by value, not by name, so that a
worker with another frognet (which may lack the sweep modules) can still answer."""


def worker_version():
    import frognet
    return frognet.__version__
