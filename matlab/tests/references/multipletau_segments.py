"""Holds each segment of korvane_correlate against python3-multipletau on the
same photons: the part of a plain binary recording that the segment covers,
binned at 1 us. The two differ by the widths of their channels (the
correlator's are narrower) and so see the same photons through different
windows: the noise of a difference at a lag is the shot noise sqrt(G / pairs)
of the two channels (pairs = rate1 * rate2 * channel width * segment length)
together with the standard error of the mean over the segments, the
fluctuation of G itself. Every lag from 8 us (where a 1 us bin's triangle
weighting no longer shows) to 1/100 of a segment must agree within 5 times it (the tolerance of the other checks against the simulated sample).

Usage: multipletau_segments.py RECORDING FOLDER
  FOLDER holds segments.txt (start and length of each segment, s) and
  segmentK.txt (tau, then G of ch1xch1, ch2xch2, ch1xch2, ch2xch1, then Gsem
  of the same columns over all segments).
"""
import sys

import numpy as np
import multipletau

recording, folder = sys.argv[1], sys.argv[2]
BIN = 1e-6
LIMIT = 5.0
pairs = [(0, 0), (1, 1), (0, 1), (1, 0)]
names = ["ch1xch1", "ch2xch2", "ch1xch2", "ch2xch1"]

raw = np.fromfile(recording, dtype=np.uint8)
unit = raw[8:16].view("<f8")[0]
records = raw[16:].reshape(-1, 9)
# The times on the correlator's 1.5625 ns grid, as it reads them.
times = np.floor(records[:, :8].copy().view("<i8").ravel() * unit / 1.5625e-9 + 0.5) * 1.5625e-9
detector = records[:, 8]
segments = np.atleast_2d(np.loadtxt(folder + "/segments.txt"))

ok = True
print("%-8s %-8s %6s %12s %14s" % ("segment", "column", "lags", "max|dG|", "max|dG|/noise"))
for k, (t0, length) in enumerate(segments, start=1):
    ours = np.loadtxt(folder + "/segment%d.txt" % k, delimiter=",")
    tau_ours = ours[:, 0]
    n = int(round(length / BIN))
    x, rates = [], []
    for d in (0, 1):
        t = times[(detector == d) & (times >= t0) & (times < t0 + length)] - t0
        x.append(np.bincount((t / BIN).astype(np.int64), minlength=n)[:n].astype(float))
        rates.append(len(t) / length)
    for c, (a, b) in enumerate(pairs):
        mt = multipletau.correlate(x[a], x[b], m=16, deltat=BIN, normalize=True)[1:]
        finite = np.isfinite(ours[:, 1 + c])
        keep = (mt[:, 0] >= 8e-6) & (mt[:, 0] <= length / 100) & (mt[:, 0] <= tau_ours[finite][-1])
        tau = mt[keep, 0]
        g = np.interp(np.log(tau), np.log(tau_ours[finite]), ours[finite, 1 + c] - 1)
        width_ours = np.interp(np.log(tau), np.log(tau_ours[1:]), np.diff(tau_ours))
        width_mt = np.interp(np.log(tau), np.log(mt[1:, 0]), np.diff(mt[:, 0]))
        shot = lambda w: np.sqrt(np.maximum(1 + g, 1e-9) / (rates[a] * rates[b] * w * length))
        sem = np.interp(np.log(tau), np.log(tau_ours[finite]), ours[finite, 5 + c])
        noise = np.sqrt(shot(width_ours) ** 2 + shot(width_mt) ** 2 + sem ** 2)
        d = np.abs(g - mt[keep, 1])
        ratio = (d / noise).max()
        print("%-8d %-8s %6d %12.3g %14.3f" % (k, names[c], len(tau), d.max(), ratio))
        ok = ok and ratio <= LIMIT and len(tau) >= 20
print("every segment agrees within the noise" if ok else "DISAGREEMENT beyond the noise")
sys.exit(0 if ok else 1)
