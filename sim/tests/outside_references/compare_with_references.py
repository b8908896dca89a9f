"""Holds the virtual correlator's G of a replayed recording against two
outside correlators on the same photons:

- python3-multipletau, on the photons binned at 1 us (its lags from 1 us on);
- pycorrfit, which reads the PT3 file and correlates it itself.

The statistical noise of a difference at a lag is that of the two estimates
together: the standard error of the mean of multipletau's G over eight
segments of the recording, and the shot noise sqrt(G / pairs) of the other
estimate's narrower channel, for pycorrfit of both narrower ones (pairs = rate1 * rate2 * channel width * duration;
the virtual correlator's channels near 1 us are 1/10 as wide as multipletau's
1 us bins, so they see fewer pairs). Every lag from 1 us to 1/100 of a segment
that both cover is compared; the difference must stay within 3 times the
noise. Prints the figures.

Usage: compare_with_references.py FOLDER (as written by replay_for_references)
"""
import sys

import numpy as np

folder = sys.argv[1]
BIN = 1e-6          # s, the multipletau bin
SEGMENTS = 8
LIMIT = 3.0         # largest |difference| / noise allowed at any lag

ours = np.loadtxt(folder + "/korvane_g.csv", delimiter=",", comments="#")
tau_ours = ours[:, 0]
columns = ["ch1xch1", "ch2xch2", "ch1xch2", "ch2xch1"]
pairs = [(0, 0), (1, 1), (0, 1), (1, 0)]

# The photons: 8-byte magic, 8-byte time unit, then 9-byte records.
raw = np.fromfile(folder + "/photons.bin", dtype=np.uint8)
unit = raw[8:16].view("<f8")[0]
records = raw[16:].reshape(-1, 9)
times = records[:, :8].copy().view("<i8").ravel() * unit
detector = records[:, 8]
duration = times.max()

import multipletau  # noqa: E402


def binned(t0, t1):
    n = int(round((t1 - t0) / BIN))
    out = []
    for d in (1, 2):
        t = times[(detector == d) & (times >= t0) & (times < t1)] - t0
        out.append(np.bincount((t / BIN).astype(np.int64), minlength=n)[:n].astype(float))
    return out


def correlations(t0, t1):
    x = binned(t0, t1)
    return [multipletau.correlate(x[a], x[b], m=16, deltat=BIN, normalize=True) for a, b in pairs]


full = correlations(0, duration)
segment = duration / SEGMENTS
per_segment = [correlations(i * segment, (i + 1) * segment) for i in range(SEGMENTS)]


rates = [np.count_nonzero(detector == d) / duration for d in (1, 2)]


def shot_noise(tau, lag_axis, g, column):
    """sqrt(G / pairs) for the channels of `lag_axis` (width: the spacing of its lags)."""
    width = np.interp(np.log(tau), np.log(lag_axis[1:]), np.diff(lag_axis))
    a, b = pairs[column]
    return np.sqrt(np.maximum(1 + g, 1e-9) / (rates[a] * rates[b] * width * duration))


def ours_at(tau, column):
    # G - 1 on our lag axis, interpolated in log tau.
    return np.interp(np.log(tau), np.log(tau_ours), ours[:, 1 + column] - 1)


sys.path.insert(0, "/usr/lib/pycorrfit")
np.float = float  # pycorrfit's readers use names numpy 1.24 no longer has
np.int = int
np.bool = bool
from pycorrfit.readfiles.read_pt3_PicoQuant import openPT3  # noqa: E402

pyc = openPT3(folder + "/photons.pt3")
pyc_columns = dict(zip(pyc["Type"], pyc["Correlation"]))
pyc_names = {"ch1xch1": "AC0", "ch2xch2": "AC1", "ch1xch2": "CC01", "ch2xch1": "CC10"}

ok = True
print("G - 1 of the replayed PT3 file beside the outside correlators; noise: SEM over %d segments with the shot noise of the narrower channels" % SEGMENTS)
print("%-8s | %-34s | %-34s" % ("column", "python3-multipletau", "pycorrfit"))
print("%-8s | %6s %12s %14s | %6s %12s %14s" % ("", "lags", "max|dG|", "max|dG|/noise",
                                                "lags", "max|dG|", "max|dG|/noise"))
for c, name in enumerate(columns):
    tau = full[c][1:, 0]
    g_full = full[c][1:, 1]
    segs = np.array([s[c][1:, 1] for s in per_segment])
    tau_seg = per_segment[0][c][1:, 0]
    keep = (tau >= 1e-6) & (tau <= segment / 100) & (tau <= tau_ours[-1])
    tau = tau[keep]
    sem = np.interp(np.log(tau), np.log(tau_seg), segs.std(axis=0, ddof=1) / np.sqrt(SEGMENTS))
    noise = np.hypot(sem, shot_noise(tau, tau_ours, ours_at(tau, c), c))
    d_mt = np.abs(ours_at(tau, c) - g_full[keep])

    p = pyc_columns[pyc_names[name]]
    p_tau = p[:, 0] * 1e-3  # ms
    p_keep = (p_tau >= 1e-6) & (p_tau <= segment / 100)
    p_tau = p_tau[p_keep]
    p_sem = np.interp(np.log(p_tau), np.log(tau_seg), segs.std(axis=0, ddof=1) / np.sqrt(SEGMENTS))
    p_noise = np.sqrt(p_sem ** 2 + shot_noise(p_tau, tau_ours, ours_at(p_tau, c), c) ** 2 +
                      shot_noise(p_tau, p[:, 0] * 1e-3, ours_at(p_tau, c), c) ** 2)
    d_pc = np.abs(ours_at(p_tau, c) - p[p_keep, 1])
    r_mt, r_pc = (d_mt / noise).max(), (d_pc / p_noise).max()
    print("%-8s | %6d %12.3g %14.3f | %6d %12.3g %14.3f" % (name, len(tau), d_mt.max(), r_mt,
                                                            len(p_tau), d_pc.max(), r_pc))
    ok = ok and r_mt <= LIMIT and r_pc <= LIMIT and len(tau) >= 20 and len(p_tau) >= 20
print("agree within the noise at every lag" if ok else "DISAGREEMENT beyond the noise")
sys.exit(0 if ok else 1)
