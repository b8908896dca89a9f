"""Opens files with PyCorrFit's own readers and writes what it read as JSON.

Usage: pycorrfit_read.py OUTPUT.json FILE...

Run with PYTHONPATH=/usr/lib/pycorrfit /usr/bin/python3. The JSON is a list,
one entry per file in the order given: "error" (empty, or why PyCorrFit
could not open it) and "curves", each as PyCorrFit imports it: its type,
the lag times (ms) and G-1, its trace and, for a cross-correlation, second
trace (rows of time in ms and kHz; null when there is none) and the weights
(null when it read none).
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


def rows(value):
    if value is None:
        return None
    return np.asarray(value, dtype=float).tolist()


def curve_of(data, i):
    correlation = np.asarray(data["Correlation"][i], dtype=float)
    traces = data["Trace"][i]
    if traces is None:
        traces = [None, None]
    elif isinstance(traces, list):
        traces = (list(traces) + [None])[:2]
    else:
        traces = [traces, None]
    weight = None
    if "Weight" in data:
        weight = data["Weight"][i]
    return {"type": data["Type"][i],
            "tau": correlation[:, 0].tolist(),
            "g": correlation[:, 1].tolist(),
            "trace1": rows(traces[0]),
            "trace2": rows(traces[1]),
            "weight": rows(weight)}


def main():
    output, files = sys.argv[1], sys.argv[2:]
    read = []
    for path in files:
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                data = readfiles.open_any(path)
            curves = [curve_of(data, i) for i in range(len(data["Type"]))]
            read.append({"error": "", "curves": curves})
        except Exception:
            read.append({"error": traceback.format_exc(), "curves": []})
    with open(output, "w") as fd:
        json.dump(read, fd)


if __name__ == "__main__":
    main()
