"""Opens files with PyCorrFit's own readers and writes what it read as JSON.

Usage: pycorrfit_read.py OUTPUT.json FILE...

Run with PYTHONPATH=/usr/lib/pycorrfit /usr/bin/python3. For every file the
JSON holds a list of curves as PyCorrFit imports them: its type, the
correlation (lag time in ms, G-1), the trace or pair of traces (time in ms,
kHz), and the weights when it read any. A file it cannot open gets an
"error" entry instead.
"""
import json
import sys
import traceback
import warnings

import numpy as np

# PyCorrFit 1.1.7 uses aliases that numpy 1.24 removed.
np.float = float
np.int = int
np.bool = bool
np.float_ = np.float64

from pycorrfit import readfiles  # noqa: E402
from pycorrfit.readfiles import read_mat_ries  # noqa: E402

# Its .mat reader defines a loadmat of its own that calls itself instead of
# scipy's; give it scipy's, as the reader means to call it.
import scipy.io  # noqa: E402


def _scipy_loadmat(filename):
    data = scipy.io.loadmat(filename, struct_as_record=False, squeeze_me=True)
    return read_mat_ries._check_keys(data)


read_mat_ries.loadmat = _scipy_loadmat


def plain(value):
    if value is None:
        return None
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    return np.asarray(value, dtype=float).tolist()


def main():
    output, files = sys.argv[1], sys.argv[2:]
    read = {}
    for path in files:
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                data = readfiles.open_any(path)
            curves = []
            for i, kind in enumerate(data["Type"]):
                curve = {"type": kind,
                         "correlation": plain(data["Correlation"][i]),
                         "trace": plain(data["Trace"][i])}
                if "Weight" in data:
                    curve["weight"] = plain(data["Weight"][i])
                curves.append(curve)
            read[path] = {"curves": curves}
        except Exception:
            read[path] = {"error": traceback.format_exc()}
    with open(output, "w") as fd:
        json.dump(read, fd)


if __name__ == "__main__":
    main()
