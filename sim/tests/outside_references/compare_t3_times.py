"""Holds the photon times of a PT3 file as pycorrfit reads them (its own
reader, which places a photon at its sync count times the sync period plus
its micro time times the board's resolution) against the photons the tests'
writer put into it, given beside it in the plain binary layout. The writer's
times lie on the correlator's 1.5625 ns grid, the micro time within its sync;
the virtual correlator's reader gives them back exactly (its own tests), so
pycorrfit's must agree with them to the rounding of the grid. A card may
store two photons of one sync out of their order: both lists are compared in
time order.

Usage: compare_t3_times.py FILE.pt3 FILE.bin
"""
import sys

import numpy as np

sys.path.insert(0, "/usr/lib/pycorrfit")
np.float = float  # pycorrfit's readers use names numpy 1.24 no longer has
np.int = int
np.bool = bool
from pycorrfit.readfiles.read_pt3_scripts.import_methods import pt3import  # noqa: E402

channels, true_times, _, _ = pt3import(sys.argv[1])
photon = (channels >= 1) & (channels <= 4)
theirs = np.array(true_times)[photon] * 1e-9  # ns
their_channels = np.array(channels)[photon]
order = np.argsort(theirs, kind="stable")
theirs, their_channels = theirs[order], their_channels[order]

raw = np.fromfile(sys.argv[2], dtype=np.uint8)
unit = raw[8:16].view("<f8")[0]
records = raw[16:].reshape(-1, 9)
written = records[:, :8].copy().view("<i8").ravel() * unit
written_channels = records[:, 8]

ok = len(theirs) == len(written)
worst = np.max(np.abs(theirs - written)) if ok else np.inf
# Photons closer than the grid's rounding may swap places between the lists.
same_channels = ok and np.mean(their_channels == written_channels) > 0.999
with_micro = ok and np.any(np.abs(written - np.floor(written / 12.5e-9 + 1e-9) * 12.5e-9) > 1e-9)
print("%d photons written, pycorrfit reads %d; largest time difference %.3g ns; micro times present: %s"
      % (len(written), len(theirs), worst * 1e9, with_micro))
ok = ok and worst <= 0.79e-9 and same_channels and with_micro
print("pycorrfit's times agree with the photons written" if ok else "DISAGREEMENT")
sys.exit(0 if ok else 1)
