"""python3-multipletau on the photons of a plain binary recording: both
detectors binned at 1 us and correlated as korvane_correlate's quad mode
does (two auto- and two cross-correlations), and once the first auto alone
as its single mode. Prints photons per second, binning included.

Usage: multipletau_throughput.py FILE.bin
"""
import sys
import time

import numpy as np
import multipletau

raw = np.fromfile(sys.argv[1], dtype=np.uint8)
unit = raw[8:16].view("<f8")[0]
records = raw[16:].reshape(-1, 9)
photons = len(records)
BIN = 1e-6


def binned():
    times = records[:, :8].copy().view("<i8").ravel() * unit
    detector = records[:, 8]
    n = int(times.max() / BIN) + 1
    return [np.bincount((times[detector == d] / BIN).astype(np.int64), minlength=n).astype(float) for d in (0, 1)]


for name, pairs in (("single", [(0, 0)]), ("quad", [(0, 0), (1, 1), (0, 1), (1, 0)])):
    start = time.perf_counter()
    x = binned()
    for a, b in pairs:
        multipletau.correlate(x[a], x[b], m=16, deltat=BIN, normalize=True)
    wall = time.perf_counter() - start
    print("  python3-multipletau, %-6s %6.3g photons/s (%5.2f s), lags from 1 us" % (name, photons / wall, wall))
